// The documents service on a company that already holds 100 000 documents: issuing FRs of five
// lines through the local service (rules, numbering, persistence, one transaction each) next to
// its peer, the same rows written as plain prepared SQLite statements in the same run; eight
// tills issuing at once, with group commit and without; and the reads of the document hub (a
// page of 25 rows with its exact count, the invoiced sum). bench/issue_vs_raw.sh prints the
// issue rate beside the raw one. NIMBORA_TRACE_SQL=1 lists the statements of one issue.
#include <benchmark/benchmark.h>
#include <soci/sqlite3/soci-sqlite3.h>  // sqlite3.h, inside namespace sqlite_api

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using namespace nimbora::documents;
using namespace std::chrono_literals;
using namespace sqlite_api;

// Documents written into the store before any timed issue.
constexpr int kExisting = 100000;
const char* kTenant = "t-kianda";
// 2026-12-31 10:00 UTC: a year of documents lies behind it.
const core::TimePoint kNow{1'798'711'200'000ms};

// Returns the same customer for any id, so saving never fails on an unknown customer.
class Customers : public CustomerLookup {
 public:
  std::optional<DocumentCustomer> findCustomer(store::Db&, const std::string&, const std::string& id) const override {
    return DocumentCustomer{id, "Bela Vista Comércio, Lda.", "5417000001"};
  }
};

DocumentLine lineOf(int i) {
  DocumentLine l;
  l.id = "l" + std::to_string(i);
  l.itemId = "t-kianda-i" + std::to_string(i + 1);
  l.code = "P00" + std::to_string(i + 1);
  l.kind = i % 2 ? LineKind::service : LineKind::product;
  l.description = "Produto de demonstração " + std::to_string(i + 1);
  l.quantity = 1 + i;
  l.unitPrice = 1250.5 * (i + 1);
  l.discountPct = i == 2 ? 5 : 0;
  l.taxRate = i == 4 ? 0 : 14;
  if (i == 4) l.exemptionCode = "M10";
  return l;
}

// Every sync SQLite asks of a file (an fsync or fdatasync): a VFS that passes each call to the
// system's own and counts xSync, made the default before the store opens.
namespace syncs {

// Incremented by xSync on every file. It is atomic because the concurrent issuers sync from
// several threads.
std::atomic<long long> count{0};
sqlite3_vfs* os = nullptr;
// A copy of the system VFS with only its name, xOpen and file size changed.
sqlite3_vfs counting;

// SQLite gives each open file szOsFile bytes; install() sets that to sizeof(File) plus the
// system's size, so the system's file sits right after this struct in the same block.
struct File {
  sqlite3_file base;
  sqlite3_file* real;  // the system's file, allocated right after this one
};
// Recovers the system's file from the wrapper that SQLite hands to the methods.
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
// The only method that does anything besides forwarding.
int xSync(sqlite3_file* f, int flags) {
  ++count;
  return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return real(f)->pMethods->xFetch(real(f), o, n, out); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

// A version 3 table, so the WAL shared-memory and memory-map calls are forwarded too. Entries must
// follow the field order of sqlite3_io_methods.
const sqlite3_io_methods methods = {3,         xClose,      xRead,        xWrite,       xTruncate,
                                    xSync,     xFileSize,   xLock,        xUnlock,      xCheckReservedLock,
                                    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                    xShmBarrier, xShmUnmap,  xFetch,       xUnfetch};

// Opens the system's file in the space after the wrapper and gives the wrapper the counting
// methods.
int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = os->xOpen(os, name, file->real, flags, outFlags);
  // If the system's open left no methods, the wrapper gets none either, so SQLite won't call
  // xClose on a file that was never opened.
  file->base.pMethods = file->real->pMethods ? &methods : nullptr;
  return rc;
}

// Must run before any store connection opens, because a connection takes the default VFS when it
// opens. world() calls it before building World.
void install() {
  os = sqlite3_vfs_find(nullptr);
  // Version 3 is required because the methods table forwards the shared-memory and fetch calls.
  if (os->iVersion < 3 || os->szOsFile <= 0) throw std::runtime_error("VFS inesperado");
  // Copying keeps all of the system's other VFS functions (access, delete, time and so on).
  counting = *os;
  counting.zName = "contagem-de-syncs";
  counting.szOsFile = static_cast<int>(sizeof(File)) + os->szOsFile;
  counting.xOpen = xOpen;
  // The 1 makes this the default VFS for every later open.
  sqlite3_vfs_register(&counting, 1);
}

}  // namespace syncs

