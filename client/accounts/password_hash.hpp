#pragma once
// Password storage of the demo accounts: PBKDF2 with HMAC-SHA-256, 150 000 iterations, a
// 256-bit result as 64 lower-case hex characters, over the password with the account's salt
// (32 hex characters from 16 random bytes, used as its UTF-8 text).
#include <string>
#include <string_view>

namespace nimbora::accounts {

inline constexpr int kPbkdf2Iterations = 150000;

// 32 hex characters from the OS generator.
std::string newSalt();
std::string hashPassword(std::string_view password, std::string_view salt, int iterations = kPbkdf2Iterations);
// Compares in constant time.
bool verifyPassword(std::string_view password, std::string_view salt, std::string_view expectedHash);

// Lower-case hex of `bytes` random bytes from the OS generator.
std::string randomHexToken(size_t bytes);

}  // namespace nimbora::accounts
