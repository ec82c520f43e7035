#include "client/pos/install.hpp"

#include "client/pos/cash.hpp"
#include "client/pos/sale.hpp"

namespace nimbora::pos {

void install(store::Setup& setup) {
  // After the documents area: the tables refer to companies and documents.
  setup.store.migrate(posSchema());
  // The remote forms come with the hosted backend; until then both modes use the store.
  setup.services.add<CashService>(std::make_shared<LocalCashService>(setup.store));
  setup.services.add<SaleService>(std::make_shared<LocalSaleService>(setup.store));
}

}  // namespace nimbora::pos
