#pragma once
// Wrong answers to sign-in, second-factor codes and recovery requests, counted per key (an
// account, a client address). After 5 failures each further attempt must wait twice as long as
// the one before (1 s, 2 s, 4 s … at most 60 s); 10 failures lock the key for 15 minutes. A
// success clears the key; failures older than an hour are forgotten. In memory: a restart
// forgets, which costs an attacker nothing he could not get by waiting.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/core/clock.hpp"

namespace nimbora::accounts {

inline constexpr const char* kRateLimited = "rate_limited";

class Throttle {
 public:
  static constexpr int kFreeFailures = 5;
  static constexpr int kLockFailures = 10;
  static constexpr std::chrono::seconds kMaxWait{60};
  static constexpr std::chrono::minutes kLock{15};
  static constexpr std::chrono::hours kForget{1};

  // Throws AppError (kRateLimited) when any of the keys may not try yet: "Demasiados pedidos…"
  // while locked, otherwise how many seconds to wait.
  void check(const std::vector<std::string>& keys, core::TimePoint now) const;
  void failure(const std::vector<std::string>& keys, core::TimePoint now);
  void success(const std::vector<std::string>& keys);

  // Keys for an attempt: the account (lower-cased) and the client address, when known.
  static std::vector<std::string> keysFor(const std::string& kind, const std::string& account,
                                          const std::string& clientAddress);

 private:
  struct Entry {
    int failures = 0;
    core::TimePoint last{};
    core::TimePoint nextAllowed{};
  };
  void forgetStale(core::TimePoint now);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t sinceSweep_ = 0;
};

}  // namespace nimbora::accounts
