#include "client/store/profile_store.hpp"

#include <chrono>

#include "client/core/clock.hpp"

namespace nimbora::store {

ProfileStore::ProfileStore(Store& store, std::string profileId) : store_(store), profileId_(std::move(profileId)) {}

std::optional<std::string> ProfileStore::get(std::string_view key) const {
  try {
    return store_.read([&](Db& db) -> std::optional<std::string> {
      const std::string name(key);
      std::string value;
      db << "SELECT value FROM profile_storage WHERE profile_id = :p AND name = :n", soci::use(profileId_),
          soci::use(name), soci::into(value);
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
      for (const auto& name : rows) {
        // Compared here rather than with LIKE, where "_" and "%" in a prefix would be patterns.
        if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
      }
    });
  } catch (const std::exception& e) {
    store_.log(std::string("leitura do armazenamento local falhou: ") + e.what());
    out.clear();
  }
  return out;
}

}  // namespace nimbora::store
