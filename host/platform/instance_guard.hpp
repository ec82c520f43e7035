#pragma once
// Single instance per user, with or without a session bus. The first start holds an exclusive
// lock on "<appId>.lock" in the per-user data folder for its whole life and listens on an
// abstract Unix socket named after the application id, the user and that folder; a later start
// finds the lock taken, sends its working directory and arguments over the socket and exits.
// A Windows port replaces this file (named mutex and pipe).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nimbora::host {

struct HandOver {
  std::string workingDirectory;
  std::vector<std::string> arguments;
  // The desktop's activation token of the second start (XDG_ACTIVATION_TOKEN or
  // DESKTOP_STARTUP_ID), so the window may take the focus; may be empty.
  std::string activationToken;
};

class InstanceGuard {
 public:
  enum class Role { primary, secondary };

  // Throws std::runtime_error when the lock file cannot be opened.
  InstanceGuard(const std::string& applicationId, const std::filesystem::path& dataDir);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  Role role() const { return role_; }

  // Secondary: hands `h` to the running instance and waits for its acknowledgement at most
  // `timeout`. False when it could not be delivered (the caller exits 0 all the same).
  bool handOver(const HandOver& h, std::chrono::milliseconds timeout) const;

  // Primary: the listening socket (non-blocking), or -1 when the name is taken by someone else.
  int listenFd() const { return listenFd_; }
  // Primary: accepts one pending connection from the same user; -1 when none is pending.
  int acceptClient() const;

  static std::vector<char> encode(const HandOver& h);
  static std::optional<HandOver> decode(const std::string& bytes);
  static constexpr size_t kMaxHandOverBytes = 64 * 1024;

 private:
  Role role_ = Role::secondary;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::string socketName_;  // abstract: no file, nothing stale after a crash
};

}  // namespace nimbora::host
