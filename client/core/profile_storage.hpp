#pragma once
// Profile storage: what the web view's local storage is for the client, one key-value space per
// profile (a browser of the web edition, or the desktop user). Same keys as the browser's
// ("vendra.session", "vendra.theme-mode", …). Reads that fail count as a missing value and
// failed writes are ignored, as with the browser's storage; the store's form logs them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nimbora::core {

class ProfileStorage {
 public:
  virtual ~ProfileStorage() = default;

  virtual std::optional<std::string> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, std::string_view value) = 0;
  virtual void remove(std::string_view key) = 0;
  // Every key of the profile that starts with `prefix`, sorted.
  virtual std::vector<std::string> keys(std::string_view prefix = {}) const = 0;

  // The parsed JSON value, or nothing when missing or not valid JSON.
  std::optional<nlohmann::json> getJson(std::string_view key) const;
  void setJson(std::string_view key, const nlohmann::json& value) { set(key, value.dump()); }
};

}  // namespace nimbora::core
