#pragma once
// Browser profiles of the web edition: ids the server issued, each keying a profile's storage
// (profile_store.hpp), where the session lives. An id nobody issued, one that ended (every
// sign-in and sign-out moves the profile to a new id) or one unused for 180 days is refused, so
// a page elsewhere cannot plant an id and act as the user once they sign in.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

class BrowserProfiles {
 public:
  static constexpr std::chrono::hours kIdleLimit{24 * 180};

  explicit BrowserProfiles(Store& store) : store_(store) {}

  // A new id, recorded.
  std::string issue(core::TimePoint now);
  // Issued here, not ended and used within the idle limit; records the visit (at most hourly).
  bool valid(const std::string& id, core::TimePoint now);
  // A new id holding the old one's storage; the old id ends and its storage goes.
  std::string renew(const std::string& oldId, core::TimePoint now);

 private:
  void remember(const std::string& id, core::TimePoint now);

  Store& store_;
  std::mutex mutex_;
  unsigned issued_ = 0;
  std::unordered_map<std::string, core::TimePoint> recorded_;  // valid ids and their last recorded visit
};

}  // namespace nimbora::store
