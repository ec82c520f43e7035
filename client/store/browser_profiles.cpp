#include "client/store/browser_profiles.hpp"

#include "client/core/random.hpp"

namespace nimbora::store {

namespace {

constexpr std::chrono::hours kRecordEvery{1};

std::string newId() { return core::randomHex(16); }

}  // namespace

std::string BrowserProfiles::issue(core::TimePoint now) {
  const std::string id = newId();
  const long long ms = core::epochMs(now);
  store_.write([&](Db& db) {
    db << "INSERT INTO browser_profiles (id, created_ms, seen_ms) VALUES (:id, :c, :s)", soci::use(id), soci::use(ms),
        soci::use(ms);
  });
  std::lock_guard lock(mutex_);
  recorded_[id] = now;
  return id;
}

bool BrowserProfiles::valid(const std::string& id, core::TimePoint now) {
  {
    std::lock_guard lock(mutex_);
    auto it = recorded_.find(id);
    if (it != recorded_.end() && now - it->second < kRecordEvery) return true;
  }
  const long long ms = core::epochMs(now);
  const long long oldest = ms - std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count();
  const bool ok = store_.write([&](Db& db) {
    long long seen = 0;
    soci::indicator ended = soci::i_null;
    long long endedMs = 0;
    db << "SELECT seen_ms, ended_ms FROM browser_profiles WHERE id = :id", soci::use(id), soci::into(seen),
        soci::into(endedMs, ended);
    if (!db.got_data() || ended != soci::i_null || seen < oldest) return false;
    db << "UPDATE browser_profiles SET seen_ms = :s WHERE id = :id", soci::use(ms), soci::use(id);
    return true;
  });
  std::lock_guard lock(mutex_);
  if (ok) {
    recorded_[id] = now;
  } else {
    recorded_.erase(id);
  }
  return ok;
}

std::string BrowserProfiles::renew(const std::string& oldId, core::TimePoint now) {
  const std::string id = newId();
  const long long ms = core::epochMs(now);
  store_.write([&](Db& db) {
    db << "INSERT INTO browser_profiles (id, created_ms, seen_ms) VALUES (:id, :c, :s)", soci::use(id), soci::use(ms),
        soci::use(ms);
    db << "INSERT INTO profile_storage (profile_id, name, value, updated_at)"
          " SELECT :id, name, value, updated_at FROM profile_storage WHERE profile_id = :old",
        soci::use(id), soci::use(oldId);
    db << "DELETE FROM profile_storage WHERE profile_id = :old", soci::use(oldId);
    db << "UPDATE browser_profiles SET ended_ms = :e WHERE id = :old", soci::use(ms), soci::use(oldId);
  });
  std::lock_guard lock(mutex_);
  recorded_.erase(oldId);
  recorded_[id] = now;
  return id;
}

}  // namespace nimbora::store