// One store with the demo companies and 100 000 documents of the first, built once.
struct World : test::World {
  core::Context* ctx = nullptr;

  // The lookup is added before fill() and before any issue that needs it.
  World() : test::World({.now = kNow, .areas = {test::Area::documents}}) {
    add<CustomerLookup>(std::make_shared<Customers>());
    fill();
    ctx = &as("admin", kTenant);
  }

  // A year of FT, FR, PP and NC documents, numbered per type in date order, as the generator
  // leaves a company.
  void fill() {
    // An eight-slot cycle: three FT, two FR, one PP, one NC and one GR.
    const DocumentType kinds[] = {DocumentType::FT, DocumentType::FR, DocumentType::FT, DocumentType::PP,
                                  DocumentType::FR, DocumentType::NC, DocumentType::FT, DocumentType::GR};
    std::map<DocumentType, long long> numbers;
    store().write([&](store::Db& db) {
      for (int i = 0; i < kExisting; ++i) {
        Document d;
        d.id = "doc-" + std::to_string(i);
        d.type = kinds[i % 8];
        // i * 364 stays below 2^31 (99 999 × 364 = 36 399 636). For example, i = 50 000 lands on
        // day 182.
        const int day = i * 364 / kExisting;  // 2026-01-01 … 2026-12-30
        const auto date = core::utcDate(core::TimePoint(std::chrono::days(core::daysFromCivil(2026, 1, 1) + day)));
        d.year = 2026;
        // Types in agtDocumentTypes get a series such as FR2601S1N; the others use the bare type
        // code.
        d.series = agtDocumentTypes.contains(d.type) ? std::string(codeOf(d.type)) + "2601S1N" : std::string(codeOf(d.type));
        // Each type has its own counter, increased in loop order, which is also date order.
        d.number = ++numbers[d.type];
        d.fullNumber = formatFullNumber(d.type, d.series, 2026, d.number);
        // Paid-on-issue types are paid. Otherwise every thirteenth document is void and the rest
        // are pending.
        d.status = paidOnIssueTypes.contains(d.type) ? DocumentStatus::paid
                   : i % 13 == 0                     ? DocumentStatus::void_
                                                     : DocumentStatus::pending;
        d.agtStatus = internalTypes.contains(d.type) ? AgtStatus::not_applicable : AgtStatus::communicated;
        d.customerId = "t-kianda-c" + std::to_string(1 + i % 15);
        d.customerName = "Cliente de demonstração " + std::to_string(1 + i % 15);
        d.customerNif = "54170000" + std::to_string(10 + i % 15);
        d.issueDate = date;
        d.dueDate = date;
        // One to four lines, cycling on i.
        for (int l = 0; l < 1 + i % 4; ++l) d.lines.push_back(lineOf(l));
        const auto totals = computeTotals(d.lines, 0, 0);
        d.total = totals.total;
        d.net = totals.net;
        d.tax = totals.tax;
        if (d.status == DocumentStatus::paid) d.paid = d.total;
        d.hash = documentHash(documentHashText(d.fullNumber, d.issueDate, d.total));
        d.createdBy = "u-1";
        d.createdAt = date + "T10:00:00.000Z";
        d.issuedAt = d.createdAt;
        insertDocument(db, kTenant, d);
      }
      // Gathers statistics once the rows exist, so the planner chooses indexes as it would for a
      // company with data.
      db << "ANALYZE";
    });
  }
};

