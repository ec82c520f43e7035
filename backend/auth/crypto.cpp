/*
 * Wraps libsodium for the auth service: Argon2id password hashes at the interactive limits, random
 * tokens in unpadded base64url, SHA-256 hex digests, base64url decoding and length-checked
 * constant-time comparison. Every function calls ensureSodium first, so any of them can be the
 * first call in the process.
 */
#include "backend/auth/crypto.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace nimbora::backend::auth {

namespace {

void ensureSodium() {
  // The function-local static runs sodium_init once, and is thread-safe; a failed result is kept,
  // so every later call throws as well.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// The same limits serve hashing and passwordNeedsRehash, so raising them makes older stored hashes
// report that they need a rehash.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

std::string hashPassword(std::string_view password) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  // libsodium writes a NUL-terminated string, which is copied up to the NUL.
  return out;
}

bool verifyPassword(std::string_view storedHash, std::string_view password) {
  ensureSodium();
  // A hash that cannot fit in STRBYTES with its NUL is refused before it is copied, so libsodium
  // never reads past its own limit.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  const std::string hash(storedHash);  // NUL-terminated for libsodium
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool passwordNeedsRehash(std::string_view storedHash) {
  ensureSodium();
  const std::string hash(storedHash);
  return crypto_pwhash_str_needs_rehash(hash.c_str(), kOps, kMem) != 0;
}

std::string randomToken(std::size_t bytes) {
  ensureSodium();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string token = base64UrlEncode(raw);
  // The raw random bytes are wiped once encoded; only the base64url text leaves.
  sodium_memzero(raw.data(), raw.size());
  return token;
}

std::string tokenDigest(std::string_view token) {
  ensureSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string base64UrlEncode(std::string_view bytes) {
  ensureSodium();
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // ENCODED_LEN counts the terminating NUL: 32 bytes give 43 characters plus 1, so 44, and the
  // resize below trims it to 43.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

bool base64UrlDecode(std::string_view text, std::string& out) {
  ensureSodium();
  // Three bytes per four characters plus slack: 43 characters give 43 * 3 / 4 + 3 = 35 bytes,
  // above the 32 they decode to.
  std::vector<unsigned char> buffer(text.size() * 3 / 4 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.assign(reinterpret_cast<const char*>(buffer.data()), length);
  return true;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  ensureSodium();
  if (a.size() != b.size()) return false;
  // Two empty strings are equal without calling sodium_memcmp.
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace nimbora::backend::auth
