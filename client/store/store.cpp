/*
 * Opens the SQLite file, leases read sessions from a bounded pool and serialises writes on one
 * writer session with group commit. A thread-local chain of Scope records tells nested read and
 * write calls which session the thread already holds, and lets exec, eachRow and countOf find that
 * session's StatementCache. Writers take numbered turns under writeMutex_. The first writer of a
 * group begins the transaction, later ones run in savepoints, and the writer that finds nobody
 * queued behind it commits for all. Row readers that accept any reported column type and a mapping
 * of error texts to SQL state codes complete the file.
 */
#include "client/store/store.hpp"

#include <soci/sqlite3/soci-sqlite3.h>

#include "client/store/dialect.hpp"
#include "client/store/sql_params.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace nimbora::store {

namespace {

// Sessions this thread is inside, innermost first, so that nested calls reuse them.
struct Scope {
  // store lets findScope match a store; db and statements let statementCacheOf match a session;
  // writing decides whether a nested write may join this scope.
  const Store* store;
  Db* db;
  StatementCache* statements;
  bool writing;
  Scope* outer;
};
// Each thread has its own chain, with the innermost scope at the head.
thread_local Scope* tlsScope = nullptr;

// Returns the innermost scope of this store, which is the one a nested call must join.
Scope* findScope(const Store* store) {
  for (Scope* s = tlsScope; s; s = s->outer) {
    if (s->store == store) return s;
  }
  return nullptr;
}

// Pushes its Scope on construction and pops by restoring the saved outer pointer, so guards must
// end in reverse order of creation, as stack objects do.
class ScopeGuard {
 public:
  ScopeGuard(const Store* store, Db* db, StatementCache* statements, bool writing)
      : scope_{store, db, statements, writing, tlsScope} {
    tlsScope = &scope_;
  }
  ~ScopeGuard() { tlsScope = scope_.outer; }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  Scope scope_;
};

// The store holds live sessions: only its owner reads it, whatever the umask. SQLite gives the
// -wal and -shm files the database file's mode, so the database is created private first and
// files an older version left readable are narrowed at every start.
void makePrivate(const std::filesystem::path& file) {
  // O_CREAT with mode 0600 makes a new file private, since the umask can only narrow it further;
  // fchmod then narrows a file that already existed.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // SQLite's own open reports the failure
  ::fchmod(fd, 0600);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const auto side = file.string() + suffix;
    ::chmod(side.c_str(), 0600);  // absent files are fine
  }
}

// SQLite result codes that mean "this file is not a usable database".
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

bool unusableFile(const soci::sqlite3_soci_error& e) {
  // Masking keeps the primary result code from an extended code, so extended variants of corrupt
  // or not-a-database also count.
  const int primary = e.result() & 0xff;
  return primary == kSqliteCorrupt || primary == kSqliteNotADb;
}

// UTC time at second precision in a compact form with no separators, so names built from it sort
// by time; used for moved-aside file names and migration records.
std::string utcStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// An existing file that does not start as SQLite files do. Checked before SQLite opens it, which
// could otherwise discard journal files that came with it.
bool foreignFile(const std::filesystem::path& file) {
  std::error_code ec;
  // Missing, non-regular and empty files are not foreign: SQLite turns an empty file into a new
  // database.
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0) return false;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;  // SQLite reports what is wrong
  char header[16] = {};
  const size_t n = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  // A file shorter than the 16-byte header also counts as foreign.
  return n != sizeof header || std::memcmp(header, kMagic, sizeof header) != 0;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Any back-end other than "postgresql" is treated as SQLite.
bool isSqlite(Db& db) { return dialectOf(db) == Dialect::sqlite; }

// The most members one shared transaction takes, so the first of a long queue is not kept
// waiting for all the others.
constexpr int kMaxGroup = 32;

// IF NOT EXISTS lets every start run it; the (area, version) key records each step once per area.
constexpr const char* kMigrationsTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " area TEXT NOT NULL,"
    " version INTEGER NOT NULL,"
    " description TEXT NOT NULL,"
    " applied_at TEXT NOT NULL,"
    " PRIMARY KEY (area, version))";

}  // namespace

