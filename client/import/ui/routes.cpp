#include "client/import/ui/routes.hpp"

#include <memory>

#include "client/core/permissions.hpp"
#include "client/import/jobs.hpp"
#include "client/import/ui/pages.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::import::ui {

void install(shell::FeatureSetup& setup) {
  // The jobs stop, and their threads end, before the services they call are taken down: the
  // registries go first when the App closes.
  auto& all = setup.domain.services.get<ImportJobs>();
  setup.registries.requestHooks.push_back(
      [stopper = std::shared_ptr<ImportJobs>(&all, [](ImportJobs* j) { j->shutdown(); })](shell::RequestContext&)
          -> std::optional<web::Response> { return std::nullopt; });

  using shell::guarded;
  // Each handler checks the permission of the kind it imports.
  const shell::Screen read{core::module::invoicing, ""};
  auto& router = setup.router;
  router.get("/importar/tarefas/:id", guarded(read, poll));
  router.post("/importar/tarefas/:id/importar", guarded(read, start));
  router.post("/importar/tarefas/:id/cancelar", guarded(read, cancel));
  router.get("/importar/:tipo", guarded(read, dialog));
  router.post("/importar/:tipo/ficheiro", guarded(read, upload));
  router.get("/importar/:tipo/modelo", guarded(read, templateFile));
}

}  // namespace nimbora::import::ui
