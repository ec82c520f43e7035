/*
 * Issues and checks browser profile ids and CSRF tokens, and adds default security headers to
 * answers. A Security is built once from a secret, usually through fromFile. csrfToken derives a
 * profile's token as an HMAC-SHA256 of its id under that secret. checkCsrf recomputes the token
 * for each unsafe request and compares it in constant time with the one the request sent.
 */
#include "client/web/security.hpp"

#include "client/core/random.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace nimbora::web {

bool isUnsafeMethod(std::string_view m) { return !(m == "GET" || m == "HEAD" || m == "OPTIONS"); }

// A header is added only when the response has none of that name, so a value the handler set
// itself is kept.
void addSecurityHeaders(Response& resp, bool secretAddress) {
  auto set = [&](const char* name, std::string_view value) {
    if (resp.headerValue(name).empty()) resp.headers.emplace(name, std::string(value));
  };
  set("Content-Security-Policy", kContentSecurityPolicy);
  set("X-Content-Type-Options", "nosniff");
  set("X-Frame-Options", "DENY");
  set("Referrer-Policy", secretAddress ? "no-referrer" : "same-origin");
}

Security::Security(std::string secret) : secret_(std::move(secret)) {
  if (secret_.size() < 16) throw std::invalid_argument("segredo curto demais");
}

Security Security::fromFile(const std::filesystem::path& file) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream ss;
      ss << in.rdbuf();
      std::string s = ss.str();
      // The whole file content, bytes as read, is the secret; a file shorter than 32 bytes counts
      // as missing and is overwritten below.
      if (s.size() >= 32) return Security(s);
    }
  }
  std::string secret = core::randomHex(32);
  std::filesystem::create_directories(file.parent_path());
  // The 0600 mode applies only when the file is created; an existing short file is truncated and
  // keeps its mode.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("não foi possível guardar o segredo em " + file.string());
  bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("não foi possível guardar o segredo em " + file.string());
  return Security(secret);
}

bool Security::validProfileId(std::string_view id) {
  // Exactly 32 characters, lowercase hex only: an id in uppercase is refused.
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Cookie Security::profileCookie(const std::string& profileId) const {
  Cookie c;
  c.name = std::string(kProfileCookie);
  c.value = profileId;
  // Ten years in seconds, 315,360,000.
  c.maxAgeSeconds = 10L * 365 * 24 * 3600;
  c.httpOnly = true;
  c.sameSite = "Lax";
  return c;
}

std::string Security::csrfToken(std::string_view profileId) const {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(profileId.data()), profileId.size(), md, &len);
  return core::toHex(md, len);
}

bool Security::checkCsrf(const Request& req) const {
  if (!isUnsafeMethod(req.method)) return true;
  // An unsafe request without a profile can never carry a valid token.
  if (req.profileId.empty()) return false;
  std::string token = req.header(kCsrfHeader);
  // The header is read first; the form field is used only when the header is empty or absent.
  if (token.empty()) token = req.formValue(std::string(kCsrfField));
  return !token.empty() && core::constantTimeEquals(token, csrfToken(req.profileId));
}

}  // namespace nimbora::web
