#include <gtest/gtest.h>

#include "backend/auth/settings.hpp"

namespace nimbora::backend::auth {
namespace {

// There is no default secret: a missing or unusable setting stops the start and is named.
TEST(AuthSettings, RefusesToStartWithoutItsSecretOrSite) {
  const auto complete = [] {
    AuthSettings s;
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
