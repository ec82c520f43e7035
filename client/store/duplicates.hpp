#pragma once
#include <exception>
#include <string>

#include "client/core/app_error.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

// Runs `f`; a unique-key violation it meets (another writer took the key first) becomes the
// `duplicate` refusal with `message`. AppErrors pass as they are.
template <class F>
auto refusingDuplicates(const std::string& message, F&& f) {
  try {
    return f();
  } catch (const core::AppError&) {
    throw;
  } catch (const std::exception& e) {
    throw core::mapDbError(toDbError(e), {.duplicate = message});
  }
}

}  // namespace nimbora::store
