/*
 * Keeps the SAF-T files being produced, each built on its own thread that writes the file, checks
 * it against the schema and sets its phase. The registry holds files by id and their ids in start
 * order under one mutex, and each file guards its phase and last-touched time with its own mutex;
 * wherever both are held, the registry's is taken first. Lookups refresh the touched time; start
 * prunes settled files left untouched for over an hour, and shutdown stops new starts, joins every
 * thread and deletes the files.
 */
#include "client/saft/jobs.hpp"

#include <fstream>

#include "client/core/app_error.hpp"
#include "client/core/random.hpp"


namespace nimbora::saft {

namespace {

using namespace std::chrono_literals;
// Settled files untouched for longer than this are dropped at the next start.
constexpr auto kStale = 1h;

// The id also names the file on disk, as the id followed by ".xml".
std::string randomId() { return core::randomHex(16); }

}  // namespace

// Taken under the file's mutex because the job's thread writes the phase.
SaftFile::Phase SaftFile::phase() const {
  std::lock_guard lock(mutex_);
  return phase_;
}

SaftFiles::SaftFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
  if (folder_.empty()) folder_ = std::filesystem::temp_directory_path() / "nimbora-saft";
}

// Joins the thread of every file still registered, so none runs past the registry.
SaftFiles::~SaftFiles() { shutdown(); }

std::shared_ptr<SaftFile> SaftFiles::start(std::shared_ptr<SaftFile> file,
                                           std::function<SaftResult(SaftFile&, std::ostream&)> build) {
  {
    std::lock_guard lock(mutex_);
    // After shutdown nothing is built, and callers get null instead of a file.
    if (closed_) return nullptr;
  }
  // Pruning happens only here, so stale files stay until some later start.
  dropStale();
  file->id = randomId();
  std::error_code ec;
  // A failure here is ignored; an unwritable folder shows up as the stream failing, and the file
  // becomes failed.
  std::filesystem::create_directories(folder_, ec);
  file->path = folder_ / (file->id + ".xml");
  file->touched_ = std::chrono::steady_clock::now();
  // The thread holds its own shared pointer, so the file outlives its removal from the registry;
  // the phase starts as building.
  file->thread_ = std::thread([file, build = std::move(build)] {
    const auto finish = [&](SaftFile::Phase phase) {
      std::lock_guard lock(file->mutex_);
      file->phase_ = phase;
    };
    try {
      {
        // The inner scope closes the stream before the check, so the validator reads the complete
        // file.
        std::ofstream out(file->path, std::ios::binary | std::ios::trunc);
        if (!out) throw core::AppError("Não foi possível gerar o ficheiro.");
        file->result = build(*file, out);
        out.flush();
        if (!out) throw core::AppError("Não foi possível gerar o ficheiro.");
      }
      {
        std::lock_guard lock(file->mutex_);
        file->phase_ = SaftFile::Phase::checking;
      }
      // While checking, settle keeps waiting and dropStale never drops the file.
      file->report = checkSaftFile(file->path.string());
      finish(file->report.valid ? SaftFile::Phase::ready : SaftFile::Phase::invalid);
    } catch (const core::AppError& e) {
      file->failure = e.what();
      finish(SaftFile::Phase::failed);
    } catch (...) {
      file->failure = "Não foi possível gerar o ficheiro.";
      finish(SaftFile::Phase::failed);
    }
    // A file that may not be offered is not kept.
    if (file->phase() != SaftFile::Phase::ready) {
      std::error_code ignored;
      std::filesystem::remove(file->path, ignored);
    }
  });
  std::lock_guard lock(mutex_);
  files_[file->id] = file;
  order_.push_back(file->id);
  return file;
}

std::shared_ptr<SaftFile> SaftFiles::find(const std::string& id, const std::string& owner) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(id);
  // A file of another owner is answered exactly like an unknown id.
  if (it == files_.end() || it->second->owner != owner) return nullptr;
  std::lock_guard fileLock(it->second->mutex_);
  it->second->touched_ = std::chrono::steady_clock::now();
  return it->second;
}

std::vector<std::shared_ptr<SaftFile>> SaftFiles::ofPage(const std::string& owner, const std::string& page) {
  std::vector<std::shared_ptr<SaftFile>> out;
  std::lock_guard lock(mutex_);
  // Walking the ids backwards gives newest first.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const auto& f = files_.at(*it);
    // An empty page token matches no file.
    if (f->owner != owner || f->page != page || page.empty()) continue;
    std::lock_guard fileLock(f->mutex_);
    f->touched_ = std::chrono::steady_clock::now();
    out.push_back(f);
  }
  return out;
}

// Polls every 20 ms and returns silently at the deadline, so the caller must read the phase again;
// a limit of 100 ms means about five polls.
void SaftFiles::settle(const std::shared_ptr<SaftFile>& file, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const auto p = file->phase();
    if (p != SaftFile::Phase::building && p != SaftFile::Phase::checking) return;
    std::this_thread::sleep_for(20ms);
  }
}

void SaftFiles::dropStale() {
  std::vector<std::shared_ptr<SaftFile>> dropped;
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = order_.begin(); it != order_.end();) {
      auto& f = files_.at(*it);
      bool stale = false;
      {
        std::lock_guard fileLock(f->mutex_);
        // A ready file last touched 61 minutes ago is dropped; one still building is kept however
        // old.
        stale = now - f->touched_ > kStale && f->phase_ != SaftFile::Phase::building &&
                f->phase_ != SaftFile::Phase::checking;
      }
      if (stale) {
        dropped.push_back(f);
        files_.erase(*it);
        it = order_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joining and deleting happen outside the registry lock, so find and ofPage are not held up by
  // disk work.
  for (auto& f : dropped) {
    if (f->thread_.joinable()) f->thread_.join();
    std::error_code ec;
    std::filesystem::remove(f->path, ec);
  }
}

void SaftFiles::shutdown() {
  std::map<std::string, std::shared_ptr<SaftFile>> all;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    all.swap(files_);
    order_.clear();
  }
  // Cancel is raised on all files before any join, so the builds can stop together rather than one
  // after another.
  for (auto& [id, f] : all) f->cancel = true;
  for (auto& [id, f] : all) {
    if (f->thread_.joinable()) f->thread_.join();
    std::error_code ec;
    std::filesystem::remove(f->path, ec);
  }
}

}  // namespace nimbora::saft
