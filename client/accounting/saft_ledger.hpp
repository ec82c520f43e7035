#pragma once
// The ledger the SAF-T file's accounting and integrated kinds carry: the company's chart and a
// year's journal entries, read through the accounting service.
#include "client/accounting/accounting_service.hpp"
#include "client/saft/saft.hpp"

namespace nimbora::accounting {

class AccountingSaftLedger : public saft::SaftLedgerSource {
 public:
  std::unique_ptr<saft::SaftLedger> ledger(core::Context& ctx, int year) override;
};

}  // namespace nimbora::accounting
