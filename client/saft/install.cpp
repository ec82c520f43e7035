/*
 * Registers a default ledger source, which yields no ledger, and a file registry in the system's
 * temporary folder.
 */
#include "client/saft/install.hpp"

#include "client/saft/jobs.hpp"
#include "client/saft/saft.hpp"

namespace nimbora::saft {

void install(store::Setup& setup) {
  setup.services.add<SaftLedgerSource>(std::make_shared<SaftLedgerSource>());
  setup.services.add<SaftFiles>(std::make_shared<SaftFiles>());
}

}  // namespace nimbora::saft
