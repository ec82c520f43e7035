// "/vendas/talao/:id": the sale's till slip.
#include "client/pos/screen.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::pos {

// Answers the slip path by redirecting to the document's own page, /documentos/{id}, behind the
// invoicing guard.
void registerSlipRoute(AppRouter& router) {
  router.get("/vendas/talao/:id", shell::guarded({"invoicing", ""}, [](RequestContext& ctx) {
               return shell::redirect(ctx, "/documentos/" + ctx.req.param("id"));
             }));
}

}  // namespace nimbora::pos
