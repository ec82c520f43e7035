/*
 * Builds a year's SAF-T ledger by copying the accounting service's chart and that year's entries
 * into the SAF-T area's own records, then hands both lists to a SaftLedgerList. Each entry keeps
 * its number, journal and lines, and two flags record whether its source is manual or closing.
 */
#include "client/accounting/saft_ledger.hpp"

namespace nimbora::accounting {

std::unique_ptr<saft::SaftLedger> AccountingSaftLedger::ledger(core::Context& ctx, int year) {
  auto& service = ctx.services().get<AccountingService>();
  std::vector<saft::LedgerAccount> accounts;
  for (const auto& a : service.plan(ctx)) accounts.push_back({a.code, a.name, a.parent, a.postable});
  std::vector<saft::LedgerEntry> entries;
  for (auto& e : service.entries(ctx, year)) {
    saft::LedgerEntry out{e.number, e.date, e.journal, e.description, e.reference, e.source == "manual",
                          e.source == "closing", {}};
    for (const auto& l : e.lines) out.lines.push_back({l.account, l.debit, l.credit});
    entries.push_back(std::move(out));
  }
  return std::make_unique<saft::SaftLedgerList>(std::move(accounts), std::move(entries));
}

}  // namespace nimbora::accounting
