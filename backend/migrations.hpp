#pragma once
// The backend's schema: numbered SQL files (backend/migrations/NNNN_name.sql, compiled in),
// applied in version order by the owner role, each once, in its own transaction, and recorded
// with a checksum in `schema_migrations`. A recorded step whose text has changed since is an
// error: released steps are never edited, a change is a new file.
#include <stdexcept>
#include <string>
#include <vector>

namespace nimbora::backend {

struct SqlMigration {
  int version = 0;
  std::string name;
  std::string sql;
};

const std::vector<SqlMigration>& bundledMigrations();

struct MigrationResult {
  std::vector<int> applied;  // versions applied by this run
  int version = 0;           // the schema's version after it
};

class MigrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Connects with `conninfo` (a libpq URL or key=value text, as the owner) and applies what is
// missing. Several processes may call it at once: they take turns on an advisory lock.
MigrationResult migrate(const std::string& conninfo, const std::vector<SqlMigration>& migrations = bundledMigrations());

}  // namespace nimbora::backend
