#include "client/accounting/install.hpp"

#include "client/accounting/accounting_service.hpp"
#include "client/accounting/accounting_store.hpp"
#include "client/accounting/saft_ledger.hpp"
#include "client/companies/demo_companies.hpp"
#include "client/documents/document_store.hpp"
#include "client/products/items.hpp"
#include "client/stock/stock.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::accounting {

void install(store::Setup& setup) {
  // The ledger reads documents and purchases, and is written inside their transactions.
  setup.store.migrate(documents::documentsSchema());
  setup.store.migrate(products::itemsSchema());
  setup.store.migrate(suppliers::suppliersSchema());
  setup.store.migrate(stock::stockSchema());
  setup.store.migrate(purchases::purchasesSchema());
  setup.store.migrate(accountingSchema());
  // Every demo company but the last starts its year with opening balances.
  std::set<std::string> opening;
  if (setup.demo) {
    const auto companies = companies::demoCompanies(setup.clock.now());
    for (std::size_t i = 0; i + 1 < companies.size(); ++i) opening.insert(companies[i].id);
  }
  auto builder = std::make_shared<const LedgerBuilder>(std::move(opening));
  // The remote form comes with the hosted backend; until then both modes use the store.
  setup.services.add<AccountingService>(std::make_shared<LocalAccountingService>(setup.store, builder));
  setup.services.add<documents::DocumentPostingHook>(std::make_shared<DocumentPosting>(builder));
  setup.services.add<purchases::PurchasePostingHook>(std::make_shared<PurchasePosting>(builder));
  // Replaces the SAF-T area's empty ledger: its set-up runs first.
  setup.services.add<saft::SaftLedgerSource>(std::make_shared<AccountingSaftLedger>());
}

}  // namespace nimbora::accounting
