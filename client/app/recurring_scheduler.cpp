/*
 * Runs due recurring invoices on a background thread. The constructor starts loop, which calls
 * runDue at once and then sleeps until nextRunAfter. It repeats until the destructor sets
 * stopping_ under mutex_ and wakes it. runDue reads the owners with recurrences due up to today's
 * Angola date. For each owner it builds a throwaway PassStorage, a Context and a Session for that
 * owner's user and tenant, then lets RecurringService issue the documents, logging failures to the
 * store instead of stopping the pass.
 */
#include "client/app/recurring_scheduler.hpp"

#include <cstdio>
#include <map>

#include "client/accounts/auth_service.hpp"
#include "client/core/app_error.hpp"
#include "client/recurring/recurring.hpp"
#include "client/recurring/recurring_store.hpp"

namespace nimbora::app {

namespace {

using namespace std::chrono_literals;

// The scheduler's runs belong to no browser: nothing they keep outlives the pass.
class PassStorage final : public core::ProfileStorage {
 public:
  std::optional<std::string> get(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string_view key, std::string_view value) override { values_[std::string(key)] = value; }
  void remove(std::string_view key) override { values_.erase(std::string(key)); }
  // Walks the ordered map, so matching keys come back sorted; an empty prefix matches every key.
  std::vector<std::string> keys(std::string_view prefix) const override {
    std::vector<std::string> out;
    for (const auto& [k, v] : values_)
      if (k.starts_with(prefix)) out.push_back(k);
    return out;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace

// thread_ is declared after mutex_, wake_ and stopping_, so those members are built before the
// thread starts running loop.
RecurringScheduler::RecurringScheduler(const App& app) : app_(app), thread_([this] { loop(); }) {}

RecurringScheduler::~RecurringScheduler() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The wait's predicate rereads stopping_ under the lock, so a stop requested while runDue is
  // busy ends the loop as soon as it returns to wait instead of sleeping until the next run.
  wake_.notify_all();
  thread_.join();
}

core::TimePoint RecurringScheduler::nextRunAfter(core::TimePoint now) {
  using namespace std::chrono;
  // 07:30 in Angola is 06:30 UTC.
  const auto day = floor<days>(now);
  auto at = day + 6h + 30min;
  // Example: at 05:00 UTC the run is 06:30 the same day; at exactly 06:30 or any later time it
  // moves to 06:30 the next day.
  if (at <= now) at += days(1);
  return at;
}

int RecurringScheduler::runDue(const App& app) {
  if (app.services().remote()) return 0;
  const auto& services = app.services();
  auto* recurring = services.find<recurring::RecurringService>();
  if (!recurring) return 0;
  const std::string today = core::angolaDate(app.clock().now());
  const auto owners = app.store().read([&](store::Db& db) { return recurring::dueOwners(db, today); });
  int made = 0;
  for (const auto& owner : owners) {
    // A fresh storage per owner, so nothing one company's run stores reaches the next.
    PassStorage storage;
    core::Context ctx(app.clock(), storage, services, app.deployment());
    try {
      core::Session session;
      session.user.id = owner.userId;
      session.user.tenantIds = {owner.tenantId};
      session.user.role = services.get<accounts::AuthService>().roleFor(ctx, owner.userId, owner.tenantId);
      session.tenantId = owner.tenantId;
      ctx.setSession(std::move(session));
      made += recurring->runDue(ctx);
    } catch (const std::exception& e) {
      // Each recurrence keeps its own failure; this is a company that could not be reached at all.
      app.store().log("faturas recorrentes de " + owner.tenantId + " por emitir: " + e.what());
    }
  }
  return made;
}

void RecurringScheduler::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    try {
      runDue(app_);
    } catch (const std::exception& e) {
      app_.store().log(std::string("faturas recorrentes por emitir: ") + e.what());
    }
    lock.lock();
    // Waits on the real clock for the moment the App's clock names.
    const auto now = app_.clock().now();
    const auto wait = nextRunAfter(now) - now;
    wake_.wait_for(lock, wait, [this] { return stopping_; });
  }
}

}  // namespace nimbora::app
