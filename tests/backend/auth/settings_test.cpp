/*
 * Tests start-up validation of the auth settings. checkSettings is tried on a complete set and on
 * sets with one field broken. readDeployment reads named variables through a lookup function: with
 * no site URL it returns an empty value, meaning auth stays off. Once the site is set, the SMTP
 * and token settings are parsed, and a bad value throws invalid_argument naming the variable. Each
 * case starts from a known-good set, so only the changed field can cause the failure.
 */
#include <gtest/gtest.h>

#include <map>

#include "backend/auth/deployment.hpp"
#include "backend/auth/settings.hpp"

namespace nimbora::backend::auth {
namespace {

// There is no default secret: a missing or unusable setting stops the start and is named.
TEST(AuthSettings, RefusesToStartWithoutItsSecretOrSite) {
  const auto complete = [] {
    AuthSettings s;
    // A secret of exactly 32 bytes passes while the 31-byte case below fails, pinning the limit at
    // 32.
    s.jwtSecret = std::string(32, 'k');
    s.siteUrl = "https://faturas.exemplo.ao";
    return s;
  };
  EXPECT_NO_THROW(checkSettings(complete()));
  struct Case {
    const char* name;
    void (*change)(AuthSettings&);
    const char* named;
  };
  const Case cases[] = {
      {"no secret", [](AuthSettings& s) { s.jwtSecret.clear(); }, "NIMBORA_JWT_SECRET"},
      {"short secret", [](AuthSettings& s) { s.jwtSecret = std::string(31, 'k'); }, "NIMBORA_JWT_SECRET"},
      {"no site", [](AuthSettings& s) { s.siteUrl.clear(); }, "NIMBORA_SITE_URL"},
      {"site without scheme", [](AuthSettings& s) { s.siteUrl = "faturas.exemplo.ao"; }, "NIMBORA_SITE_URL"},
  };
  for (const auto& c : cases) {
    AuthSettings s = complete();
    c.change(s);
    // Only invalid_argument is caught, so any other exception type fails the test.
    try {
      checkSettings(s);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace nimbora::backend::auth

namespace nimbora::backend::auth {
namespace {

TEST(AuthDeployment, SiteTurnsTheServiceOnAndThenMailSettingsAreRequired) {
  const std::string secret(40, 'k');
  // Wraps the map in a lookup that returns nullopt for unset names. The secret and publishable key
  // are passed as separate arguments, not read from the map.
  const auto read = [&](std::map<std::string, std::string> values) {
    return readDeployment(
        [&](std::string_view name) -> std::optional<std::string> {
          auto it = values.find(std::string(name));
          return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        secret, "pk-x");
  };
  EXPECT_FALSE(read({}));
  const std::map<std::string, std::string> complete = {{"NIMBORA_SITE_URL", "https://faturas.exemplo.ao"},
                                                       {"NIMBORA_SMTP_URL", "smtp://127.0.0.1:2525"},
                                                       {"NIMBORA_SMTP_FROM", "nao-responder@exemplo.ao"},
                                                       {"NIMBORA_AUTH_REDIRECT_ORIGINS", " http://localhost:8080 ,app://x"},
                                                       {"NIMBORA_ACCESS_TOKEN_TTL", "900"}};
  const auto d = read(complete);
  ASSERT_TRUE(d);
  // The origins are comma-separated, and the spaces around each are trimmed.
  EXPECT_EQ(d->auth.redirectOrigins, (std::vector<std::string>{"http://localhost:8080", "app://x"}));
  EXPECT_EQ(d->auth.accessTokenTtl, std::chrono::seconds(900));
  EXPECT_EQ(d->smtp.from, "nao-responder@exemplo.ao");

  // An empty or non-smtp URL, an empty sender, a TTL of 10 and the text "1h" are each refused,
  // while a TTL of 900 is accepted above.
  const std::pair<std::string, std::string> broken[] = {
      {"NIMBORA_SMTP_URL", ""}, {"NIMBORA_SMTP_URL", "http://mail"}, {"NIMBORA_SMTP_FROM", ""},
      {"NIMBORA_ACCESS_TOKEN_TTL", "10"}, {"NIMBORA_ACCESS_TOKEN_TTL", "1h"}};
  for (const auto& [name, value] : broken) {
    auto values = complete;
    values[name] = value;
    try {
      read(values);
      ADD_FAILURE() << name << "=" << value << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace nimbora::backend::auth
