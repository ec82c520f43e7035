#pragma once
// The signed-in user as the client sees it and the session record kept in profile storage
// under "vendra.session".
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace nimbora::core {

inline constexpr const char* kSessionKey = "vendra.session";

struct User {
  std::string id;
  std::string name;
  std::string email;
  std::string role = "readonly";  // role in the chosen company
  std::vector<std::string> tenantIds;
  bool active = true;
  std::optional<bool> emailVerified;  // absent: treated as verified
  std::optional<std::string> referrer;
};

struct Session {
  User user;
  std::optional<std::string> tenantId;
};

nlohmann::json toJson(const User& user);
nlohmann::json toJson(const Session& session);
// Nothing when the value does not have the session's shape (a user with a text id).
std::optional<Session> sessionFromJson(const nlohmann::json& value);

}  // namespace nimbora::core