// The lambda runs once: it installs the counting VFS and only then builds World, so every store
// connection goes through it.
World& world() {
  static World& w = [] () -> World& {
    syncs::install();
    static World built;
    return built;
  }();
  return w;
}

// Statements run on a connection, counted by SQLite as each starts (trigger programs left out).
std::atomic<long long> statementsRun{0};

// The fourth argument is the statement text. Text starting with "--" marks a trigger program and
// is not counted. Returning 0 is required for trace callbacks.
int countStatement(unsigned, void*, void*, void* sql) {
  const char* text = static_cast<const char*>(sql);
  if (!(text[0] == '-' && text[1] == '-')) ++statementsRun;
  return 0;
}

// Reads the raw sqlite3 handle from the soci session backend so trace and commit hooks can be
// attached to it.
sqlite3* handleOf(store::Db& db) { return static_cast<soci::sqlite3_session_backend*>(db.get_backend())->conn_; }

// Statements of one issue, with their text on standard error when NIMBORA_TRACE_SQL is set.
int traceStatement(unsigned, void*, void*, void* sql) {
  const char* text = static_cast<const char*>(sql);
  if (text[0] == '-' && text[1] == '-') return 0;
  ++statementsRun;
  std::fprintf(stderr, "  sql: %.160s\n", text);
  return 0;
}

// An FR for customer t-kianda-c3, dated kNow's day, paid in cash, with the five lines from lineOf.
DocumentInput frInput() {
  DocumentInput in;
  in.type = DocumentType::FR;
  in.customerId = "t-kianda-c3";
  in.issueDate = "2026-12-31";
  in.dueDate = "2026-12-31";
  in.paymentMethod = "Numerário";
  for (int i = 0; i < 5; ++i) in.lines.push_back(lineOf(i));
  return in;
}

// Every issue carries its request's key, as the editor sends it.
std::string nextKey() {
  // Atomic because the concurrent issuers call it from several threads; each call returns a key no
  // other call has returned.
  static std::atomic<long long> n{0};
  return "bench-key-" + std::to_string(++n);
}

// Statements the writer connection runs for one issue.
long long statementsOfOneIssue(World& w, DocumentService& docs, DocumentInput in) {
  // The writer connection's handle, taken inside write() so the trace is set on the connection
  // that save() writes with.
  sqlite3* writer = w.store().write([](store::Db& db) { return handleOf(db); });
  const bool show = std::getenv("NIMBORA_TRACE_SQL") != nullptr;
  in.issueKey = nextKey();
  statementsRun = 0;
  // statementsRun is reset just before, and tracing is switched off right after the one save, so
  // the count covers only that issue.
  sqlite3_trace_v2(writer, SQLITE_TRACE_STMT, show ? traceStatement : countStatement, nullptr);
  docs.save(*w.ctx, in, true);
  sqlite3_trace_v2(writer, 0, nullptr, nullptr);
  return statementsRun.load();
}

// Left at 0 until BM_RawIssueInserts has run; while it is 0, the percentage counter is not
// reported.
double rawRate = 0;  // the peer's documents per second, measured just before

// Iterations divided by wall-clock seconds since start, for counters that compare two benchmarks'
// rates directly.
double perSecond(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return static_cast<double>(state.iterations()) / spent.count();
}

