#pragma once
// What a call refused, as "code: message"; empty when it went through.
#include <functional>
#include <string>

#include "client/core/app_error.hpp"

namespace nimbora::test {

inline std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

}  // namespace nimbora::test
