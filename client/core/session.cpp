/*
 * Writes User and Session in the stored JSON shape and reads that shape back leniently. toJson
 * writes optional user fields only when they are set, and writes tenantId as null when there is
 * none. sessionFromJson requires only an object whose user is an object with a non-empty string
 * id. Every other field is taken only when it has the right type; otherwise the struct default
 * stays.
 */
#include "client/core/session.hpp"

#include <nlohmann/json.hpp>

#include "client/core/json_fields.hpp"

namespace nimbora::core {

nlohmann::json toJson(const User& user) {
  nlohmann::json j = {{"id", user.id},         {"name", user.name},     {"email", user.email},
                      {"role", user.role},     {"tenantIds", user.tenantIds}, {"active", user.active}};
  // Absent optionals are left out rather than written as null, so a round trip leaves them absent.
  if (user.emailVerified) j["emailVerified"] = *user.emailVerified;
  if (user.referrer) j["referrer"] = *user.referrer;
  return j;
}

nlohmann::json toJson(const Session& session) {
  return {{"user", toJson(session.user)},
          {"tenantId", session.tenantId ? nlohmann::json(*session.tenantId) : nlohmann::json(nullptr)}};
}

std::optional<Session> sessionFromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto u = value.find("user");
  if (u == value.end() || !u->is_object()) return std::nullopt;
  auto id = u->find("id");
  // This is the only check that rejects the whole value; a wrong-typed name or email becomes empty
  // text.
  if (id == u->end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
  Session s;
  s.user.id = id->get<std::string>();
  s.user.name = jsonText(*u, "name");
  s.user.email = jsonText(*u, "email");
  // A missing or empty role keeps the default "readonly", for which can grants nothing.
  if (auto role = jsonText(*u, "role"); !role.empty()) s.user.role = role;
  // Non-string entries are skipped, so ["t1", 3] gives {"t1"}.
  if (auto t = u->find("tenantIds"); t != u->end() && t->is_array()) {
    for (const auto& v : *t) {
      if (v.is_string()) s.user.tenantIds.push_back(v.get<std::string>());
    }
  }
  if (auto a = u->find("active"); a != u->end() && a->is_boolean()) s.user.active = a->get<bool>();
  if (auto e = u->find("emailVerified"); e != u->end() && e->is_boolean()) s.user.emailVerified = e->get<bool>();
  if (auto r = u->find("referrer"); r != u->end() && r->is_string()) s.user.referrer = r->get<std::string>();
  // A null tenantId, as toJson writes it, or an empty string leaves tenantId unset.
  if (auto t = value.find("tenantId"); t != value.end() && t->is_string() && !t->get<std::string>().empty()) {
    s.tenantId = t->get<std::string>();
  }
  return s;
}

}  // namespace nimbora::core
