/*
 * Checks a six-digit TOTP code against three steps, the one before, the current and the one after,
 * and refuses any matched step that is not later than the last step used.
 */
#include "backend/auth/totp.hpp"

#include <string>

#include "backend/auth/crypto.hpp"
#include "client/accounts/totp.hpp"

namespace nimbora::backend::auth {

std::optional<std::uint64_t> matchTotp(std::string_view secret, std::string_view code, core::TimePoint now,
                                       std::optional<std::uint64_t> lastUsedStep) {
  std::string digits;
  for (char c : code) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') digits += c;
  }
  // Whitespace anywhere is dropped first, so "123 456" is accepted; exactly six digits must
  // remain.
  if (digits.size() != 6) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const auto key = accounts::base32Decode(secret);
  const std::uint64_t current = accounts::totpCounter(now);
  std::optional<std::uint64_t> matched;
  for (int delta = -1; delta <= 1; ++delta) {
    if (delta < 0 && current == 0) continue;
    const std::uint64_t step = current + static_cast<std::uint64_t>(static_cast<long long>(delta));
    // Every step is computed and compared in constant time, whichever one matches.
    if (constantTimeEquals(accounts::totpCode(key, step), digits) && !matched) matched = step;
  }
  // Example: with lastUsedStep 100 and current step 101, a code matching step 100 is refused, and
  // one matching 101 returns 101.
  if (matched && lastUsedStep && *matched <= *lastUsedStep) return std::nullopt;
  return matched;
}

}  // namespace nimbora::backend::auth
