#include <gtest/gtest.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "client/core/app_error.hpp"
#include "client/store/store.hpp"
#include "client/companies/company_store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::store;

namespace {

struct StoreTest : ::testing::Test {
  test::TempDir dir;
  // Collects every message the store logs; the damaged-file test expects exactly one per case and
  // clears it between cases.
  std::vector<std::string> logs;

  StoreOptions options() {
    // The log lambda captures this, so a Store built from these options must not outlive the
    // fixture.
    return StoreOptions{.file = dir.file("nimbora.db"), .log = [this](const std::string& m) { logs.push_back(m); }};
  }
  // Reads one integer from a query; besides counts it also reads values packed into an integer,
  // such as the concatenated note ids 1245.
  static long long count(Store& s, const std::string& sql) {
    return s.read([&](Db& db) {
      long long n = 0;
      db << sql, soci::into(n);
      return n;
    });
  }
  // Saves a minimal tenant through the companies module inside the caller's transaction, with a
  // default time point, so foreign keys have a row to point at.
  static void insertTenant(Db& db, const std::string& id) {
    companies::Company company;
    company.id = id;
    company.identity.legalName = "Empresa " + id;
    companies::saveTenant(db, company, core::TimePoint{});
  }
};

// Step 1 creates notes and step 2 adds a nullable author column, so rows written between the two
// steps keep author NULL.
const MigrationSet kNotes{"notes",
                          {
                              sqlStep(1, "notas", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"}),
                              sqlStep(2, "autor", {"ALTER TABLE notes ADD COLUMN author TEXT"}),
                          }};

}  // namespace

TEST_F(StoreTest, OpensInWalModeWithForeignKeys) {
  Store s(options());
  EXPECT_TRUE(std::filesystem::exists(dir.file("nimbora.db")));
  s.read([](Db& db) {
    std::string mode;
    int fk = 0;
    db << "PRAGMA journal_mode", soci::into(mode);
    db << "PRAGMA foreign_keys", soci::into(fk);
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(fk, 1);
  });
  // A membership of a company that does not exist is refused.
  try {
    // Both inserts run in one write; the membership names tenant 't-x', which was never created,
    // so the second insert is refused and the profile insert is undone with it.
    s.write([](Db& db) {
      db << "INSERT INTO profiles (id, created_at) VALUES ('u-9', 'x')";
      db << "INSERT INTO memberships (tenant_id, user_id, role, created_at) VALUES ('t-x', 'u-9', 'admin', 'x')";
    });
    FAIL() << "foreign key not enforced";
  } catch (const soci::soci_error& e) {
    // 23503 is the standard SQLSTATE for a foreign key violation, which is the code toDbError
    // yields here.
    EXPECT_EQ(toDbError(e).code, "23503");
  }
  EXPECT_EQ(count(s, "SELECT count(*) FROM profiles"), 0);
  // movedAside is empty when the file opened without trouble.
  EXPECT_FALSE(s.movedAside());
}

TEST_F(StoreTest, MigrationsApplyOnceAndOnlyNewStepsLater) {
  {
    Store s(options());
    const MigrationSet first{"notes", {kNotes.steps[0]}};
    s.migrate(first);
    // The second run changes nothing: an applied step is recorded and skipped afterwards.
    s.migrate(first);
    EXPECT_EQ(s.schemaVersion("notes"), 1);
    s.write([](Db& db) { db << "INSERT INTO notes (body) VALUES ('olá')"; });
  }
  Store s(options());  // the store's own set runs again at open: harmless
  EXPECT_GT(s.schemaVersion("core"), 0);
  s.migrate(kNotes);  // step 1 is skipped (it would fail: the table exists), step 2 runs
  s.migrate(kNotes);
  EXPECT_EQ(s.schemaVersion("notes"), 2);
  // The note written at version 1 gets a NULL author from step 2's ALTER.
  EXPECT_EQ(count(s, "SELECT count(*) FROM notes WHERE author IS NULL"), 1);
  // Each applied step leaves one row for its area, so two steps give 2.
  EXPECT_EQ(count(s, "SELECT count(*) FROM schema_migrations WHERE area = 'notes'"), 2);

  // Steps must be numbered upwards.
  const MigrationSet unordered{"bad", {sqlStep(2, "b", {}), sqlStep(1, "a", {})}};
  EXPECT_THROW(s.migrate(unordered), std::logic_error);
  // A step that fails records nothing, and the next start tries again.
  const MigrationSet failing{"broken", {sqlStep(1, "x", {"CREATE TABLE broken (id TEXT)", "NOT SQL"})}};
  // The second statement fails; afterwards the table from the first is absent too, so a step's
  // statements apply together or not at all.
  EXPECT_THROW(s.migrate(failing), soci::soci_error);
  EXPECT_EQ(s.schemaVersion("broken"), 0);
  EXPECT_EQ(count(s, "SELECT count(*) FROM sqlite_master WHERE name = 'broken'"), 0);
}

TEST_F(StoreTest, ATransactionThatFailsMidwayLeavesNothingBehind) {
  Store s(options());
  // An application error thrown inside the write aborts it like a database error would: both the
  // tenant and the profile written before the throw are rolled back.
  EXPECT_THROW(s.write([](Db& db) {
    insertTenant(db, "t-1");
    db << "INSERT INTO profiles (id, full_name, created_at) VALUES ('u-1', 'Ana', 'x')";
    throw core::AppError("Sem stock suficiente.", "insufficient_stock");
  }),
               core::AppError);
  EXPECT_EQ(count(s, "SELECT count(*) FROM tenants"), 0);
  EXPECT_EQ(count(s, "SELECT count(*) FROM profiles"), 0);

  // A nested write joins the outer transaction: the outer failure undoes it too.
  EXPECT_THROW(s.write([&](Db& db) {
    insertTenant(db, "t-1");
    // Called on the same thread inside the outer write, this write runs in the outer transaction
    // instead of getting one of its own.
    s.write([](Db& inner) { insertTenant(inner, "t-2"); });
    // Reads inside the transaction see its own changes.
    EXPECT_EQ(s.read([](Db& r) {
      long long n = 0;
      r << "SELECT count(*) FROM tenants", soci::into(n);
      return n;
    }),
              2);
    insertTenant(db, "t-1");  // replaces, fine
    // This insert fails with a soci_error, which rolls back t-1 and the nested t-2 together.
    db << "INSERT INTO memberships (tenant_id, user_id, role, created_at) VALUES ('t-1', 'nobody', 'admin', 'x')";
  }),
               soci::soci_error);
  EXPECT_EQ(count(s, "SELECT count(*) FROM tenants"), 0);

  // The writer is usable afterwards.
  s.write([](Db& db) { insertTenant(db, "t-3"); });
  EXPECT_EQ(count(s, "SELECT count(*) FROM tenants"), 1);
}

TEST_F(StoreTest, ADamagedFileIsMovedAsideAndReplaced) {
  // Text where a database should be, and a database header over garbage pages.
  const std::string damaged[] = {"isto não é uma base de dados, " + std::string(5000, 'x'),
                                 std::string("SQLite format 3\0", 16) + std::string(8192, '\x5a')};
  for (const auto& garbage : damaged) {
    SCOPED_TRACE(garbage.substr(0, 16));
    // Each case starts from an empty directory so files moved aside by the previous case are not
    // counted.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    logs.clear();
    std::ofstream(dir.file("nimbora.db"), std::ios::binary) << garbage;
    // Only the text case gets a stray -wal file, to check that the journal is moved together with
    // the database.
    if (garbage[0] == 'i') std::ofstream(dir.file("nimbora.db-wal"), std::ios::binary) << "resto";

    Store s(options());
    ASSERT_TRUE(s.movedAside());
    const auto moved = *s.movedAside();
    EXPECT_EQ(moved.parent_path(), dir.path());
    std::ifstream in(moved, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), garbage);  // never deleted nor changed
    if (garbage[0] == 'i') {
      EXPECT_TRUE(std::filesystem::exists(moved.string() + "-wal"));
    }
    // Exactly one log line, and it names the path the damaged file was moved to.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(moved.string()), std::string::npos);

    // The new file is a working store.
    s.write([](Db& db) { insertTenant(db, "t-1"); });
    EXPECT_EQ(count(s, "SELECT count(*) FROM tenants"), 1);
    EXPECT_GT(s.schemaVersion("core"), 0);  // migrated to the latest
  }
}