// The store's own tables; defined in schema.cpp.
const MigrationSet& coreSchema();

// The statements are moved into the closure and run in order inside the write that migrate opens,
// so a failing statement also undoes the earlier ones of its step.
Migration sqlStep(int version, std::string description, std::vector<std::string> statements) {
  return Migration{version, std::move(description), [statements = std::move(statements)](Db& db) {
                     for (const auto& s : statements) db << s;
                   }};
}

Store::Store(StoreOptions options) : options_(std::move(options)) {
  const std::string path = options_.file.string();
  // connect embeds the path in a double-quoted connection string, so a quote inside it would end
  // that string early.
  if (path.empty() || path.find('"') != std::string::npos) {
    throw std::runtime_error("caminho inválido para a base de dados: " + path);
  }
  // With zero readers runRead could never create a session and would wait forever.
  if (options_.readers == 0) options_.readers = 1;
  if (options_.file.has_parent_path()) std::filesystem::create_directories(options_.file.parent_path());
  if (foreignFile(options_.file)) moveAside();
  makePrivate(options_.file);
  try {
    openWriter();
  } catch (const soci::sqlite3_soci_error& e) {
    if (!unusableFile(e)) throw;
    // Dropping the failed connection closes its session before the file is renamed and reopened.
    writer_ = {};
    moveAside();
    makePrivate(options_.file);
    openWriter();
  }
  *writer_.db << kMigrationsTable;
  // migrate goes through write(), so the writer session must be open and the migrations table
  // present first.
  migrate(coreSchema());
}

Store::~Store() = default;

void Store::log(const std::string& message) const {
  if (options_.log) {
    options_.log(message);
  } else {
    std::fprintf(stderr, "nimbora: %s\n", message.c_str());
  }
}

Store::Connection Store::connect() {
  auto db = std::make_unique<Db>(soci::sqlite3, "db=\"" + options_.file.string() + "\"");
  *db << "PRAGMA busy_timeout = " + std::to_string(options_.busyTimeout.count());
  *db << "PRAGMA foreign_keys = ON";
  // Invoices must survive a power cut once the user saw them saved.
  *db << "PRAGMA synchronous = FULL";
  return Connection{std::move(db), std::make_unique<StatementCache>()};
}

void Store::openWriter() {
  writer_ = connect();
  // The group-commit setting starts from the options again whenever the writer is opened.
  groupCommit_ = options_.groupCommit;
  // A file that is not a database fails on its first read, not at open.
  long long objects = 0;
  *writer_.db << "SELECT count(*) FROM sqlite_master", soci::into(objects);
  // WAL lets readers run beside the writer; a refusal is only logged and the store keeps running
  // in the mode it reports.
  std::string mode;
  *writer_.db << "PRAGMA journal_mode = WAL", soci::into(mode);
  if (mode != "wal") log("a base de dados não aceitou o modo WAL (" + mode + ")");
}

// The damaged file gets a timestamped name; if that name exists already (two moves in one second),
// -2, -3 and so on are appended until the name is free.
void Store::moveAside() {
  namespace fs = std::filesystem;
  const fs::path original = options_.file;
  fs::path target = original;
  target += ".danificado-" + utcStamp();
  for (int n = 2; fs::exists(target); ++n) {
    target = original;
    target += ".danificado-" + utcStamp() + "-" + std::to_string(n);
  }
  // The throwing overload: if the file cannot be moved, the constructor fails rather than open
  // over it.
  fs::rename(original, target);
  // The journal files belong to the old file; left in place they could be applied to the new one.
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = original;
    side += suffix;
    std::error_code ec;
    if (fs::exists(side, ec)) {
      fs::path sideTarget = target;
      sideTarget += suffix;
      // The error-code overload: a side file that cannot be moved does not stop the reopen.
      fs::rename(side, sideTarget, ec);
    }
  }
  movedAside_ = target;
  log("o ficheiro " + original.string() + " não é uma base de dados utilizável; foi movido para " +
      target.string() + " e foi criada uma base de dados nova");
}

