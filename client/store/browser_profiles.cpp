/*
 * Issues, checks and renews the browser profile ids recorded in browser_profiles. An in-memory map
 * of recent visits means a valid id is written back at most once an hour. issue inserts a row, and
 * on every thousandth call it also purges ended or idle rows and the storage they keyed. valid
 * reads before it writes, and renew moves storage to a fresh id and ends the old one in one write.
 * The mutex guards only the counter and the map, and it is never held across a store call.
 */
#include "client/store/browser_profiles.hpp"

#include "client/core/random.hpp"

namespace nimbora::store {

namespace {

constexpr std::chrono::hours kRecordEvery{1};
constexpr std::size_t kCacheLimit = 10000;
// The sweep runs on the 1000th, 2000th and later calls to issue made on this object.
constexpr unsigned kSweepEvery = 1000;

std::string newId() { return core::randomHex(16); }

}  // namespace

std::string BrowserProfiles::issue(core::TimePoint now) {
  const std::string id = newId();
  const long long ms = core::epochMs(now);
  bool sweep = false;
  {
    std::lock_guard lock(mutex_);
    // The count is taken under the lock, so concurrent issue calls each get a distinct number
    // while the write itself runs unlocked.
    sweep = ++issued_ % kSweepEvery == 0;
  }
  store_.write([&](Db& db) {
    db << "INSERT INTO browser_profiles (id, created_ms, seen_ms) VALUES (:id, :c, :s)", soci::use(id), soci::use(ms),
        soci::use(ms);
    if (sweep) {
      // Ended and long-idle ids are worth nothing; their rows go now and then.
      const long long oldest = ms - std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count();
      db << "DELETE FROM browser_profiles WHERE ended_ms IS NOT NULL OR seen_ms < :o", soci::use(oldest);
      // Storage whose id has no row goes too, including the rows just deleted. The 'desktop'
      // profile's storage has no row and is kept.
      db << "DELETE FROM profile_storage WHERE profile_id <> 'desktop'"
            " AND NOT EXISTS (SELECT 1 FROM browser_profiles b WHERE b.id = profile_storage.profile_id)";
    }
  });
  remember(id, now);
  return id;
}

bool BrowserProfiles::valid(const std::string& id, core::TimePoint now) {
  {
    std::lock_guard lock(mutex_);
    auto it = recorded_.find(id);
    // A visit recorded 40 minutes ago answers here without touching the store. One recorded 70
    // minutes ago is read again.
    if (it != recorded_.end() && now - it->second < kRecordEvery) return true;
  }
  const long long ms = core::epochMs(now);
  const long long oldest = ms - std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count();
  // A read first: an id nobody issued costs no write.
  const bool ok = store_.read([&](Db& db) {
    long long seen = 0;
    soci::indicator ended = soci::i_null;
    long long endedMs = 0;
    db << "SELECT seen_ms, ended_ms FROM browser_profiles WHERE id = :id", soci::use(id), soci::into(seen),
        soci::into(endedMs, ended);
    // got_data is false for an id never issued. A set ended_ms, or a seen_ms older than the idle
    // limit, also refuses.
    return db.got_data() && ended == soci::i_null && seen >= oldest;
  });
  if (!ok) {
    std::lock_guard lock(mutex_);
    // Dropping the entry keeps a refused id from taking the shortcut above on a later call.
    recorded_.erase(id);
    return false;
  }
  store_.write([&](Db& db) { db << "UPDATE browser_profiles SET seen_ms = :s WHERE id = :id", soci::use(ms), soci::use(id); });
  remember(id, now);
  return true;
}

void BrowserProfiles::remember(const std::string& id, core::TimePoint now) {
  std::lock_guard lock(mutex_);
  // Visits older than the recording interval are looked up again anyway: the cache stays small.
  if (recorded_.size() >= kCacheLimit) std::erase_if(recorded_, [&](const auto& e) { return now - e.second >= kRecordEvery; });
  recorded_[id] = now;
}

std::string BrowserProfiles::renew(const std::string& oldId, core::TimePoint now) {
  const std::string id = newId();
  const long long ms = core::epochMs(now);
  store_.write([&](Db& db) {
    db << "INSERT INTO browser_profiles (id, created_ms, seen_ms) VALUES (:id, :c, :s)", soci::use(id), soci::use(ms),
        soci::use(ms);
    // Copies every key of the old profile inside the same transaction before deleting them, so the
    // new id keeps the session and other storage.
    db << "INSERT INTO profile_storage (profile_id, name, value, updated_at)"
          " SELECT :id, name, value, updated_at FROM profile_storage WHERE profile_id = :old",
        soci::use(id), soci::use(oldId);
    db << "DELETE FROM profile_storage WHERE profile_id = :old", soci::use(oldId);
    // The old row is ended rather than deleted, so valid refuses the old id from now on.
    db << "UPDATE browser_profiles SET ended_ms = :e WHERE id = :old", soci::use(ms), soci::use(oldId);
  });
  {
    std::lock_guard lock(mutex_);
    // Without this, a cached visit under an hour old would still let valid accept the ended id.
    recorded_.erase(oldId);
  }
  remember(id, now);
  return id;
}

}  // namespace nimbora::store