TEST_F(StoreTest, ConcurrentWritersAndReadersNeverLoseAnUpdate) {
  Store s(options());
  s.migrate(kNotes);
  s.write([](Db& db) { db << "INSERT INTO notes (id, body) VALUES (1, '0')"; });
  // Three even threads each add 40, so the final value is 6 / 2 * 40 = 120 only if no increment is
  // lost.
  constexpr int kThreads = 6, kRounds = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < kRounds; ++i) {
          if (t % 2 == 0) {
            // Read-modify-write: only correct when writes are serialised.
            s.write([](Db& db) {
              std::string body;
              db << "SELECT body FROM notes WHERE id = 1", soci::into(body);
              const std::string next = std::to_string(std::stoi(body) + 1);
              db << "UPDATE notes SET body = :b WHERE id = 1", soci::use(next);
            });
          } else {
            // Odd threads only read while the writers run; an empty body is thrown as a failure.
            s.read([](Db& db) {
              std::string body;
              db << "SELECT body FROM notes WHERE id = 1", soci::into(body);
              if (body.empty()) throw std::runtime_error("empty");
            });
          }
        }
      } catch (const std::exception&) {
        // Catching here keeps an exception from leaving the thread, where it would terminate the
        // program; the count is checked after the joins.
        ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(count(s, "SELECT CAST(body AS INTEGER) FROM notes WHERE id = 1"), kThreads / 2 * kRounds);
}

