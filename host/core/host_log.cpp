/*
 * Appends timestamped one-line events to a file named by the environment. Without the variable no
 * log exists, and a file that failed to open makes write do nothing.
 */
#include "host/core/host_log.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

namespace nimbora::host {

std::unique_ptr<HostLog> HostLog::fromEnvironment() {
  const char* path = std::getenv("NIMBORA_HOST_LOG");
  if (!path || !*path) return nullptr;
  return std::make_unique<HostLog>(path);
}

// "a" appends; "e" is glibc's close-on-exec flag, keeping the descriptor out of launched programs.
HostLog::HostLog(const std::filesystem::path& file) { file_ = std::fopen(file.c_str(), "ae"); }

HostLog::~HostLog() {
  if (file_) std::fclose(file_);
}

void HostLog::write(std::string_view event, std::string_view detail) {
  if (!file_) return;
  auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  std::string line = std::to_string(now) + " " + std::string(event);
  if (!detail.empty()) {
    line += ' ';
    for (char c : detail) line += (c == '\n' || c == '\r') ? ' ' : c;  // one event, one line
  }
  line += '\n';
  // The line is built before the lock, so only the write and flush are serialised; the flush lets
  // a reader see each event at once.
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace nimbora::host
