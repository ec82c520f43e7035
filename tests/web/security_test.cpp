/*
 * Checks web::Security: CSRF tokens derived from a secret and a profile id, checkCsrf for each
 * method, random profile ids and their cookie, and a secret file that persists across instances
 * with owner-only permissions.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "client/web/security.hpp"
#include "tests/support/world.hpp"

namespace web = nimbora::web;

TEST(Security, CsrfTokenIsRequiredOnEveryUnsafeMethod) {
  // A fixed 64-character secret keeps the tokens repeatable within the test.
  web::Security sec(std::string(64, 'k'));
  const std::string profile = web::Security::newProfileId();
  const std::string token = sec.csrfToken(profile);
  const std::string otherToken = sec.csrfToken(web::Security::newProfileId());

  struct Case {
    const char* method;
    std::string header, field;
    bool allowed;
  } cases[] = {
      {"GET", "", "", true},          {"HEAD", "", "", true},        {"POST", "", "", false},
      {"POST", token, "", true},      {"POST", "", token, true},     {"POST", otherToken, "", false},
      {"PUT", token.substr(1), "", false}, {"DELETE", "", "", false}, {"PATCH", token, "", true},
  };
  // GET and HEAD pass without a token. POST, PUT, DELETE and PATCH need the exact token for
  // r.profileId, in the X-CSRF-Token header or the _csrf field. Another profile's token, or one
  // missing its first character, is refused.
  for (const auto& c : cases) {
    web::Request r;
    r.method = c.method;
    r.profileId = profile;
    if (!c.header.empty()) r.headers.emplace("X-CSRF-Token", c.header);
    if (!c.field.empty()) r.form.emplace("_csrf", c.field);
    EXPECT_EQ(sec.checkCsrf(r), c.allowed) << c.method << " header=" << c.header << " field=" << c.field;
  }
}

TEST(Security, ProfileIdsAreRandomHexAndTheCookieIsHttpOnlyLax) {
  web::Security sec(std::string(64, 'k'));
  const std::string a = web::Security::newProfileId();
  EXPECT_TRUE(web::Security::validProfileId(a));
  EXPECT_NE(a, web::Security::newProfileId());
  // A path-like value and the empty string are both rejected as profile ids.
  EXPECT_FALSE(web::Security::validProfileId("../../etc/passwd"));
  EXPECT_FALSE(web::Security::validProfileId(""));

  const auto cookie = sec.profileCookie(a).serialize();
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // Lax: a plain link from another site still arrives signed in; its POSTs carry no token.
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos);
}

TEST(Security, SecretSurvivesRestartsAndIsPrivate) {
  nimbora::test::TempDir tmp;
  auto file = tmp.path() / "dados" / "segredo-local";
  // The second fromFile reads the secret the first one wrote, so both give the same token for "p".
  auto a = web::Security::fromFile(file);
  auto b = web::Security::fromFile(file);
  EXPECT_EQ(a.csrfToken("p"), b.csrfToken("p"));
  auto perms = std::filesystem::status(file).permissions();
  // No group or other permission bit may be set on the secret file.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}
