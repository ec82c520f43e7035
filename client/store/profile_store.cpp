/*
 * Reads and writes one profile's key-value rows in profile_storage, logging store failures and
 * answering as if the key were absent. With readOnce set, the first get loads every key of the
 * profile in one query. Values of at most 4096 bytes are kept, and longer ones are marked present
 * but unloaded. Later gets answer from that map and query the store only for the long values. set
 * and remove keep the map in step with this object's own writes.
 */
#include "client/store/profile_store.hpp"

#include <chrono>

#include "client/core/clock.hpp"

namespace nimbora::store {

ProfileStore::ProfileStore(Store& store, std::string profileId) : store_(store), profileId_(std::move(profileId)) {}

namespace {

// Longer values (a form's draft with a logo in it) are not carried on every request.
constexpr int kLoadedValueBytes = 4096;

}  // namespace

const ProfileStore::Loaded& ProfileStore::loaded() const {
  // The map is built once per object, and later calls return it without reading the store again.
  if (loaded_) return *loaded_;
  Loaded out;
  try {
    store_.read([&](Db& db) {
      // The CASE yields NULL for values over the limit, so a 5000-byte value is listed as present
      // without being carried.
      soci::rowset<soci::row> rows =
          (db.prepare << "SELECT name, CASE WHEN length(value) <= :max THEN value END AS value"
                         " FROM profile_storage WHERE profile_id = :p",
           soci::use(kLoadedValueBytes), soci::use(profileId_));
      for (const auto& row : rows) out.emplace(text(row, "name"), optionalText(row, "value"));
    });
  } catch (const std::exception& e) {
    store_.log(std::string("leitura do armazenamento local falhou: ") + e.what());
    // A failed read caches an empty map, so every key reads as absent for the rest of this
    // object's life.
    out.clear();
  }
  return loaded_.emplace(std::move(out));
}

void ProfileStore::remember(std::string_view key, std::optional<std::string> value) {
  // Before the first load there is nothing to keep in step, since the load will read the store
  // itself.
  if (!loaded_) return;
  // An oversized value is stored as present but unloaded, so get fetches it with its own query,
  // just as after a load.
  if (value && value->size() > kLoadedValueBytes) value.reset();
  auto it = loaded_->find(key);
  if (it == loaded_->end()) {
    loaded_->emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

std::optional<std::string> ProfileStore::get(std::string_view key) const {
  if (readOnce_) {
    const auto& known = loaded();
    const auto it = known.find(key);
    // A key missing from the loaded map answers without a query, even if another writer has added
    // it since.
    if (it == known.end()) return std::nullopt;
    if (it->second) return it->second;
  }
  try {
    return store_.read([&](Db& db) -> std::optional<std::string> {
      const std::string name(key);
      std::string value;
      db << "SELECT value FROM profile_storage WHERE profile_id = :p AND name = :n", soci::use(profileId_),
          soci::use(name), soci::into(value);
      // No row means the key is unset.
      if (!db.got_data()) return std::nullopt;
      return value;
    });
  } catch (const std::exception& e) {
    store_.log(std::string("leitura do armazenamento local falhou: ") + e.what());
    return std::nullopt;
  }
}

void ProfileStore::set(std::string_view key, std::string_view value) {
  try {
    store_.write([&](Db& db) {
      const std::string name(key), text(value);
      const std::string now = core::isoTimestamp(std::chrono::system_clock::now());
      db << "INSERT INTO profile_storage (profile_id, name, value, updated_at) VALUES (:p, :n, :v, :t)"
            " ON CONFLICT (profile_id, name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
          soci::use(profileId_), soci::use(name), soci::use(text), soci::use(now);
    });
    // The cache is updated only after the write succeeds, so a failed write leaves the cached
    // value as it was.
    remember(key, std::string(value));
  } catch (const std::exception& e) {
    store_.log(std::string("escrita no armazenamento local falhou: ") + e.what());
  }
}

void ProfileStore::remove(std::string_view key) {
  // Pages clear marks that are usually absent: a read costs far less than a write transaction,
  // which every request of every profile would otherwise queue for.
  if (!get(key)) return;
  try {
    store_.write([&](Db& db) {
      const std::string name(key);
      db << "DELETE FROM profile_storage WHERE profile_id = :p AND name = :n", soci::use(profileId_), soci::use(name);
    });
    // The key is erased from the cache only once the delete has committed.
    if (loaded_) loaded_->erase(std::string(key));
  } catch (const std::exception& e) {
    store_.log(std::string("escrita no armazenamento local falhou: ") + e.what());
  }
}

std::vector<std::string> ProfileStore::keys(std::string_view prefix) const {
  std::vector<std::string> out;
  try {
    store_.read([&](Db& db) {
      soci::rowset<std::string> rows =
          (db.prepare << "SELECT name FROM profile_storage WHERE profile_id = :p ORDER BY name", soci::use(profileId_));
      // Rows come sorted by name, so the result is sorted too. An empty prefix compares zero
      // characters and keeps every name.
      for (const auto& name : rows) {
        // Compared here rather than with LIKE, where "_" and "%" in a prefix would be patterns.
        if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
      }
    });
  } catch (const std::exception& e) {
    store_.log(std::string("leitura do armazenamento local falhou: ") + e.what());
    // A failed read returns no keys rather than the ones gathered before the error.
    out.clear();
  }
  return out;
}

}  // namespace nimbora::store