namespace {

// SQLite commit hook: counts each commit, and returning 0 lets the commit proceed, since a nonzero
// result turns it into a rollback.
int countCommit(void* commits) {
  ++*static_cast<std::atomic<int>*>(commits);
  return 0;
}

// Runs `first` as a write that holds the writer until each of `others` has queued its own
// write behind it; returns what each write threw ("" when it returned).
std::vector<std::string> queuedBehind(Store& s, const std::function<void(Db&)>& first,
                                      const std::vector<std::function<void(Db&)>>& others) {
  // Slot 0 holds the holder's result and slot i + 1 that of others[i].
  std::vector<std::string> errors(others.size() + 1);
  std::atomic<std::size_t> started{0};
  std::atomic<bool> holding{false};
  auto run = [&](std::size_t i, const std::function<void(Db&)>& f) {
    try {
      s.write(f);
    } catch (const std::exception& e) {
      errors[i] = e.what();
    }
  };
  std::thread holder([&] {
    run(0, [&](Db& db) {
      first(db);
      // Tells the main thread the writer is taken, so the other writes only start behind it.
      holding = true;
      while (started < others.size()) std::this_thread::yield();
      // started counts threads that entered their lambda, not ones already waiting in write; the
      // pause gives them time to queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));  // from started to queued
    });
  });
  while (!holding) std::this_thread::yield();
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < others.size(); ++i) {
    threads.emplace_back([&, i] {
      ++started;
      run(i + 1, others[i]);
    });
  }
  holder.join();
  for (auto& t : threads) t.join();
  return errors;
}

}  // namespace