void BM_IssueInvoiceReceipt(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  DocumentInput in = frInput();
  // Counted once before timing. This issue also adds one document outside the timed loop.
  const long long statements = statementsOfOneIssue(w, docs, in);
  // Taken after the traced issue, so syncs_por_doc covers only the timed loop.
  const long long syncsBefore = syncs::count.load();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    in.issueKey = nextKey();
    auto doc = docs.save(*w.ctx, in, true);
    benchmark::DoNotOptimize(doc);
  }
  const double rate = perSecond(state, start);
  state.SetItemsProcessed(state.iterations());
  state.counters["instrucoes"] = static_cast<double>(statements);
  state.counters["syncs_por_doc"] =
      static_cast<double>(syncs::count.load() - syncsBefore) / static_cast<double>(state.iterations());
  // For example, a raw rate of 2000 per second and an issue rate of 1500 give 75.
  if (rawRate > 0) state.counters["pct_do_sqlite"] = 100.0 * rate / rawRate;
}

// The peer: what one FR issue must write, on a connection of its own with the store's settings
// (WAL, synchronous FULL, foreign keys), as plain prepared statements, one transaction per
// document: the document row (every column, as the service wrote it, with all the table's
// indexes), its tally and its series' next number. No reads, no rules.
class RawPeer {
 public:
  explicit RawPeer(World& w) {
    if (sqlite3_open_v2(w.store().file().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail();
    run("PRAGMA busy_timeout = 10000");
    run("PRAGMA foreign_keys = ON");
    run("PRAGMA synchronous = FULL");
    run("PRAGMA journal_mode = WAL");
    // The row an issue wrote, copied column by column; its own series, inactive so that issues
    // never pick it, so numbers never meet.
    DocumentInput in = frInput();
    in.issueKey = nextKey();
    // One real FR issued through the service; its row becomes the template for every peer insert.
    const Document model = w.services().get<DocumentService>().save(*w.ctx, in, true);
    // An inactive series with its own code, so the service never picks it and the peer's numbers
    // never meet the service's.
    run("INSERT INTO document_series (tenant_id, id, type, code, year, next_number, active, source, created_at)"
        " VALUES ('t-kianda', 'raw-peer', 'FR', 'FR2612S9N', 2026, 1, 0, 'agt', '2026-12-31T00:00:00.000Z')");
    sqlite3_stmt* read = prepare("SELECT * FROM documents WHERE id = ?");
    sqlite3_bind_text(read, 1, model.id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(read) != SQLITE_ROW) fail();
    std::string names, marks;
    for (int c = 0; c < sqlite3_column_count(read); ++c) {
      const std::string name = sqlite3_column_name(read, c);
      names += (c ? ", " : "") + name;
      marks += c ? ", ?" : "?";
      columns_.push_back(name);
      // Values are duplicated because column values are only valid until the statement is
      // finalised; the destructor frees them.
      values_.push_back(sqlite3_value_dup(sqlite3_column_value(read, c)));
    }
    sqlite3_finalize(read);
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    // Lists every column of the template row in read order, so column index c matches bind
    // position c + 1.
    insert_ = prepare("INSERT INTO documents (" + names + ") VALUES (" + marks + ")");
    // An upsert: the first issue creates the FR/paid tally, and each later one adds 1 and the
    // cents.
    tally_ = prepare(
        "INSERT INTO document_tallies (tenant_id, type, status, n, total_cents) VALUES ('t-kianda', 'FR', 'paid', 1, ?)"
        " ON CONFLICT (tenant_id, type, status) DO UPDATE SET n = document_tallies.n + excluded.n,"
        " total_cents = document_tallies.total_cents + excluded.total_cents");
    // Moves next_number forward only when the new value is larger.
    series_ = prepare("UPDATE document_series SET next_number = ? WHERE tenant_id = 't-kianda' AND id = 'raw-peer'"
                      " AND next_number < ?");
    // Adding 0.5 before truncating rounds a positive total to the nearest cent: 1234.5 gives
    // 123450.5 and then 123450.
    cents_ = static_cast<long long>(model.total * 100 + 0.5);
  }
  ~RawPeer() {
    for (auto* v : values_) sqlite3_value_free(v);
    for (auto* st : {begin_, commit_, insert_, tally_, series_}) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  // Writes one document in its own transaction: the row, the tally and the series number.
  void issueOne() {
    const long long number = ++number_;
    const std::string n = std::to_string(number);
    // For example, number 7 gives id raw-7, full number FR FR2612S9N/7 and key raw-key-7.
    const std::string id = "raw-" + n, full = "FR FR2612S9N/" + n, key = "raw-key-" + n;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const std::string& name = columns_[c];
      const int at = static_cast<int>(c) + 1;
      if (name == "id") {
        // SQLITE_STATIC holds because these strings outlive the step below in this call, and the
        // next call rebinds these columns before stepping again.
        sqlite3_bind_text(insert_, at, id.c_str(), -1, SQLITE_STATIC);
      } else if (name == "series_code") {
        sqlite3_bind_text(insert_, at, "FR2612S9N", -1, SQLITE_STATIC);
      } else if (name == "number") {
        sqlite3_bind_int64(insert_, at, number);
      } else if (name == "full_number") {
        sqlite3_bind_text(insert_, at, full.c_str(), -1, SQLITE_STATIC);
      } else if (name == "issue_key") {
        sqlite3_bind_text(insert_, at, key.c_str(), -1, SQLITE_STATIC);
      } else {
        // Every other column repeats the template row's value.
        sqlite3_bind_value(insert_, at, values_[c]);
      }
    }
    // BEGIN IMMEDIATE takes the write lock at the start of the transaction rather than at the
    // first write.
    step(begin_);
    step(insert_);
    sqlite3_bind_int64(tally_, 1, cents_);
    step(tally_);
    // The next number is number + 1, bound both as the new value and as the guard in the WHERE
    // clause.
    sqlite3_bind_int64(series_, 1, number + 1);
    sqlite3_bind_int64(series_, 2, number + 1);
    step(series_);
    step(commit_);
  }

 private:
  // Throws with the connection's latest error message.
  [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }
  void run(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    // Flagged persistent because each statement is reused for every issue.
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) fail();
    return st;
  }
  // The statement is reset before the result is checked, so it stays reusable even after a failure
  // throws.
  void step(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) fail();
  }

