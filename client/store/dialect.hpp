#pragma once
// The few statements rule code cannot write once for both back-ends (row locks, which SQLite
// has no need of: its writer is serialised) ask which one they run on.
#include <cstdint>

#include "client/store/store.hpp"

namespace nimbora::store {

enum class Dialect : std::uint8_t { sqlite, postgresql };
Dialect dialectOf(Db& db);

}  // namespace nimbora::store
