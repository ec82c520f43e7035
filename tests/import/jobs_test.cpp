// Import jobs on their own threads: reading, then importing, seen only by their owner; a
// failure's message; a cancel that the running import honours; shutting down waits for them.
#include <gtest/gtest.h>

#include <chrono>

#include "client/core/app_error.hpp"
#include "client/import/jobs.hpp"

using namespace nimbora;
using namespace nimbora::import;
using namespace std::chrono_literals;

TEST(ImportJobs, ReadThenImportSeenOnlyByTheOwner) {
  ImportJobs jobs;
  // The first argument is the owner key. find and forget need it together with the id, so another
  // owner's key finds nothing.
  auto job = jobs.read("perfil-a|t-kianda", Kind::customers, "clientes.xlsx", [](ImportJob& j) {
    j.rowsRead = 3;
    j.customers.rows.resize(3);
  });
  // settle waits, here at most five seconds, for the job's background step. After reading, the job
  // is ready and validRows counts the three rows the reader left.
  jobs.settle(job, 5s);
  EXPECT_EQ(job->phase(), ImportJob::Phase::ready);
  EXPECT_EQ(job->validRows(), 3u);
  EXPECT_EQ(jobs.find(job->id, "perfil-b|t-kianda"), nullptr);
  EXPECT_EQ(jobs.find(job->id, "perfil-a|t-kianda"), job);

  ASSERT_TRUE(jobs.import(job, [](ImportJob& j) { j.result.created = j.validRows(); }));
  // A second import of the same job is refused and its callback never runs.
  EXPECT_FALSE(jobs.import(job, [](ImportJob&) { FAIL() << "importou duas vezes"; }));
  jobs.settle(job, 5s);
  EXPECT_EQ(job->phase(), ImportJob::Phase::done);
  EXPECT_EQ(job->result.created, 3u);

  jobs.forget(job->id, "perfil-a|t-kianda");
  EXPECT_EQ(jobs.find(job->id, "perfil-a|t-kianda"), nullptr);
}

TEST(ImportJobs, AReadingFailureKeepsItsMessageAndCannotBeImported) {
  ImportJobs jobs;
  auto failed = jobs.read("p|t", Kind::products, "antigo.xls",
                          [](ImportJob&) { throw core::AppError("Use um ficheiro Excel (.xlsx) ou CSV.", core::codes::validation); });
  // An AppError keeps its own message, while any other exception becomes a generic cannot-read
  // message. A failed job cannot be imported.
  auto broken = jobs.read("p|t", Kind::products, "x.csv", [](ImportJob&) { throw std::runtime_error("bad_alloc"); });
  jobs.settle(failed, 5s);
  jobs.settle(broken, 5s);
  EXPECT_EQ(failed->phase(), ImportJob::Phase::failed);
  EXPECT_EQ(failed->failure, "Use um ficheiro Excel (.xlsx) ou CSV.");
  EXPECT_EQ(broken->failure, "Não foi possível ler o ficheiro.");
  EXPECT_FALSE(jobs.import(failed, [](ImportJob&) {}));
}

TEST(ImportJobs, ShuttingDownCancelsARunningImportAndWaitsForIt) {
  ImportJobs jobs;
  auto job = jobs.read("p|t", Kind::customers, "c.csv", [](ImportJob&) {});
  jobs.settle(job, 5s);
  std::atomic<bool> started{false};
  ASSERT_TRUE(jobs.import(job, [&](ImportJob& j) {
    started = true;
    while (!j.progress.cancel) std::this_thread::sleep_for(1ms);
    j.result.cancelled = true;
  }));
  while (!started) std::this_thread::sleep_for(1ms);
  jobs.settle(job, 20ms);
  EXPECT_EQ(job->phase(), ImportJob::Phase::importing);
  // The import loop exits only on cancel, so shutdown must set that flag and wait for the thread
  // before returning. Reads after it throw.
  jobs.shutdown();
  EXPECT_EQ(job->phase(), ImportJob::Phase::done);
  EXPECT_TRUE(job->result.cancelled);
  EXPECT_THROW(jobs.read("p|t", Kind::customers, "c.csv", [](ImportJob&) {}), core::AppError);
}
