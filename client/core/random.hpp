#pragma once
// Random tokens from the OS generator and comparisons that take the same time whatever the
// texts hold, for salts, session ids, CSRF tokens and one-time links.
#include <cstddef>
#include <string>
#include <string_view>

namespace nimbora::core {

// Hex text of `bytes` random bytes; throws std::runtime_error when the generator fails.
std::string randomHex(std::size_t bytes);
// A random (version 4) UUID in its usual text form, lower case.
std::string randomUuid();
// Lower-case hex text of the bytes, two digits each.
std::string toHex(const unsigned char* data, std::size_t size);
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace nimbora::core
