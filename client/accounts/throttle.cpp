/*
 * Counts failed attempts per key in a map guarded by one mutex. failure raises each key's count
 * and sets when it may try again, check throws while any key must still wait, and success erases
 * the keys. Entries with no failure for over kForget start again from zero, and every 1024th
 * failure sweeps out stale ones. keysFor builds the keys of one kind of attempt.
 */
#include "client/accounts/throttle.hpp"

#include <algorithm>
#include <cctype>

#include "client/core/app_error.hpp"

namespace nimbora::accounts {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

std::chrono::milliseconds waitAfter(int failures) {
  if (failures >= Throttle::kLockFailures) return Throttle::kLock;
  if (failures < Throttle::kFreeFailures) return {};
  const int doublings = failures - Throttle::kFreeFailures;
  // Failures 5 to 9 wait 1, 2, 4, 8 and 16 s, while 10 or more were caught by the lock above. The
  // shift is capped at 10 and the result at kMaxWait.
  return std::min<std::chrono::milliseconds>(seconds(1) * (1LL << std::min(doublings, 10)), Throttle::kMaxWait);
}

}  // namespace

void Throttle::check(const std::vector<std::string>& keys, core::TimePoint now) const {
  std::lock_guard lock(mutex_);
  std::chrono::milliseconds longest{};
  bool locked = false;
  for (const auto& key : keys) {
    auto it = entries_.find(key);
    // An entry older than kForget no longer blocks, even before a sweep removes it.
    if (it == entries_.end() || now - it->second.last > kForget) continue;
    if (it->second.nextAllowed > now) {
      longest = std::max(longest, duration_cast<std::chrono::milliseconds>(it->second.nextAllowed - now));
      locked = locked || it->second.failures >= kLockFailures;
    }
  }
  // The lock message takes precedence over the wait message when any key has reached
  // kLockFailures.
  if (locked) throw core::AppError("Demasiados pedidos. Aguarde alguns minutos e tente de novo.", kRateLimited);
  if (longest.count() > 0) {
    // Rounds up to whole seconds: 1500 ms reads "2 segundos" and 1 ms reads "1 segundo".
    const long long s = (longest.count() + 999) / 1000;
    throw core::AppError("Demasiadas tentativas. Aguarde " + std::to_string(s) + (s == 1 ? " segundo" : " segundos") +
                             " e tente de novo.",
                         kRateLimited);
  }
}

void Throttle::failure(const std::vector<std::string>& keys, core::TimePoint now) {
  std::lock_guard lock(mutex_);
  if (++sinceSweep_ >= 1024) forgetStale(now);
  for (const auto& key : keys) {
    auto& e = entries_[key];
    // A key whose last failure is over an hour old restarts from zero instead of adding to old
    // failures.
    if (now - e.last > kForget) e = Entry{};
    ++e.failures;
    e.last = now;
    e.nextAllowed = now + waitAfter(e.failures);
  }
}

void Throttle::success(const std::vector<std::string>& keys) {
  std::lock_guard lock(mutex_);
  for (const auto& key : keys) entries_.erase(key);
}

void Throttle::forgetStale(core::TimePoint now) {
  sinceSweep_ = 0;
  // An old entry that is still blocked stays; only entries both stale and free to try again go.
  std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.last > kForget && kv.second.nextAllowed <= now; });
}

std::vector<std::string> Throttle::keysFor(const std::string& kind, const std::string& account,
                                           const std::string& clientAddress) {
  std::string lower = account;
  // Lower-casing byte by byte makes the account key the same whatever case is typed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> keys{kind + ":conta:" + lower};
  if (!clientAddress.empty()) keys.push_back(kind + ":endereco:" + clientAddress);
  return keys;
}

}  // namespace nimbora::accounts
