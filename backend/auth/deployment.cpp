/*
 * Builds the auth service's Deployment from named settings fetched through a caller-supplied
 * reader, treating an empty value as unset. Without a site URL it returns nothing. Otherwise the
 * SMTP URL and sender are required and checked, the credentials, redirect origins and token
 * lifetime are optional, and the assembled AuthSettings pass checkSettings before the result is
 * returned.
 */
#include "backend/auth/deployment.hpp"

#include <charconv>
#include <stdexcept>

namespace nimbora::backend::auth {

std::optional<Deployment> readDeployment(const SettingReader& get, const std::string& jwtSecret,
                                         const std::string& publishableKey) {
  const auto value = [&](const char* name) -> std::optional<std::string> {
    auto v = get(name);
    if (!v || v->empty()) return std::nullopt;
    return v;
  };
  const auto required = [&](const char* name) {
    auto v = value(name);
    if (!v) throw std::invalid_argument(std::string("falta a definição ") + name + " (o serviço de autenticação precisa dela com NIMBORA_SITE_URL)");
    return *v;
  };
  const auto site = value("NIMBORA_SITE_URL");
  if (!site) return std::nullopt;

  Deployment d;
  d.auth.siteUrl = *site;
  d.auth.jwtSecret = jwtSecret;
  d.auth.publishableKey = publishableKey;
  d.smtp.url = required("NIMBORA_SMTP_URL");
  // rfind at position 0 is a prefix test: the URL must start with one of the two schemes.
  if (d.smtp.url.rfind("smtp://", 0) != 0 && d.smtp.url.rfind("smtps://", 0) != 0) {
    throw std::invalid_argument("NIMBORA_SMTP_URL tem de começar por smtp:// ou smtps://");
  }
  d.smtp.from = required("NIMBORA_SMTP_FROM");
  d.smtp.user = value("NIMBORA_SMTP_USER").value_or("");
  d.smtp.password = value("NIMBORA_SMTP_PASSWORD").value_or("");
  if (auto origins = value("NIMBORA_AUTH_REDIRECT_ORIGINS")) {
    size_t start = 0;
    // The loop runs while start <= size so the piece after the last comma is read; when no comma
    // remains, min turns npos into size and start becomes size + 1, ending it. "a.host, ,b.host"
    // yields "a.host" and "b.host", and blank pieces are dropped.
    while (start <= origins->size()) {
      const size_t comma = std::min(origins->find(',', start), origins->size());
      std::string one = origins->substr(start, comma - start);
      while (!one.empty() && one.front() == ' ') one.erase(0, 1);
      while (!one.empty() && one.back() == ' ') one.pop_back();
      if (!one.empty()) d.auth.redirectOrigins.push_back(one);
      start = comma + 1;
    }
  }
  if (auto ttl = value("NIMBORA_ACCESS_TOKEN_TTL")) {
    long seconds = 0;
    const auto [end, ec] = std::from_chars(ttl->data(), ttl->data() + ttl->size(), seconds);
    // The whole text must be a number: "90s" stops early and is refused, and so are values outside
    // 60 to 86400.
    if (ec != std::errc() || end != ttl->data() + ttl->size() || seconds < 60 || seconds > 86400) {
      throw std::invalid_argument("NIMBORA_ACCESS_TOKEN_TTL tem de ser um número de segundos entre 60 e 86400");
    }
    d.auth.accessTokenTtl = std::chrono::seconds(seconds);
  }
  checkSettings(d.auth);
  return d;
}

}  // namespace nimbora::backend::auth
