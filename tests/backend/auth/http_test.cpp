// The auth service behind nimbora-backend's real HTTP server: the tokens it hands out are the
// ones the REST layer accepts.
#include <gtest/gtest.h>

#include <regex>

#include "backend/auth/service.hpp"
#include "backend/auth_routes.hpp"
#include "smtp_sink.hpp"
#include "tests/backend/support/backend_server.hpp"

namespace nimbora::backend::auth {
namespace {

using nlohmann::json;

// Sign-up mails a confirmation link to the sink, and the token pulled from that link confirms the
// address. A password grant then yields an access token that both the REST layer and the auth
// endpoints must accept.
TEST(AuthOverHttp, SignUpConfirmSignInAndCallTheBackendWithTheToken) {
  const auto database = backend::testing::PgCluster::shared().createDatabase("authhttp");
  testing::SmtpSink sink;
  SmtpMailSender mail({.url = sink.url(), .from = "nao-responder@nimbora.test"});
  core::SystemClock clock;
  std::unique_ptr<AuthService> auth;
  // The hook builds the service from the server's own JWT secret and publishable key, so the REST
  // layer verifies the service's tokens with the same secret. `auth` is declared outside the hook
  // so the service lives until the test ends.
  backend::testing::TestBackend server(database, [&](Backend& b) {
    AuthSettings settings;
    settings.jwtSecret = b.config().jwtSecret;
    settings.publishableKey = b.config().publishableKey;
    settings.siteUrl = "http://127.0.0.1:8080";
    auth = std::make_unique<AuthService>(authTransact(b), mail, clock, settings);
    installAuth(b, *auth);
  });
  const std::string apikey = "apikey: " + server.config().publishableKey;
  const std::string jsonType = "Content-Type: application/json";
  // Every POST carries the publishable key and a JSON content type, appended after any headers the
  // caller passes, such as Authorization.
  const auto post = [&](const std::string& path, const json& body, std::vector<std::string> headers = {}) {
    headers.push_back(apikey);
    headers.push_back(jsonType);
    return backend::testing::httpRequest("POST", server.url(path), headers, body.dump());
  };

  // The health check is sent with no apikey header at all.
  EXPECT_EQ(backend::testing::httpRequest("GET", server.url("/auth/v1/health")).status, 200);
  auto r = post("/auth/v1/signup", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}, {"data", {{"full_name", "Ana"}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  const auto caught = sink.waitFor("ana@empresa.ao");
  ASSERT_TRUE(caught);
  std::smatch m;
  // The one-time token is the URL-safe run before &type=signup, and m[1] captures only that run.
  ASSERT_TRUE(std::regex_search(caught->data, m, std::regex(R"(/verificar-email\?token=([A-Za-z0-9_-]+)&type=signup)")));
  ASSERT_EQ(post("/auth/v1/verify", {{"type", "signup"}, {"token", m[1].str()}}).status, 200);

  r = post("/auth/v1/token?grant_type=password", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  const std::string access = r.json()["access_token"];

  // The REST layer takes the service's token; a token the service did not sign is refused there too.
  const auto myRole = [&](const std::string& token) {
    return backend::testing::httpRequest("POST", server.url("/rest/v1/rpc/my_role"),
                                         {apikey, jsonType, "Authorization: Bearer " + token},
                                         R"({"p_tenant":"00000000-0000-4000-8000-000000000000"})");
  };
  r = myRole(access);
  EXPECT_EQ(r.status, 200) << r.body;
  // The copy is edited, so `access` stays valid for the later calls.
  std::string forged = access;
  // Ten characters from the end lies inside the signature segment. Swapping A and B always changes
  // the character while the header and payload stay intact.
  char& inSignature = forged[forged.size() - 10];
  inSignature = inSignature == 'A' ? 'B' : 'A';
  r = myRole(forged);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.json()["code"], "PGRST301");

  // touch_session answers the policy for the caller's session, and ends a signed-out one.
  const auto touch = [&](const std::string& token) {
    return backend::testing::httpRequest("POST", server.url("/rest/v1/rpc/touch_session"),
                                         {apikey, jsonType, "Authorization: Bearer " + token}, "{}");
  };
  r = touch(access);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), (json{{"idleMinutes", 30}, {"maxHours", 12}, {"expired", false}}));
  // A second sign-in gives a separate session. Logging out with scope=local ends only that one, so
  // `access` still works for the /user call below.
  const std::string other = post("/auth/v1/token?grant_type=password", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}}).json()["access_token"];
  ASSERT_EQ(backend::testing::httpRequest("POST", server.url("/auth/v1/logout?scope=local"), {apikey, "Authorization: Bearer " + other}).status, 204);
  EXPECT_EQ(touch(other).json()["expired"], true);

  r = backend::testing::httpRequest("GET", server.url("/auth/v1/user"), {apikey, "Authorization: Bearer " + access});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["user_metadata"]["full_name"], "Ana");
  EXPECT_EQ(r.body.find("argon2"), std::string::npos);  // the hash never leaves the database
}

}  // namespace
}  // namespace nimbora::backend::auth
