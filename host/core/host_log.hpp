#pragma once
// Diagnostics: when NIMBORA_HOST_LOG names a file, the host appends one line per event
// ("<microseconds since the epoch> <event> <detail>"): start, window, page loaded, painted,
// hand-over, exit. The desktop check and the start-up benchmark read it; nothing else does.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace nimbora::host {

class HostLog {
 public:
  static std::unique_ptr<HostLog> fromEnvironment();
  explicit HostLog(const std::filesystem::path& file);
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  void write(std::string_view event, std::string_view detail = {});

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace nimbora::host
