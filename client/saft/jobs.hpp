#pragma once
// SAF-T files being made and made: each is built on a thread of its own into a temporary file,
// checked against the schema, and kept for the page that asked for it while that page is open.
// A page is known by its token; files of pages nobody asked about for an hour are deleted.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/saft/saft.hpp"
#include "client/saft/schema_check.hpp"

namespace nimbora::saft {

struct SaftFile {
  enum class Phase { building, checking, ready, invalid, failed };

  std::string id;
  std::string owner;  // profile and company
  std::string page;   // the token of the page that made it
  std::string at;     // ISO timestamp of the request
  std::string kindLabel, periodLabel;
  std::string fileName;
  std::filesystem::path path;

  std::atomic<std::size_t> written{0};  // documents written so far
  std::size_t expected = 0;             // documents the file will hold, when known
  std::atomic<bool> cancel{false};

  // Set by the job's thread before it leaves building/checking, read after.
  SaftResult result;
  SchemaReport report;
  std::string failure;

  Phase phase() const;

 private:
  friend class SaftFiles;
  mutable std::mutex mutex_;
  Phase phase_ = Phase::building;
  std::chrono::steady_clock::time_point touched_;
  std::thread thread_;
};

class SaftFiles {
 public:
  // Temporary files go below `folder` (the system's temporary folder when empty).
  explicit SaftFiles(std::filesystem::path folder = {});
  ~SaftFiles();
  SaftFiles(const SaftFiles&) = delete;
  SaftFiles& operator=(const SaftFiles&) = delete;

  // Starts a file: `build` writes it to the stream it is given, then it is checked against the
  // schema. A throw makes the file `failed`, with an AppError's message (others stay unnamed).
  std::shared_ptr<SaftFile> start(std::shared_ptr<SaftFile> file,
                                  std::function<SaftResult(SaftFile&, std::ostream&)> build);
  std::shared_ptr<SaftFile> find(const std::string& id, const std::string& owner);
  // The files of one page, newest first.
  std::vector<std::shared_ptr<SaftFile>> ofPage(const std::string& owner, const std::string& page);
  // Waits at most `limit` for the file to be ready, invalid or failed.
  void settle(const std::shared_ptr<SaftFile>& file, std::chrono::milliseconds limit);
  void shutdown();

 private:
  void dropStale();
  std::filesystem::path folder_;
  std::mutex mutex_;
  bool closed_ = false;
  std::map<std::string, std::shared_ptr<SaftFile>> files_;
  std::vector<std::string> order_;  // ids, oldest first
};

}  // namespace nimbora::saft
