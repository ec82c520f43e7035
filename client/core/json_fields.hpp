#pragma once
// Reading members of a JSON object at a boundary (a stored column, the profile, a server
// answer): a missing member, or one of another type, reads as absent, so a record written by an
// older or newer version never throws on the way in.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbora::core {

// The member when it is text.
std::optional<std::string> jsonOptionalText(const nlohmann::json& object, std::string_view key);
// The member when it is text, else `fallback`.
std::string jsonText(const nlohmann::json& object, std::string_view key, std::string_view fallback = {});
// The member when it is a boolean, else `fallback`.
bool jsonFlag(const nlohmann::json& object, std::string_view key, bool fallback = false);
// The member when it is a number.
std::optional<double> jsonNumber(const nlohmann::json& object, std::string_view key);
// The member when it is an object or an array; null otherwise.
const nlohmann::json* jsonObject(const nlohmann::json& object, std::string_view key);
const nlohmann::json* jsonArray(const nlohmann::json& object, std::string_view key);

}  // namespace nimbora::core