// A call on a thread already inside this store reuses that session when the outer one writes or
// this call only reads; a write inside a read falls through to runWrite and gets the writer
// session.
void Store::runWith(bool writing, const std::function<void(Db&)>& f) {
  if (Scope* outer = findScope(this); outer && (outer->writing || !writing)) {
    f(*outer->db);
    return;
  }
  if (writing) {
    runWrite(f);
  } else {
    runRead(f);
  }
}

// A session slot is reserved under the lock (created_) but connected outside it; if connecting
// fails, the slot is released and one waiter woken.
void Store::runRead(const std::function<void(Db&)>& f) {
  Connection db;
  {
    std::unique_lock lock(poolMutex_);
    poolFree_.wait(lock, [&] { return !idle_.empty() || created_ < options_.readers; });
    if (!idle_.empty()) {
      db = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++created_;
    }
  }
  if (!db.db) {
    try {
      db = connect();
    } catch (...) {
      std::lock_guard lock(poolMutex_);
      --created_;
      poolFree_.notify_one();
      throw;
    }
  }
  // Returns the session even when f throws. Declared before the ScopeGuard, so the scope is popped
  // before the session goes back to the pool.
  struct Return {
    Store& store;
    Connection& db;
    ~Return() {
      std::lock_guard lock(store.poolMutex_);
      store.idle_.push_back(std::move(db));
      store.poolFree_.notify_one();
    }
  } giveBack{*this, db};
  ScopeGuard scope(this, db.db.get(), db.statements.get(), false);
  f(*db.db);
}

// One transaction shared by the writes of a group, committed by its last member.
struct Store::Group {
  int members = 0;
  bool done = false;
  std::exception_ptr failure;  // the commit failed, or the transaction was lost: for everyone
};

