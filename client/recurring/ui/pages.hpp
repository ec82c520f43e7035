#pragma once
// The handlers of the recurring invoices' screens.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::recurring::ui {

// The hub's "Recorrentes" tab, loaded into its place (?aviso= carries a flash message).
web::Response recurringList(shell::RequestContext& ctx);
// The dialogs: "Tornar recorrente" from a document (?origem=) and "Editar recorrência".
web::Response recurringNewDialog(shell::RequestContext& ctx);
web::Response recurringEditDialog(shell::RequestContext& ctx);
web::Response recurringCreate(shell::RequestContext& ctx);
web::Response recurringUpdate(shell::RequestContext& ctx);
// "Emitir agora" (the period shown travels as `periodo`), "Parar"/"Retomar", "Apagar".
web::Response recurringRun(shell::RequestContext& ctx);
web::Response recurringToggle(shell::RequestContext& ctx);
web::Response recurringDelete(shell::RequestContext& ctx);

}  // namespace nimbora::recurring::ui
