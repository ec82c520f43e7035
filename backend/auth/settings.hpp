#pragma once
// The auth service's deployment settings. There is no default secret: a service built without
// one refuses to start and names the missing setting.
#include <chrono>
#include <string>
#include <vector>

namespace nimbora::backend::auth {

struct AuthSettings {
  std::string jwtSecret;         // NIMBORA_JWT_SECRET, at least 32 bytes
  std::string siteUrl;           // NIMBORA_SITE_URL: the client's origin, base of the e-mail links
  std::vector<std::string> redirectOrigins;  // further origins an e-mail link may lead to
  std::string publishableKey;    // when set, every call must carry it as `apikey`
  std::chrono::seconds accessTokenTtl{3600};
  std::chrono::hours confirmationTtl{24};
  std::chrono::minutes recoveryTtl{30};
  std::chrono::minutes challengeTtl{5};
  // Wrong TOTP codes in a row that lock a factor, and for how long.
  int factorMaxFailures = 5;
  std::chrono::minutes factorLockout{5};
  // Session policy answered to the client (touch_session); the backend also refuses to refresh
  // a session older than maxHours.
  double idleMinutes = 30;
  double maxHours = 12;
};

// Throws std::invalid_argument naming the first setting that is missing or unusable.
void checkSettings(const AuthSettings& settings);

}  // namespace nimbora::backend::auth
