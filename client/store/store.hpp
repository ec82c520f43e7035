#pragma once
// The local store: one SQLite file per data folder, reached through SOCI so that the same SQL
// runs on PostgreSQL for the hosted backend. Rule code never names SQLite: it gets a session
// from read()/write(), uses bound parameters and portable SQL, and keeps structures the
// backend stores whole as JSON text (see json helpers below).
//
// Threads: App::handle runs on several threads at once. Reads lease one of a few sessions
// (WAL lets them run beside a writer); writes are serialised on one writer session, each one
// committing whole or rolling back whole. Calls nest on a thread: a read or a write inside a
// write joins that transaction; a write inside a read opens its own.
//
// Group commit: writes that queue while another runs share its transaction and its one durable
// commit. Each runs in turn, on its own thread, inside its own savepoint, so a write that fails
// undoes only its own changes and gets its own error; none returns before the shared commit is
// on disk, and if that commit fails every write of the group gets the error. A write that finds
// nobody queued behind it commits at once: nobody waits for a group to fill.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include "client/core/app_error.hpp"

namespace nimbora::store {

using Db = soci::session;

// Schema changes are numbered steps per area, applied at start in version order, each in its
// own transaction and recorded in `schema_migrations` (area, version), so applying them again
// changes nothing. An area adds its tables with a set of its own and applies it where its
// local service is built (the App builds services at start):
//
//   const store::MigrationSet kSchema{"documents", {
//       store::sqlStep(1, "documentos", {"CREATE TABLE documents (id TEXT PRIMARY KEY, ...)"}),
//   }};
//   LocalDocumentService::LocalDocumentService(store::Store& s) : store_(s) { s.migrate(kSchema); }
//
// Released steps are never edited; a change is a new step with the next number. Tables that
// reference another area's tables are migrated after that area's set.
struct Migration {
  int version = 0;
  std::string description;
  std::function<void(Db&)> apply;
};

struct MigrationSet {
  std::string area;
  std::vector<Migration> steps;
};

// A step that runs portable SQL statements in order.
Migration sqlStep(int version, std::string description, std::vector<std::string> statements);

struct StoreOptions {
  std::filesystem::path file;
  std::size_t readers = 4;                        // sessions for reads beside the writer
  std::chrono::milliseconds busyTimeout{10000};   // waits for another process's write lock
  std::function<void(const std::string&)> log;    // default: standard error
  bool groupCommit = true;                        // see above; off: one transaction per write
};

class StatementCache;

class Store {
 public:
  // Opens (creating) the file with WAL and foreign keys, and applies the store's own migrations.
  // A file that is not a database is moved aside, never deleted, and a fresh store is created.
  explicit Store(StoreOptions options);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& file() const { return options_.file; }
  // Where a damaged file was moved at open, if one was.
  const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }

  template <class F>
  auto read(F&& f) -> std::invoke_result_t<F&, Db&> {
    return run(false, std::forward<F>(f));
  }
  // `f` runs inside one transaction; an exception rolls everything back and propagates.
  template <class F>
  auto write(F&& f) -> std::invoke_result_t<F&, Db&> {
    return run(true, std::forward<F>(f));
  }

  // Applies the steps of `set` not yet recorded for its area. Thread-safe and idempotent.
  void migrate(const MigrationSet& set);
  // The highest version recorded for an area (0 when none).
  int schemaVersion(std::string_view area);

  void log(const std::string& message) const;

  // Group commit on or off from now on (benchmarks compare the two).
  void setGroupCommit(bool on) { groupCommit_ = on; }

 private:
  // A session and the statements kept prepared on it (destroyed first).
  struct Connection {
    std::unique_ptr<Db> db;
    std::unique_ptr<StatementCache> statements;
  };
  struct Group;
  template <class F>
  auto run(bool writing, F&& f) -> std::invoke_result_t<F&, Db&> {
    using R = std::invoke_result_t<F&, Db&>;
    if constexpr (std::is_void_v<R>) {
      runWith(writing, [&](Db& db) { f(db); });
    } else {
      std::optional<R> out;
      runWith(writing, [&](Db& db) { out.emplace(f(db)); });
      return std::move(*out);
    }
  }
  void runWith(bool writing, const std::function<void(Db&)>& f);
  void runRead(const std::function<void(Db&)>& f);
  void runWrite(const std::function<void(Db&)>& f);

  Connection connect();
  void openWriter();
  void moveAside();

  StoreOptions options_;
  std::optional<std::filesystem::path> movedAside_;
  std::atomic<bool> groupCommit_{true};

  // Writers take turns on the writer session in the order they came (tickets). The one whose
  // turn it is either begins a transaction or joins the open one of the group before it.
  std::mutex writeMutex_;
  std::condition_variable writeTurn_;
  unsigned long long nextTicket_ = 0, serving_ = 0;
  bool writerBusy_ = false;
  std::shared_ptr<Group> openGroup_;
  Connection writer_;

  std::mutex poolMutex_;
  std::condition_variable poolFree_;
  std::vector<Connection> idle_;
  std::size_t created_ = 0;
};

// JSON columns: structures the backend keeps whole (document lines, tax rates, print settings,
// templates, modules, bank) are stored as JSON text.
inline std::string jsonText(const nlohmann::json& value) { return value.dump(); }
// The parsed column, or `fallback` when it is empty or not valid JSON.
nlohmann::json jsonColumn(const std::string& text, nlohmann::json fallback = nullptr);

// Reading a row whatever type the back-end reports for the column (SQLite's declared types
// and PostgreSQL's differ); NULL gives the fallback.
std::string text(const soci::row& row, const std::string& column, const std::string& fallback = {});
std::optional<std::string> optionalText(const soci::row& row, const std::string& column);
long long integer(const soci::row& row, const std::string& column, long long fallback = 0);
double number(const soci::row& row, const std::string& column, double fallback = 0);
bool flag(const soci::row& row, const std::string& column, bool fallback = false);

// A store failure in the backend's terms (SQL state "23505" for unique keys, "23514" for
// checks, "23503" for foreign keys), for core::mapDbError. Other failures get a Portuguese
// message, the original text kept in `details` for the log.
core::DbError toDbError(const std::exception& error);

}  // namespace nimbora::store
