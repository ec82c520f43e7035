#pragma once
// The till's screen, "/vendas", and its fragments.
#include <vector>

#include "client/documents/document.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/sale.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::pos {

// The whole content (#pos) in the state the company's till is in.
web::html::Node posContent(RequestContext& ctx);
web::html::Node catalogueGrid(const std::vector<CatalogueItem>& items, const SaleCompany& company);
// The "Fechar caixa" dialog's form for the open session.
web::html::Node closeSummary(const CashState& state);
// "Venda concluída" with "Ver fatura" and "Nova venda".
web::html::Node saleDone(const documents::Document& doc);

void registerScreenRoutes(AppRouter& router);
// "/vendas/talao/:id": the sale's 80 mm till slip (slip.cpp).
void registerSlipRoute(AppRouter& router);

}  // namespace nimbora::pos
