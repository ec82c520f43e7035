#pragma once
// The till's screen, "/vendas", and its fragments.
#include <vector>

#include "client/documents/document.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/sale.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::pos::ui {

// The whole content (#pos) in the state the company's till is in.
web::html::Node posContent(shell::RequestContext& ctx);
web::html::Node catalogueGrid(const std::vector<products::Item>& items, const SaleCompany& company);
// The "Fechar caixa" dialog's form for the open session.
web::html::Node closeSummary(const CashState& state);
// "Venda concluída" with "Ver fatura" and "Nova venda".
web::html::Node saleDone(const documents::Document& doc);

// screen.cpp: "/vendas" and its fragments. The page draws its own "Sem permissão"; the other
// routes answer the services' refusals, which the page shows as a notice.
web::Response posPage(shell::RequestContext& ctx);
web::Response openTill(shell::RequestContext& ctx);
web::Response closeForm(shell::RequestContext& ctx);
web::Response closeTill(shell::RequestContext& ctx);
web::Response totals(shell::RequestContext& ctx);
web::Response finishSale(shell::RequestContext& ctx);
// slip.cpp: "/vendas/talao/:id", the sale as the 80 mm till slip.
web::Response slipPage(shell::RequestContext& ctx);

}  // namespace nimbora::pos::ui
