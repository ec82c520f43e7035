#pragma once
// Where the host keeps per-account secrets. The product uses the desktop's secret service; unit
// tests use MemoryCredentialStore. A credential is named by a service and a user name.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nimbora::host {

struct CredentialRead {
  enum class Status { found, missing, failed };
  Status status = Status::missing;
  std::string secret;  // when found
  std::string error;   // when failed: the store's own text
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual CredentialRead read(std::string_view service, std::string_view user) = 0;
  // Nothing on success, otherwise the store's error text.
  virtual std::optional<std::string> write(std::string_view service, std::string_view user,
                                           std::string_view secret) = 0;
};

// In-memory store for tests. Failures can be switched on to exercise the error paths.
class MemoryCredentialStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view service, std::string_view user) override;
  std::optional<std::string> write(std::string_view service, std::string_view user,
                                   std::string_view secret) override;

  // What the credential manager's user can do by hand: delete an entry.
  bool remove(std::string_view service, std::string_view user);
  std::optional<std::string> secret(std::string_view service, std::string_view user) const;
  size_t size() const;
  size_t writes() const;

  void failReads(std::string error) { std::lock_guard lock(mutex_); readError_ = std::move(error); }
  void failWrites(std::string error) { std::lock_guard lock(mutex_); writeError_ = std::move(error); }

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  std::string readError_;
  std::string writeError_;
  size_t writes_ = 0;
};

}  // namespace nimbora::host