  sqlite3* db_ = nullptr;
  std::vector<std::string> columns_;
  std::vector<sqlite3_value*> values_;
  sqlite3_stmt *begin_ = nullptr, *commit_ = nullptr, *insert_ = nullptr, *tally_ = nullptr, *series_ = nullptr;
  long long number_ = 0, cents_ = 0;
};

// Static, so the connection, the template issue and the series are created once for all
// repetitions.
void BM_RawIssueInserts(benchmark::State& state) {
  static RawPeer peer(world());
  const auto start = std::chrono::steady_clock::now();
  const long long syncsBefore = syncs::count.load();
  for (auto _ : state) peer.issueOne();
  // Left for BM_IssueInvoiceReceipt, which is registered after this benchmark.
  rawRate = perSecond(state, start);
  state.counters["syncs_por_doc"] =
      static_cast<double>(syncs::count.load() - syncsBefore) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

// Returning 0 lets the commit go ahead; a nonzero return would turn it into a rollback.
int countCommit(void* commits) {
  ++*static_cast<std::atomic<long long>*>(commits);
  return 0;
}

// Eight tills issuing FRs at once into the same series, with the store's group commit and
// without it: documents per second, and commits and syncs per document.
void BM_ConcurrentIssuers(benchmark::State& state) {
  // Eight threads with 25 issues each make 200 documents per iteration.
  constexpr int kIssuers = 8, kEach = 25;
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  // Static, so the eight contexts are opened once and reused by both argument runs.
  static std::vector<core::Context*> tills = [&] {
    std::vector<core::Context*> out;
    for (int t = 0; t < kIssuers; ++t) out.push_back(&w.as("admin", kTenant));
    return out;
  }();
  const bool grouped = state.range(0) != 0;
  state.SetLabel(grouped ? "com commit em grupo" : "sem commit em grupo");
  // The argument picks group commit on (1) or off (0); it is switched back on after the loop.
  w.store().setGroupCommit(grouped);
  static std::atomic<long long> commits{0};
  sqlite3* writer = w.store().write([](store::Db& db) { return handleOf(db); });
  // Counts commits on the writer connection only; commits is reset right after the hook is set.
  sqlite3_commit_hook(writer, countCommit, &commits);
  commits = 0;
  const long long syncsBefore = syncs::count.load();
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kIssuers; ++t) {
      threads.emplace_back([&, t] {
        DocumentInput in = frInput();
        for (int i = 0; i < kEach; ++i) {
          in.issueKey = nextKey();
          try {
            benchmark::DoNotOptimize(docs.save(*tills[t], in, true));
          } catch (const std::exception&) {
            failed = true;
          }
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  sqlite3_commit_hook(writer, nullptr, nullptr);
  w.store().setGroupCommit(true);
  if (failed) state.SkipWithError("uma emissão falhou");
  // Iterations × 8 × 25, counting failed saves as well.
  const double documents = static_cast<double>(state.iterations()) * kIssuers * kEach;
  state.SetItemsProcessed(static_cast<std::int64_t>(documents));
  state.counters["commits_por_doc"] = static_cast<double>(commits.load()) / documents;
  state.counters["syncs_por_doc"] = static_cast<double>(syncs::count.load() - syncsBefore) / documents;
}
// Real time, because the saves run on other threads whose CPU time the main thread's clock would
// not include.
BENCHMARK(BM_ConcurrentIssuers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// The peer first, so that the issue can be reported as a share of it.
BENCHMARK(BM_RawIssueInserts)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();
// Registered after the peer so rawRate is already set when its counters are reported.
BENCHMARK(BM_IssueInvoiceReceipt)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();

// One benchmark with six reads of the hub, chosen by the argument and named by the label.
void BM_Page(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  DocumentFilter filter;
  DocumentPaging paging;
  paging.pageSize = 25;
  switch (state.range(0)) {
    case 0: state.SetLabel("primeira página, por data"); break;
    case 1:
      state.SetLabel("página 2000, por data");
      paging.page = 2000;
      break;
    case 2:
      state.SetLabel("por total, descendente");
      paging.sort = DocumentSort{"total", true};
      break;
    case 3:
      state.SetLabel("FT por pagar ou vencidas");
      filter.types = {DocumentType::FT};
      filter.statuses = {DocumentStatus::pending, DocumentStatus::overdue};
      break;
    case 4:
      // A single customer over April to June.
      state.SetLabel("um cliente, um trimestre");
      filter.customerId = "t-kianda-c7";
      filter.from = "2026-04-01";
      filter.to = "2026-06-30";
      break;
    case 5:
      state.SetLabel("pesquisa de texto");
      filter.query = "cliente de demonstração 12";
      break;
  }
  std::size_t total = 0;
  for (auto _ : state) {
    auto page = docs.page(*w.ctx, filter, paging);
    total = page.total;
    benchmark::DoNotOptimize(page);
  }
  // Reports page.total, the number of matching documents, not the rows on the page.
  state.counters["linhas"] = static_cast<double>(total);
}
BENCHMARK(BM_Page)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Argument 0 sums the whole year; 1 sums December only.
void BM_InvoicedSum(benchmark::State& state) {
  auto& w = world();
  auto& docs = w.services().get<DocumentService>();
  DocumentFilter filter;
  if (state.range(0)) {
    filter.from = "2026-12-01";
    filter.to = "2026-12-31";
  }
  state.SetLabel(state.range(0) ? "um mês" : "o ano todo");
  for (auto _ : state) benchmark::DoNotOptimize(docs.invoicedSum(*w.ctx, filter));
}
BENCHMARK(BM_InvoicedSum)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