// Example: A gets ticket 0 and runs, setting serving_ to 1; B (ticket 1) and C (ticket 2) queue. A
// sees nextTicket_ 3 ≠ serving_ 1 and waits for done. B runs in a savepoint and waits too. C finds
// nextTicket_ equal to serving_, commits, and wakes A and B.
void Store::runWrite(const std::function<void(Db&)>& f) {
  std::unique_lock lock(writeMutex_);
  const auto ticket = nextTicket_++;
  writeTurn_.wait(lock, [&] { return !writerBusy_ && serving_ == ticket; });
  writerBusy_ = true;
  ++serving_;
  // openGroup_ is set only while a group's transaction is open, so a writer either joins it or
  // starts a new one.
  std::shared_ptr<Group> group = openGroup_;
  const bool first = !group;
  if (first) group = openGroup_ = std::make_shared<Group>();
  ++group->members;
  // f runs without writeMutex_ so others can take tickets meanwhile; writerBusy_ keeps them off
  // the session.
  lock.unlock();

  Db& db = *writer_.db;
  const bool sqlite = isSqlite(db);
  SqlParams none;
  // none is an empty parameter set; inside the scope these texts go through the writer's statement
  // cache.
  auto run = [&](const char* sql) { exec(db, sql, none); };
  std::exception_ptr own;
  bool lost = false;  // nothing of the transaction is left to commit
  {
    ScopeGuard scope(this, &db, writer_.statements.get(), true);
    if (first) {
      // IMMEDIATE takes the write lock at once, so a transaction never fails half-way on a lock
      // held by another process; other back-ends take plain BEGIN.
      try {
        run(sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
      } catch (...) {
        own = std::current_exception();
        lost = true;
      }
      if (!lost) {
        try {
          f(db);
        } catch (...) {
          // The first member is still alone in the transaction, so ROLLBACK undoes only its own
          // work.
          own = std::current_exception();
          // Alone in the transaction so far: it all goes.
          try {
            run("ROLLBACK");
          } catch (const std::exception& e) {
            log(std::string("falhou a anulação de uma transação: ") + e.what());
          }
          lost = true;
        }
      }
    } else {
      // A later member's savepoint undoes only its own changes on failure; if a savepoint
      // statement itself fails, the outer catch treats the whole transaction as lost.
      try {
        run("SAVEPOINT escrita");
        try {
          f(db);
          run("RELEASE escrita");
        } catch (...) {
          own = std::current_exception();
          run("ROLLBACK TO escrita");
          run("RELEASE escrita");
        }
      } catch (...) {
        if (!own) own = std::current_exception();
        lost = true;
      }
      // Some failures (a full disk, an I/O error) make SQLite roll back the whole transaction.
      if (!lost && sqlite &&
          sqlite_api::sqlite3_get_autocommit(static_cast<soci::sqlite3_session_backend*>(db.get_backend())->conn_)) {
        lost = true;
      }
      // With the transaction lost, it is rolled back whole; the earlier members get this error as
      // the group's failure.
      if (lost) {
        if (!own) own = std::make_exception_ptr(std::runtime_error("a transação do grupo de escritas perdeu-se"));
        try {
          run("ROLLBACK");
        } catch (...) {
          // already gone
        }
      }
    }
  }

  lock.lock();
  if (lost) {
    // A lost first member is alone in its group; a lost later member hands its error to the
    // earlier members waiting.
    if (!first) group->failure = own;
  } else if (groupCommit_ && nextTicket_ != serving_ && group->members < kMaxGroup) {
    // Someone queued while this ran: the transaction is theirs to continue.
    writerBusy_ = false;
    writeTurn_.notify_all();
    // Waits until the member that ends the group sets done.
    writeTurn_.wait(lock, [&] { return group->done; });
    lock.unlock();
    // A member's own savepoint error takes precedence over the group's commit failure.
    if (own) std::rethrow_exception(own);
    if (group->failure) std::rethrow_exception(group->failure);
    return;
  } else {
    // COMMIT runs without writeMutex_ so new writers can take tickets; writerBusy_ is still set,
    // so none reaches the session.
    lock.unlock();
    try {
      ScopeGuard scope(this, &db, writer_.statements.get(), true);
      run("COMMIT");
    } catch (...) {
      // Stored in the group so every waiting member rethrows it.
      group->failure = std::current_exception();
      try {
        run("ROLLBACK");
      } catch (...) {
        // a failed commit may have ended the transaction already
      }
    }
    lock.lock();
  }
  // Ends the group: done wakes its waiting members, the reset lets the next ticket holder begin a
  // new transaction, and notify_all wakes both.
  group->done = true;
  openGroup_.reset();
  writerBusy_ = false;
  writeTurn_.notify_all();
  lock.unlock();
  if (own) std::rethrow_exception(own);
  if (group->failure) std::rethrow_exception(group->failure);
}

// ---- Statements kept prepared ----

StatementCache* statementCacheOf(Db& db) {
  // Matched by session rather than store, so a nested call that reuses an outer session finds that
  // session's cache.
  for (Scope* s = tlsScope; s; s = s->outer) {
    if (s->db == &db) return s->statements;
  }
  return nullptr;
}

// The key prefixes the shape digit to the SQL, so the same text run for rows, for a count or for
// nothing keeps separate statements with their own into targets.
StatementCache::Entry* StatementCache::take(Db& db, Shape shape, const std::string& sql, const SqlParams& values) {
  std::string key;
  key.reserve(sql.size() + 1);
  key += static_cast<char>('0' + static_cast<int>(shape));
  key += sql;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    // When full, the least recently used idle entry is dropped; if every entry is busy, the cache
    // grows past the bound.
    if (entries_.size() >= kMaxStatements) {
      auto oldest = entries_.end();
      for (auto e = entries_.begin(); e != entries_.end(); ++e) {
        if (!e->second->busy && (oldest == entries_.end() || e->second->lastUse < oldest->second->lastUse)) oldest = e;
      }
      if (oldest != entries_.end()) entries_.erase(oldest);
    }
    auto entry = std::make_unique<Entry>();
    // Entry lives behind a unique_ptr and its parameters in a deque, so the addresses bound here
    // stay valid across rehashes.
    entry->params = values;
    soci::details::prepare_temp_type prep = (db.prepare << sql);
    entry->params.bind(prep);
    if (shape == Shape::row) prep, soci::into(entry->row);
    if (shape == Shape::count) prep, soci::into(entry->count);
    entry->statement = std::make_unique<soci::statement>(prep);
    sqlite_ = isSqlite(db);
    it = entries_.emplace(std::move(key), std::move(entry)).first;
  } else if (it->second->busy || !it->second->params.assign(values)) {
    return nullptr;
  }
  Entry* entry = it->second.get();
  entry->busy = true;
  // A counter that rises with every take orders entries by last use.
  entry->lastUse = ++uses_;
  return entry;
}

