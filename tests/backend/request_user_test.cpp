/*
 * Checks requestUser against a table of requests that combine the apikey header and the
 * Authorization header. Accepted cases give the expected user id, or none for anonymous callers.
 * Every refusal must be an ApiError with status 401 and code PGRST301. Tokens are signed with a
 * fixed 40-character secret and checked against a fixed clock, so expiry is predictable.
 */
#include <gtest/gtest.h>

#include "backend/api_error.hpp"
#include "backend/auth/crypto.hpp"
#include "backend/auth/jwt.hpp"
#include "backend/request_user.hpp"

namespace nimbora::backend {
namespace {

using namespace std::chrono;

Config config() {
  Config c;
  c.jwtSecret = std::string(40, 'k');
  c.publishableKey = "pk-project";
  return c;
}

// Claims default to exp 600 seconds after this instant and iat 1000 seconds before it.
const auto kNow = system_clock::time_point(seconds(1'900'000'000));

std::string token(nlohmann::json claims, const std::string& secret = std::string(40, 'k')) {
  return auth::signClaims(claims, secret);
}

nlohmann::json claims(long exp = 1'900'000'600) {
  return {{"sub", "u-1"}, {"role", "authenticated"}, {"session_id", "s-1"}, {"aal", "aal1"}, {"iat", 1'899'999'000}, {"exp", exp}};
}

nlohmann::json without(const char* key) {
  nlohmann::json c = claims();
  c.erase(key);
  return c;
}

nlohmann::json with(const char* key, const char* value) {
  nlohmann::json c = claims();
  c[key] = value;
  return c;
}

TEST(RequestUser, TokensAndKeys) {
  const std::string good = token(claims());
  const std::string forged = token(claims(), std::string(40, 'x'));
  // The same claims with the payload swapped for another user's, keeping the signature.
  nlohmann::json other = claims();
  other["sub"] = "u-2";
  const std::string otherPayload = token(other);
  // Splits a token at its first and last dot into header, payload and signature.
  auto part = [](const std::string& t, int i) {
    size_t a = t.find('.'), b = t.rfind('.');
    return i == 0 ? t.substr(0, a) : i == 1 ? t.substr(a + 1, b - a - 1) : t.substr(b + 1);
  };
  // Keeps good's header and signature but carries u-2's payload, so the signature no longer
  // matches.
  const std::string tampered = part(good, 0) + "." + part(otherPayload, 1) + "." + part(good, 2);
  // A header claiming alg "none" with an empty signature part, which must be refused.
  const std::string unsignedToken = auth::base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." +
                                    auth::base64UrlEncode(claims().dump()) + ".";

  struct Case {
    const char* what;
    std::string apikey;
    std::string authorization;
    std::optional<std::string> user;  // nullopt with ok: anonymous
    bool ok;
  };
  // "expired" sets exp equal to kNow, so a token at its exact expiry instant is refused. "garbage"
  // has only two parts.
  const Case cases[] = {
      {"user token", "pk-project", "Bearer " + good, "u-1", true},
      {"anonymous: the key as bearer", "pk-project", "Bearer pk-project", std::nullopt, true},
      {"anonymous: no Authorization", "pk-project", "", std::nullopt, true},
      {"no apikey", "", "Bearer " + good, std::nullopt, false},
      {"wrong apikey", "pk-other", "Bearer " + good, std::nullopt, false},
      {"forged signature", "pk-project", "Bearer " + forged, std::nullopt, false},
      {"payload swapped", "pk-project", "Bearer " + tampered, std::nullopt, false},
      {"alg none", "pk-project", "Bearer " + unsignedToken, std::nullopt, false},
      {"expired", "pk-project", "Bearer " + token(claims(1'900'000'000)), std::nullopt, false},
      {"no exp", "pk-project", "Bearer " + token(without("exp")), std::nullopt, false},
      {"no sub", "pk-project", "Bearer " + token(without("sub")), std::nullopt, false},
      {"no session", "pk-project", "Bearer " + token(without("session_id")), std::nullopt, false},
      {"service role", "pk-project", "Bearer " + token(with("role", "service_role")), std::nullopt, false},
      {"not bearer", "pk-project", "Basic dTpw", std::nullopt, false},
      {"garbage", "pk-project", "Bearer a.b", std::nullopt, false},
  };
  for (const auto& c : cases) {
    web::Request req;
    // An empty string in a case means the header is not sent at all.
    if (!c.apikey.empty()) req.headers.emplace("apikey", c.apikey);
    if (!c.authorization.empty()) req.headers.emplace("Authorization", c.authorization);
    try {
      // userId is nullopt for an anonymous caller.
      RequestUser user = requestUser(req, config(), kNow);
      EXPECT_TRUE(c.ok) << c.what << " was accepted";
      EXPECT_EQ(user.userId, c.user) << c.what;
    } catch (const ApiError& e) {
      EXPECT_FALSE(c.ok) << c.what << ": " << e.what();
      EXPECT_EQ(e.status, 401) << c.what;
      EXPECT_EQ(e.code, "PGRST301") << c.what;
    }
  }
}

}  // namespace
}  // namespace nimbora::backend
