#pragma once
// The server's TOTP check: the client's RFC 6238 code (same rule code), plus what only a server
// can do, refusing a step already used so a code seen once cannot be replayed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/core/clock.hpp"

namespace nimbora::backend::auth {

// The step counter the code matched (the one before, the current or the next), provided it is
// later than `lastUsedStep`; nothing for a malformed code, a wrong one or a replay. Throws
// AppError for a secret that is not base32.
std::optional<std::uint64_t> matchTotp(std::string_view secret, std::string_view code, core::TimePoint now,
                                       std::optional<std::uint64_t> lastUsedStep);

}  // namespace nimbora::backend::auth
