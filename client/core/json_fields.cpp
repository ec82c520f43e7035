/*
 * Reads typed members of JSON objects through one lookup helper, member, which returns a pointer
 * to the value or null. Each reader then checks the value's type and answers nullopt, its fallback
 * or null on a mismatch. In this way a non-object, a missing key or a wrong type yields absence
 * instead of an exception.
 */
#include "client/core/json_fields.hpp"

namespace nimbora::core {

namespace {

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  // Arrays, strings, numbers and null have no named members, so no lookup is attempted on them.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> jsonOptionalText(const nlohmann::json& object, std::string_view key) {
  const auto* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string jsonText(const nlohmann::json& object, std::string_view key, std::string_view fallback) {
  auto v = jsonOptionalText(object, key);
  return v ? std::move(*v) : std::string(fallback);
}

bool jsonFlag(const nlohmann::json& object, std::string_view key, bool fallback) {
  const auto* v = member(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::optional<double> jsonNumber(const nlohmann::json& object, std::string_view key) {
  const auto* v = member(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  // Integer and floating-point values both pass is_number and are both read as double.
  return v->get<double>();
}

const nlohmann::json* jsonObject(const nlohmann::json& object, std::string_view key) {
  const auto* v = member(object, key);
  return v && v->is_object() ? v : nullptr;
}

const nlohmann::json* jsonArray(const nlohmann::json& object, std::string_view key) {
  const auto* v = member(object, key);
  return v && v->is_array() ? v : nullptr;
}

}  // namespace nimbora::core