TEST_F(StoreTest, WritesQueuedTogetherShareOneCommitAndKeepTheirOwnFailures) {
  Store s(options());
  s.migrate(kNotes);
  std::atomic<int> commits{0};
  // Hooks the raw sqlite3 connection behind the session, so every commit it makes from now on is
  // counted.
  s.write([&](Db& db) {
    sqlite_api::sqlite3_commit_hook(static_cast<soci::sqlite3_session_backend*>(db.get_backend())->conn_, countCommit,
                                    &commits);
  });
  commits = 0;  // the write that set the hook
  auto note = [](int id) {
    return [id](Db& db) { db << "INSERT INTO notes (id, body) VALUES (:id, 'x')", soci::use(id); };
  };
  // The third writes its note, then fails: only its own note goes.
  auto errors = queuedBehind(s, note(1),
                             {note(2),
                              [](Db& db) {
                                db << "INSERT INTO notes (id, body) VALUES (3, 'x')";
                                throw core::AppError("Sem stock suficiente.", "insufficient_stock");
                              },
                              note(4), note(5)});
  // Only the third write reports the error; the others, committed in the same group, report
  // nothing.
  EXPECT_EQ(errors, (std::vector<std::string>{"", "", "Sem stock suficiente.", "", ""}));
  // Surviving ids concatenated in order give 1245: note 3 was undone while 1, 2, 4 and 5 were
  // kept.
  EXPECT_EQ(count(s, "SELECT group_concat(id, '') FROM (SELECT id FROM notes ORDER BY id)"), 1245);
  // One commit for all five writes shows they were grouped.
  EXPECT_EQ(commits.load(), 1);

  // A commit that fails (a deferred check) fails every write of its group, and keeps nothing.
  s.write([](Db& db) {
    // A deferred foreign key is checked only at commit, so the bad reply passes its own statement
    // and fails the whole group's commit.
    db << "CREATE TABLE replies (id INTEGER PRIMARY KEY, note INTEGER REFERENCES notes (id) DEFERRABLE INITIALLY "
          "DEFERRED)";
  });
  commits = 0;
  errors = queuedBehind(s, note(6), {[](Db& db) { db << "INSERT INTO replies (id, note) VALUES (1, 99)"; }, note(7)});
  // Every write, including notes 6 and 7 that did nothing wrong, reports the foreign key failure.
  for (const auto& e : errors) EXPECT_NE(e.find("FOREIGN KEY"), std::string::npos) << e;
  EXPECT_EQ(count(s, "SELECT count(*) FROM notes WHERE id > 5"), 0);
  EXPECT_EQ(count(s, "SELECT count(*) FROM replies"), 0);
  EXPECT_EQ(commits.load(), 0);

  // The writer goes on; alone, a write commits at once.
  s.write(note(8));
  EXPECT_EQ(count(s, "SELECT count(*) FROM notes WHERE id = 8"), 1);
  EXPECT_EQ(commits.load(), 1);
}

TEST_F(StoreTest, ConstraintFailuresMapToApplicationErrors) {
  Store s(options());
  s.write([](Db& db) { insertTenant(db, "t-1"); });
  auto failure = [&](const std::string& sql) -> core::AppError {
    try {
      s.write([&](Db& db) { db << sql; });
    } catch (const std::exception& e) {
      // mapDbError classifies the database error; the message given is used for a duplicate key.
      return core::mapDbError(toDbError(e), {"Já existe uma empresa com este identificador."});
    }
    return core::AppError("no failure", "none");
  };
  // Tenant 't-1' already exists, so this maps to duplicate with the supplied message.
  auto dup = failure("INSERT INTO tenants (id, created_at, updated_at) VALUES ('t-1', 'x', 'x')");
  EXPECT_EQ(dup.code(), "duplicate");
  EXPECT_EQ(dup.message(), "Já existe uma empresa com este identificador.");
  // A constraint on tenants rejects this currency, which maps to validation.
  EXPECT_EQ(failure("UPDATE tenants SET currency = 'GBP'").code(), "validation");
  // A missing table is no constraint failure, so it falls to the generic error code and message.
  auto other = failure("SELECT * FROM no_such_table");
  EXPECT_EQ(other.code(), "error");
  EXPECT_EQ(other.message(), "Não foi possível ler ou guardar os dados locais.");
}
