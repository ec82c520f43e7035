#pragma once
// Random bytes from the operating system. A Windows port replaces this file (BCryptGenRandom).
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace nimbora::host {

// Fills `out`; nothing on success, otherwise the operating system's error text.
using RandomSource = std::function<std::optional<std::string>(std::span<unsigned char> out)>;

// getrandom(2), falling back to /dev/urandom when the system call is unavailable.
std::optional<std::string> osRandomBytes(std::span<unsigned char> out);

}  // namespace nimbora::host
