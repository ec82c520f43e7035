/*
 * Keeps secrets in a map keyed by (service, user), with one mutex guarding every member. A
 * non-empty error set through failReads or failWrites makes each later read or write fail with
 * that text until it is set back to empty.
 */
#include "host/core/credential_store.hpp"

namespace nimbora::host {

CredentialRead MemoryCredentialStore::read(std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  // The injected failure is checked before the lookup, so even an existing entry reads as failed.
  if (!readError_.empty()) return {CredentialRead::Status::failed, {}, readError_};
  auto it = entries_.find(Key{service, user});
  if (it == entries_.end()) return {CredentialRead::Status::missing, {}, {}};
  return {CredentialRead::Status::found, it->second, {}};
}

std::optional<std::string> MemoryCredentialStore::write(std::string_view service, std::string_view user,
                                                        std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (!writeError_.empty()) return writeError_;
  entries_[Key{service, user}] = std::string(secret);
  // Counted only when the write succeeds, overwrites of an existing key included.
  ++writes_;
  return std::nullopt;
}

bool MemoryCredentialStore::remove(std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  // True only when an entry existed and was erased.
  return entries_.erase(Key{service, user}) > 0;
}

std::optional<std::string> MemoryCredentialStore::secret(std::string_view service, std::string_view user) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(Key{service, user});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

size_t MemoryCredentialStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t MemoryCredentialStore::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace nimbora::host
