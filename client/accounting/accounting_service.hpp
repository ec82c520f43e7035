#pragma once
// The accounting service (registered in core::Services; screens call
// ctx.services().get<AccountingService>()) and its local form over the store, with the hooks
// that keep the journal in step with documents and purchases.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/accounting/accounting.hpp"
#include "client/core/context.hpp"
#include "client/documents/services.hpp"
#include "client/purchases/purchases.hpp"
#include "client/store/store.hpp"

namespace nimbora::accounting {

class AccountingService {
 public:
  virtual ~AccountingService() = default;
  // The base chart and the company's own accounts, in code order.
  virtual std::vector<ChartAccount> plan(core::Context& ctx) = 0;
  // Needs accounting.post. AppError validation or duplicate with the first rule broken.
  virtual ChartAccount addAccount(core::Context& ctx, const std::string& code, const std::string& name,
                                  const std::string& parent) = 0;
  // The year's entries in journal order, numbered.
  virtual std::vector<JournalEntry> entries(core::Context& ctx, int year) = 0;
  virtual std::vector<int> closedYears(core::Context& ctx) = 0;
  // Needs accounting.post. The stored entry (number empty until the entries are read again).
  virtual JournalEntry createManual(core::Context& ctx, const ManualInput& input) = 0;
  virtual void deleteManual(core::Context& ctx, const std::string& id) = 0;
  // Needs accounting.post. The closing entry.
  virtual JournalEntry closeYear(core::Context& ctx, int year) = 0;
  virtual void reopenYear(core::Context& ctx, int year) = 0;
  // The twelve months of the VAT settlement.
  virtual std::vector<VatMonth> vat(core::Context& ctx, int year) = 0;
  // Each account's sums over the year as stored (closing entries only when asked), code order.
  virtual std::vector<AccountTotal> totals(core::Context& ctx, int year, bool includeClosing) = 0;
  // The same per month, closing entries left out.
  virtual std::vector<MonthTotal> monthlyTotals(core::Context& ctx, int year) = 0;
  // One page of the year's journal, newest first.
  virtual JournalPage journal(core::Context& ctx, const JournalQuery& query) = 0;
  virtual long long entryCount(core::Context& ctx, int year) = 0;
  virtual long long unbalancedEntries(core::Context& ctx, int year) = 0;
  // One page of an account's ledger in entry order, and the whole of it line by line.
  virtual LedgerPage ledger(core::Context& ctx, int year, const std::string& account, long offset, long limit) = 0;
  virtual void eachLedgerLine(core::Context& ctx, int year, const std::string& account,
                              const std::function<void(const LedgerLine&)>& f) = 0;
};

// Derives a company's ledger the first time anything reads or changes it, and gives the demo
// companies named here their opening entry of that year.
class LedgerBuilder {
 public:
  explicit LedgerBuilder(std::set<std::string> openingCompanies = {}) : opening_(std::move(openingCompanies)) {}
  void ensure(store::Db& db, const std::string& tenantId, core::TimePoint now) const;

 private:
  std::set<std::string> opening_;
};

class LocalAccountingService : public AccountingService {
 public:
  LocalAccountingService(store::Store& store, std::shared_ptr<const LedgerBuilder> builder)
      : store_(store), builder_(std::move(builder)) {}
  std::vector<ChartAccount> plan(core::Context& ctx) override;
  ChartAccount addAccount(core::Context& ctx, const std::string& code, const std::string& name,
                          const std::string& parent) override;
  std::vector<JournalEntry> entries(core::Context& ctx, int year) override;
  std::vector<int> closedYears(core::Context& ctx) override;
  JournalEntry createManual(core::Context& ctx, const ManualInput& input) override;
  void deleteManual(core::Context& ctx, const std::string& id) override;
  JournalEntry closeYear(core::Context& ctx, int year) override;
  void reopenYear(core::Context& ctx, int year) override;
  std::vector<VatMonth> vat(core::Context& ctx, int year) override;
  std::vector<AccountTotal> totals(core::Context& ctx, int year, bool includeClosing) override;
  std::vector<MonthTotal> monthlyTotals(core::Context& ctx, int year) override;
  JournalPage journal(core::Context& ctx, const JournalQuery& query) override;
  long long entryCount(core::Context& ctx, int year) override;
  long long unbalancedEntries(core::Context& ctx, int year) override;
  LedgerPage ledger(core::Context& ctx, int year, const std::string& account, long offset, long limit) override;
  void eachLedgerLine(core::Context& ctx, int year, const std::string& account,
                      const std::function<void(const LedgerLine&)>& f) override;

 private:
  // The company of the request with its ledger built and its entries numbered.
  std::string ready(const core::Context& ctx);
  store::Store& store_;
  std::shared_ptr<const LedgerBuilder> builder_;
};

// The journal follows documents as they are issued, paid and voided.
class DocumentPosting : public documents::DocumentPostingHook {
 public:
  explicit DocumentPosting(std::shared_ptr<const LedgerBuilder> builder) : builder_(std::move(builder)) {}
  void onChanged(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                 const std::vector<std::string>& documentIds) override;

 private:
  std::shared_ptr<const LedgerBuilder> builder_;
};

// And purchases as they are registered, paid and voided.
class PurchasePosting : public purchases::PurchasePostingHook {
 public:
  explicit PurchasePosting(std::shared_ptr<const LedgerBuilder> builder) : builder_(std::move(builder)) {}
  void onChanged(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                 const std::string& purchaseId) override;

 private:
  std::shared_ptr<const LedgerBuilder> builder_;
};

}  // namespace nimbora::accounting
