#pragma once
// The `local_key` command: a per-account 256-bit key, created on first use and kept in the
// credential store, with which the client encrypts its offline copy.
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "host/core/credential_store.hpp"
#include "host/core/os_random.hpp"
#include "host/core/outcome.hpp"

namespace nimbora::host {

inline constexpr std::string_view kCredentialService = "Nimbora+";
inline constexpr std::string_view kCredentialUserPrefix = "dados-locais-";
inline constexpr std::string_view kInvalidAccount = "Conta inválida.";
inline constexpr size_t kKeyBytes = 32;

// 1 to 64 characters, each an ASCII letter, an ASCII digit or "-".
bool validAccount(std::string_view account);
std::string lowerHex(std::span<const unsigned char> bytes);

class LocalKey {
 public:
  explicit LocalKey(CredentialStore& store, RandomSource random = osRandomBytes);

  // The key of `account` as 64 lower-case hex characters, or the rejection text.
  Outcome get(std::string_view account);

 private:
  CredentialStore& store_;
  RandomSource random_;
  // One call at a time: two first calls for one account must not create two keys.
  std::mutex mutex_;
};

}  // namespace nimbora::host
