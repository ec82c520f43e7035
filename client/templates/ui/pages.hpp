#pragma once
// The handlers of the template screens.
#include "client/shell/request_context.hpp"

namespace nimbora::templates::ui {

// "/templates": the company's templates and the gallery of layouts.
web::Response templatesPage(shell::RequestContext& ctx);
// "/templates/:id/previa": one template's whole page, for its preview dialog.
web::Response previewFragment(shell::RequestContext& ctx);
// "/templates/:id/usar", "/duplicar", "/eliminar": the action, then the page's content again.
web::Response activatePost(shell::RequestContext& ctx);
web::Response duplicatePost(shell::RequestContext& ctx);
web::Response removePost(shell::RequestContext& ctx);

// "/templates/novo?estilo=…" and "/templates/:id": the designer.
web::Response designerNew(shell::RequestContext& ctx);
web::Response designerEdit(shell::RequestContext& ctx);
// Every change of the designer: the parts that follow from it, out of band.
web::Response designerState(shell::RequestContext& ctx);
// "Guardar" and "Guardar e usar".
web::Response designerSave(shell::RequestContext& ctx);

}  // namespace nimbora::templates::ui
