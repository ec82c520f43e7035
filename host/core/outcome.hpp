#pragma once
// The answer to a host command: a value, or the error text the page's promise is rejected with.
#include <string>

namespace nimbora::host {

struct Outcome {
  bool ok = false;
  std::string value;  // the result (a key, or JSON text for bridge replies)
  std::string error;  // the rejection text when !ok

  static Outcome success(std::string v) { return {true, std::move(v), {}}; }
  static Outcome failure(std::string e) { return {false, {}, std::move(e)}; }
};

}  // namespace nimbora::host