// A failed statement is destroyed rather than reused; a good one is reset so it holds no snapshot.
void StatementCache::give(Entry* entry, bool failed) {
  if (failed) {
    std::erase_if(entries_, [&](const auto& e) { return e.second.get() == entry; });
    return;
  }
  entry->busy = false;
  // A statement left part-read would keep its connection's snapshot (and the writer's locks).
  if (sqlite_) {
    auto* backend = static_cast<soci::sqlite3_statement_backend*>(entry->statement->get_backend());
    if (backend->stmt_) sqlite_api::sqlite3_reset(backend->stmt_);
  }
}

// Checks the whole set first (strictly increasing versions, each with an apply) and throws before
// applying anything. Then each missing step runs in its own write: with current at 1 and steps 1,
// 2, 3, steps 2 and 3 are applied.
void Store::migrate(const MigrationSet& set) {
  int previous = 0;
  for (const auto& step : set.steps) {
    if (step.version <= previous || !step.apply) {
      throw std::logic_error("migrações de " + set.area + " fora de ordem na versão " + std::to_string(step.version));
    }
    previous = step.version;
  }
  const int current = schemaVersion(set.area);
  // A schema newer than this set is logged, and no step runs.
  if (!set.steps.empty() && current > set.steps.back().version) {
    log("o esquema de " + set.area + " está na versão " + std::to_string(current) +
        ", mais recente do que este programa conhece (" + std::to_string(set.steps.back().version) + ")");
  }
  for (const auto& step : set.steps) {
    if (step.version <= current) continue;
    write([&](Db& db) {
      // Another process may have applied it since the version was read.
      long long done = 0;
      db << "SELECT count(*) FROM schema_migrations WHERE area = :area AND version = :version",
          soci::use(set.area), soci::use(step.version), soci::into(done);
      if (done) return;
      step.apply(db);
      const std::string now = utcStamp();
      db << "INSERT INTO schema_migrations (area, version, description, applied_at)"
            " VALUES (:area, :version, :description, :applied_at)",
          soci::use(set.area), soci::use(step.version), soci::use(step.description), soci::use(now);
    });
  }
}

// max() over no rows gives NULL, read through the indicator as version 0.
int Store::schemaVersion(std::string_view area) {
  return read([&](Db& db) {
    const std::string name(area);
    long long version = 0;
    soci::indicator ind = soci::i_ok;
    db << "SELECT max(version) FROM schema_migrations WHERE area = :area", soci::use(name), soci::into(version, ind);
    return ind == soci::i_ok ? static_cast<int>(version) : 0;
  });
}

Dialect dialectOf(Db& db) { return db.get_backend_name() == "postgresql" ? Dialect::postgresql : Dialect::sqlite; }

