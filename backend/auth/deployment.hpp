#pragma once
// The auth service's deployment settings as nimbora-backend reads them (its file, then the
// environment): NIMBORA_SITE_URL turns the service on; then NIMBORA_SMTP_URL and
// NIMBORA_SMTP_FROM are required, NIMBORA_SMTP_USER, NIMBORA_SMTP_PASSWORD,
// NIMBORA_AUTH_REDIRECT_ORIGINS (comma-separated) and NIMBORA_ACCESS_TOKEN_TTL (seconds) optional.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/auth/mail.hpp"
#include "backend/auth/settings.hpp"

namespace nimbora::backend::auth {

inline constexpr const char* kDeploymentSettings[] = {
    "NIMBORA_SITE_URL",      "NIMBORA_SMTP_URL",           "NIMBORA_SMTP_FROM",       "NIMBORA_SMTP_USER",
    "NIMBORA_SMTP_PASSWORD", "NIMBORA_AUTH_REDIRECT_ORIGINS", "NIMBORA_ACCESS_TOKEN_TTL"};

struct Deployment {
  AuthSettings auth;
  SmtpSettings smtp;
};

using SettingReader = std::function<std::optional<std::string>(std::string_view name)>;

// Nothing when NIMBORA_SITE_URL is unset (the backend serves no /auth/v1). Throws
// std::invalid_argument naming a missing or unusable setting otherwise; the secret and the
// publishable key are the backend's own.
std::optional<Deployment> readDeployment(const SettingReader& get, const std::string& jwtSecret,
                                         const std::string& publishableKey);

}  // namespace nimbora::backend::auth
