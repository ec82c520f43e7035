/*
 * Parses a key's stored text without exceptions, so a missing key and invalid JSON both give
 * nullopt.
 */
#include "client/core/profile_storage.hpp"

namespace nimbora::core {

std::optional<nlohmann::json> ProfileStorage::getJson(std::string_view key) const {
  auto text = get(key);
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace nimbora::core
