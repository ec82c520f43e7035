/*
 * Derives and checks password hashes with OpenSSL's PBKDF2 over SHA-256, and makes salts and
 * random hex tokens through the core random helpers. hashPassword turns the 32-byte derived key
 * into hex and wipes the raw bytes. verifyPassword derives again with the stored salt and compares
 * the hex in constant time.
 */
#include "client/accounts/password_hash.hpp"

#include <array>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "client/core/app_error.hpp"
#include "client/core/random.hpp"

namespace nimbora::accounts {

std::string randomHexToken(size_t bytes) { return core::randomHex(bytes); }

std::string newSalt() { return core::randomHex(16); }

std::string hashPassword(std::string_view password, std::string_view salt, int iterations) {
  std::array<unsigned char, 32> out{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1) {
    throw core::AppError("A proteção de palavras-passe exige HTTPS ou localhost.");
  }
  std::string text = core::toHex(out.data(), out.size());
  // The raw key is wiped once its hex copy exists, so only the returned text still holds it.
  OPENSSL_cleanse(out.data(), out.size());
  return text;
}

bool verifyPassword(std::string_view password, std::string_view salt, std::string_view expectedHash) {
  // Uses the default iteration count, so a hash made with any other count will not match here.
  return core::constantTimeEquals(hashPassword(password, salt), expectedHash);
}

}  // namespace nimbora::accounts
