#pragma once
// Recurrences over the local store. A run issues through the documents service (the series
// rules, stock, numbering) and writes its row in `recurring_runs` in the same transaction; the
// recurrence records the run in a second step, as a backend run does after its RPC. A period
// whose row exists is never issued again, so a failure between the two steps, or two runs of one
// period at once, leave one document.
#include "client/recurring/recurring.hpp"
#include "client/store/store.hpp"

namespace nimbora::recurring {

class LocalRecurringService : public RecurringService {
 public:
  explicit LocalRecurringService(store::Store& store) : store_(store) {}

  std::vector<Recurrence> list(core::Context& ctx) override;
  Recurrence get(core::Context& ctx, const std::string& id) override;
  Recurrence create(core::Context& ctx, const std::string& sourceDocumentId,
                    const RecurrenceSettings& settings) override;
  Recurrence update(core::Context& ctx, const std::string& id, const RecurrenceSettings& settings) override;
  void remove(core::Context& ctx, const std::string& id) override;
  std::string runNow(core::Context& ctx, const std::string& id,
                     const std::optional<std::string>& period = std::nullopt) override;
  int runDue(core::Context& ctx) override;

 private:
  std::string run(core::Context& ctx, const std::string& tenantId, const std::string& id,
                  const std::optional<std::string>& period);
  store::Store& store_;
};

}  // namespace nimbora::recurring