// Parsing without exceptions yields a discarded value on bad JSON, which gives the fallback.
nlohmann::json jsonColumn(const std::string& text, nlohmann::json fallback) {
  if (text.empty()) return fallback;
  auto value = nlohmann::json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

namespace {

bool isNull(const soci::row& row, const std::string& column) { return row.get_indicator(column) == soci::i_null; }

}  // namespace

// NULL and column types not listed both give nullopt. Doubles are written in nlohmann's JSON
// number form.
std::optional<std::string> optionalText(const soci::row& row, const std::string& column) {
  if (isNull(row, column)) return std::nullopt;
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_string:
      return row.get<std::string>(column);
    case soci::dt_integer:
      return std::to_string(row.get<int>(column));
    case soci::dt_long_long:
      return std::to_string(row.get<long long>(column));
    case soci::dt_unsigned_long_long:
      return std::to_string(row.get<unsigned long long>(column));
    case soci::dt_double: {
      nlohmann::json n = row.get<double>(column);
      return n.dump();
    }
    case soci::dt_date: {
      // PostgreSQL's DATE and TIMESTAMPTZ (its sessions run in UTC): as the local store keeps them.
      const std::tm t = row.get<std::tm>(column);
      char buf[40];
      // A value at exactly 00:00:00 is written as a bare date, so a timestamp at midnight reads
      // the same as a DATE.
      const bool midnight = t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0;
      const std::size_t n = std::strftime(buf, sizeof buf, midnight ? "%Y-%m-%d" : "%Y-%m-%dT%H:%M:%S.000Z", &t);
      buf[n] = '\0';
      return std::string(buf);
    }
    default:
      return std::nullopt;
  }
}

std::string text(const soci::row& row, const std::string& column, const std::string& fallback) {
  return optionalText(row, column).value_or(fallback);
}

// Text is parsed with stoll, which reads leading digits only ("12abc" gives 12). Otherwise "t" and
// "true", the PostgreSQL boolean texts, give 1.
long long integer(const soci::row& row, const std::string& column, long long fallback) {
  if (isNull(row, column)) return fallback;
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(column);
    case soci::dt_long_long:
      return row.get<long long>(column);
    case soci::dt_unsigned_long_long:
      return static_cast<long long>(row.get<unsigned long long>(column));
    case soci::dt_double:
      // Truncates toward zero: 2.9 gives 2.
      return static_cast<long long>(row.get<double>(column));
    case soci::dt_string: {
      const std::string s = row.get<std::string>(column);
      try {
        return std::stoll(s);
      } catch (const std::exception&) {
        return s == "t" || s == "true" ? 1 : fallback;
      }
    }
    default:
      return fallback;
  }
}

double number(const soci::row& row, const std::string& column, double fallback) {
  if (isNull(row, column)) return fallback;
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(column);
    case soci::dt_string: {
      try {
        return std::stod(row.get<std::string>(column));
      } catch (const std::exception&) {
        return fallback;
      }
    }
    default:
      // Integer columns go through integer(), with the fallback truncated to a whole number for
      // that path.
      return static_cast<double>(integer(row, column, static_cast<long long>(fallback)));
  }
}

// Any non-zero value is true; NULL gives the fallback.
bool flag(const soci::row& row, const std::string& column, bool fallback) {
  if (isNull(row, column)) return fallback;
  return integer(row, column, fallback ? 1 : 0) != 0;
}

// Matches both SQLite's and PostgreSQL's message fragments; other errors keep an empty code with a
// general message.
core::DbError toDbError(const std::exception& error) {
  const std::string what = error.what();
  core::DbError out;
  out.details = what;
  if (contains(what, "UNIQUE constraint failed") || contains(what, "duplicate key value")) {
    out.code = "23505";
    out.message = "Este registo já existe.";
  } else if (contains(what, "CHECK constraint failed") || contains(what, "violates check constraint")) {
    out.code = "23514";
    out.message = "Há dados inválidos. Reveja os campos preenchidos (NIF, email, valores).";
  } else if (contains(what, "FOREIGN KEY constraint failed") || contains(what, "violates foreign key")) {
    out.code = "23503";
    out.message = "O registo refere outro que não existe ou ainda está em uso.";
  } else if (contains(what, "NOT NULL constraint failed") || contains(what, "violates not-null")) {
    out.code = "23502";
    out.message = "Falta um dado obrigatório.";
  } else {
    out.message = "Não foi possível ler ou guardar os dados locais.";
  }
  return out;
}

}  // namespace nimbora::store
