/*
 * Validates an account name, then returns its stored key or creates one. A new key is 32 random
 * bytes hex-encoded to 64 characters and written to the credential store. All of this runs under
 * one mutex, so read and create act as one step.
 */
#include "host/core/local_key.hpp"

#include <array>

namespace nimbora::host {

bool validAccount(std::string_view account) {
  if (account.empty() || account.size() > 64) return false;
  for (char c : account) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string lowerHex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first, then low: byte 0xa7 becomes "a7".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

LocalKey::LocalKey(CredentialStore& store, RandomSource random) : store_(store), random_(std::move(random)) {}

Outcome LocalKey::get(std::string_view account) {
  if (!validAccount(account)) return Outcome::failure(std::string(kInvalidAccount));
  const std::string user = std::string(kCredentialUserPrefix) + std::string(account);

  std::lock_guard lock(mutex_);
  CredentialRead stored = store_.read(kCredentialService, user);
  switch (stored.status) {
    case CredentialRead::Status::found:
      return Outcome::success(std::move(stored.secret));  // the client validates it
    case CredentialRead::Status::failed:
      return Outcome::failure(std::move(stored.error));
    case CredentialRead::Status::missing:
      break;
  }

  std::array<unsigned char, kKeyBytes> bytes{};
  // A failing random source returns its error, and nothing is stored.
  if (auto err = random_(bytes)) return Outcome::failure(*err);
  std::string key = lowerHex(bytes);
  // The raw bytes are zeroed once encoded, leaving only the hex string.
  bytes.fill(0);
  // When the write fails the key is not returned, so the client never gets a key the store does
  // not hold.
  if (auto err = store_.write(kCredentialService, user, key)) return Outcome::failure(*err);
  return Outcome::success(std::move(key));
}

}  // namespace nimbora::host
