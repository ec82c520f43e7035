/*
 * Brings a PostgreSQL schema up to date from a list of SQL migrations. migrate sorts the list by
 * version and refuses duplicate versions, then, on one connection, takes an advisory lock, makes
 * sure `schema_migrations` exists and reads the recorded versions with their checksums. A listed
 * migration that is already recorded must still hash to its recorded checksum. A missing one runs
 * together with its record insert in its own transaction. sha256Hex supplies the checksums, and
 * label names a migration in error messages.
 */
#include "backend/migrations.hpp"

#include <algorithm>
#include <map>

#include <openssl/evp.h>

#include "backend/pq.hpp"

namespace nimbora::backend {

namespace {

// Any fixed number: the lock only has to be the same for every process migrating this database.
constexpr const char* kLockKey = "7401528";

// Hex text of the SHA-256 of `text`: 32 bytes become 64 lowercase digits, high nibble first, so
// the byte 0xa3 gives "a3".
std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr)) {
    throw MigrationError("SHA-256 indisponível");
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string label(const SqlMigration& m) {
  std::string v = std::to_string(m.version);
  // Pads the version to at least four digits: version 7 named init gives "0007_init", and version
  // 12345 gets no padding.
  return std::string(4 - std::min<size_t>(4, v.size()), '0') + v + "_" + m.name;
}

}  // namespace

MigrationResult migrate(const std::string& conninfo, const std::vector<SqlMigration>& migrations) {
  std::vector<const SqlMigration*> ordered;
  for (const auto& m : migrations) ordered.push_back(&m);
  // Sorting pointers leaves the caller's vector in its order. After the sort, equal versions are
  // neighbours, which the duplicate check below relies on.
  std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->version < b->version; });
  for (size_t i = 1; i < ordered.size(); ++i) {
    if (ordered[i]->version == ordered[i - 1]->version) {
      throw MigrationError("two migrations share version " + std::to_string(ordered[i]->version));
    }
  }

  MigrationResult result;
  try {
    pq::Connection db(conninfo);
    // Keeps notice-level messages from being reported, such as the one CREATE TABLE IF NOT EXISTS
    // sends for an existing table.
    db.exec("SET client_min_messages = warning");
    // Blocks until no other session holds the lock. It is taken before the table is created, so
    // concurrent runs never race to create it or to apply the same version. The lock belongs to
    // the session, so closing the connection also releases it.
    db.query("SELECT pg_advisory_lock($1)", {std::string(kLockKey)});
    db.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " checksum TEXT NOT NULL,"
        " applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    std::map<int, std::string> recorded;
    for (const auto& row : db.query("SELECT version, checksum FROM schema_migrations").rows) {
      recorded[std::stoi(row[0].value_or("0"))] = row[1].value_or("");
    }
    for (const SqlMigration* m : ordered) {
      const std::string checksum = sha256Hex(m->sql);
      // A recorded version whose text now hashes differently stops the run before any later
      // migration is applied.
      if (auto it = recorded.find(m->version); it != recorded.end()) {
        if (it->second != checksum) {
          throw MigrationError("migration " + label(*m) + " was changed after it was applied; add a new one instead");
        }
        continue;
      }
      // The migration and its record commit together, so a failed step leaves neither behind and
      // is tried again on the next run.
      db.exec("BEGIN");
      try {
        db.exec(m->sql);
        db.query("INSERT INTO schema_migrations (version, name, checksum) VALUES ($1, $2, $3)",
                 {std::to_string(m->version), m->name, checksum});
        db.exec("COMMIT");
      } catch (const pq::Error& e) {
        db.exec("ROLLBACK");
        throw MigrationError("migration " + label(*m) + " failed: " + e.what());
      }
      result.applied.push_back(m->version);
    }
    // Read from the table rather than from the list, so versions recorded by other runs count too.
    // An empty table gives 0.
    auto top = db.query("SELECT coalesce(max(version), 0) FROM schema_migrations");
    result.version = std::stoi(top.rows.at(0).at(0).value_or("0"));
    db.query("SELECT pg_advisory_unlock($1)", {std::string(kLockKey)});
  } catch (const pq::Error& e) {
    throw MigrationError(std::string("migrations: ") + e.what());
  }
  return result;
}

}  // namespace nimbora::backend
