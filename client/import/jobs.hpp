#pragma once
// Imports that run beside the requests: a file is read and checked, then imported, on a thread
// of its own, while the dialog asks now and then how far it got (rows read, rows imported) and
// may ask it to stop. A job belongs to the browser profile and company that started it; jobs
// nobody asked about for an hour are dropped.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/context.hpp"
#include "client/core/session.hpp"
#include "client/import/importer.hpp"
#include "client/import/rules.hpp"

namespace nimbora::import {

struct ImportJob {
  enum class Phase { reading, ready, failed, importing, done };

  std::string id;
  std::string owner;  // profile and company
  Kind kind = Kind::customers;
  std::string fileName;

  std::atomic<std::size_t> rowsRead{0};
  ImportProgress progress;

  // Written by the job's thread before it leaves `reading` or `importing`, read after.
  std::string failure;  // failed: the reading's message
  Parsed<CustomerRow> customers;
  Parsed<ProductRow> products;
  ImportResult result;

  Phase phase() const;
  std::size_t validRows() const { return kind == Kind::customers ? customers.rows.size() : products.rows.size(); }

 private:
  friend class ImportJobs;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::reading;
  std::chrono::steady_clock::time_point touched_;
  std::thread thread_;
};

class ImportJobs {
 public:
  ImportJobs() = default;
  ~ImportJobs();
  ImportJobs(const ImportJobs&) = delete;
  ImportJobs& operator=(const ImportJobs&) = delete;

  // A new job in phase `reading`; `read` runs on the job's thread and fills the parse result
  // (an AppError's message makes the job `failed`).
  std::shared_ptr<ImportJob> read(const std::string& owner, Kind kind, std::string fileName,
                                  std::function<void(ImportJob&)> read);
  // Moves a `ready` job to `importing` and runs `run` (which fills the result); false when the
  // job is not ready.
  bool import(const std::shared_ptr<ImportJob>& job, std::function<void(ImportJob&)> run);
  // The job of this owner, or null.
  std::shared_ptr<ImportJob> find(const std::string& id, const std::string& owner);
  void forget(const std::string& id, const std::string& owner);
  // Waits at most `limit` for the job to leave `reading` or `importing`.
  void settle(const std::shared_ptr<ImportJob>& job, std::chrono::milliseconds limit);
  // Asks every job to stop and waits for their threads. Later calls start nothing.
  void shutdown();

 private:
  void start(const std::shared_ptr<ImportJob>& job, ImportJob::Phase working, std::function<void(ImportJob&)> work);
  void dropStale();

  std::mutex mutex_;
  bool closed_ = false;
  std::map<std::string, std::shared_ptr<ImportJob>> jobs_;
};

// What a job's thread needs of the request that started it: the App's clock, services and
// settings (which outlive the jobs) and a copy of the session.
struct JobOrigin {
  explicit JobOrigin(const core::Context& from)
      : clock(&from.clock()), services(&from.services()), settings(&from.settings()), session(from.session()) {}
  const core::Clock* clock;
  const core::Services* services;
  const core::Deployment* settings;
  std::optional<core::Session> session;
};

// A core context of its own for a job's thread.
class JobContext {
 public:
  explicit JobContext(const JobOrigin& origin);
  core::Context& ctx() { return ctx_; }

 private:
  class Memory final : public core::ProfileStorage {
   public:
    std::optional<std::string> get(std::string_view key) const override;
    void set(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys(std::string_view prefix = {}) const override;

   private:
    std::map<std::string, std::string, std::less<>> values_;
  };
  Memory profile_;
  core::Context ctx_;
};

}  // namespace nimbora::import
