// Import jobs on threads of their own.
#include "client/import/jobs.hpp"

#include "client/core/app_error.hpp"
#include "client/core/random.hpp"

namespace nimbora::import {

namespace {

using namespace std::chrono_literals;

// Time since creation, the last find or the last phase change, after which a job that is not
// working may be dropped.
constexpr auto kStaleAfter = 1h;

// The phases in which the job's thread is still running its work; dropStale never removes such a
// job, and settle waits for it to leave them.
bool working(ImportJob::Phase p) { return p == ImportJob::Phase::reading || p == ImportJob::Phase::importing; }

}  // namespace

ImportJob::Phase ImportJob::phase() const {
  std::lock_guard lock(mutex_);
  return phase_;
}

ImportJobs::~ImportJobs() { shutdown(); }

// The jobs are taken out and `closed_` set under the registry lock, so read and import refuse new
// work; every job is asked to cancel first and only then joined, outside the lock, so they wind
// down together.
void ImportJobs::shutdown() {
  std::map<std::string, std::shared_ptr<ImportJob>> jobs;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    jobs.swap(jobs_);
  }
  for (auto& [id, job] : jobs) job->progress.cancel = true;
  for (auto& [id, job] : jobs)
    if (job->thread_.joinable()) job->thread_.join();
}

void ImportJobs::dropStale() {
  const auto now = std::chrono::steady_clock::now();
  // Called with `mutex_` held, from read; a stale job's thread is past its work, so the join only
  // waits for the thread to exit.
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    auto& job = *it->second;
    std::unique_lock lock(job.mutex_);
    if (!working(job.phase_) && now - job.touched_ > kStaleAfter) {
      lock.unlock();
      if (job.thread_.joinable()) job.thread_.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

void ImportJobs::start(const std::shared_ptr<ImportJob>& job, ImportJob::Phase working,
                       std::function<void(ImportJob&)> work) {
  // The thread of the previous phase has finished its work; it is joined before the next starts.
  if (job->thread_.joinable()) job->thread_.join();
  // The lambda holds its own shared_ptr, so the job stays alive after forget or dropStale removes
  // it from the registry, until the thread ends.
  job->thread_ = std::thread([job, working, work = std::move(work)] {
    std::string failure;
    try {
      work(*job);
    } catch (const core::AppError& e) {
      failure = e.message();
    } catch (const std::exception&) {
      failure = working == ImportJob::Phase::reading ? "Não foi possível ler o ficheiro." : "A importação falhou.";
    }
    // Results and the new phase are published together under the job's lock, which is what lets
    // readers use the results once they see a phase that is not working.
    std::lock_guard lock(job->mutex_);
    if (working == ImportJob::Phase::reading) {
      job->failure = failure;
      job->phase_ = failure.empty() ? ImportJob::Phase::ready : ImportJob::Phase::failed;
    } else {
      // An import always ends in done; an exception's message is kept only when the importer has
      // not already recorded why it stopped.
      if (!failure.empty() && !job->result.stopped) job->result.stopped = failure;
      job->phase_ = ImportJob::Phase::done;
    }
    job->touched_ = std::chrono::steady_clock::now();
    // Wakes any settle waiting on this job.
    job->changed_.notify_all();
  });
}

std::shared_ptr<ImportJob> ImportJobs::read(const std::string& owner, Kind kind, std::string fileName,
                                            std::function<void(ImportJob&)> read) {
  // The job is filled in before the registry lock is taken; its phase starts as reading by
  // default.
  auto job = std::make_shared<ImportJob>();
  job->id = core::randomHex(12);
  job->owner = owner;
  job->kind = kind;
  job->fileName = std::move(fileName);
  job->touched_ = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (closed_) throw core::AppError("A aplicação está a terminar.", core::codes::error);
  // Stale jobs are swept only here, when a new job is registered.
  dropStale();
  jobs_[job->id] = job;
  start(job, ImportJob::Phase::reading, std::move(read));
  return job;
}

bool ImportJobs::import(const std::shared_ptr<ImportJob>& job, std::function<void(ImportJob&)> run) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  {
    std::lock_guard jobLock(job->mutex_);
    // Setting importing under the job's lock makes a second call for the same job return false.
    if (job->phase_ != ImportJob::Phase::ready) return false;
    job->phase_ = ImportJob::Phase::importing;
    job->touched_ = std::chrono::steady_clock::now();
  }
  start(job, ImportJob::Phase::importing, std::move(run));
  return true;
}

std::shared_ptr<ImportJob> ImportJobs::find(const std::string& id, const std::string& owner) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(id);
  // A job of another owner is treated the same as an unknown id.
  if (it == jobs_.end() || it->second->owner != owner) return nullptr;
  std::lock_guard jobLock(it->second->mutex_);
  // Each lookup counts as activity, so a dialog that keeps polling keeps its job from going stale.
  it->second->touched_ = std::chrono::steady_clock::now();
  return it->second;
}

void ImportJobs::forget(const std::string& id, const std::string& owner) {
  std::shared_ptr<ImportJob> job;
  {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second->owner != owner) return;
    job = it->second;
    // Removed from the registry first, so the cancel and the join below happen without holding
    // `mutex_`.
    jobs_.erase(it);
  }
  // A running import stops after its current batch; the thread is left to finish and joined here.
  job->progress.cancel = true;
  if (job->thread_.joinable()) job->thread_.join();
}

void ImportJobs::settle(const std::shared_ptr<ImportJob>& job, std::chrono::milliseconds limit) {
  std::unique_lock lock(job->mutex_);
  // The predicate guards against spurious wakeups; after a timeout the job may still be working.
  job->changed_.wait_for(lock, limit, [&] { return !working(job->phase_); });
}

// `profile_` is declared before `ctx_`, so it is built first and the context is handed an already
// constructed storage.
JobContext::JobContext(const JobOrigin& origin) : ctx_(*origin.clock, profile_, *origin.services, *origin.settings) {
  ctx_.setSession(origin.session);
}

std::optional<std::string> JobContext::Memory::get(std::string_view key) const {
  // The transparent std::less<> lets string_view keys be looked up without building a std::string.
  auto it = values_.find(key);
  return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
}
void JobContext::Memory::set(std::string_view key, std::string_view value) { values_[std::string(key)] = value; }
void JobContext::Memory::remove(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}
std::vector<std::string> JobContext::Memory::keys(std::string_view prefix) const {
  std::vector<std::string> out;
  // An empty prefix matches every key; keys come back in sorted order.
  for (const auto& [k, v] : values_)
    if (k.starts_with(prefix)) out.push_back(k);
  return out;
}

}  // namespace nimbora::import
