#include "client/settings/ui/routes.hpp"

#include "client/settings/ui/frame.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::settings::ui {

void install(shell::FeatureSetup& setup) {
  auto& sections = setup.registries.settingsSections;
  for (auto s : {companySection(), logoSection(), bankSection(), appearanceSection(), securitySection(), taxesSection(),
                 modulesSection(), usersSection()}) {
    sections.add(std::move(s));
  }
  for (auto& s : laterSections()) sections.add(std::move(s));

  auto& router = setup.router;
  router.get("/definicoes", shell::guarded({}, settingsPage));
  router.get("/definicoes/*", shell::guarded({}, settingsPage));
  router.post("/definicoes/:section/:action", shell::guarded({}, settingsPost));
}

}  // namespace nimbora::settings::ui
