#pragma once
// Browser profiles and CSRF protection for the web edition.
//
// A profile is a random id the server issued (store::BrowserProfiles), kept in an HttpOnly,
// SameSite=Lax cookie; it keys the client's per-browser storage. Every state-changing request
// must carry the CSRF token of its profile, an HMAC of the profile id under a secret kept in the
// data folder: htmx sends it in the X-CSRF-Token header, plain forms in the hidden field "_csrf".
#include <filesystem>
#include <string>
#include <string_view>

#include "client/core/random.hpp"
#include "client/web/http.hpp"

namespace nimbora::web {

inline constexpr std::string_view kProfileCookie = "nimbora_perfil";
inline constexpr std::string_view kCsrfHeader = "X-CSRF-Token";
inline constexpr std::string_view kCsrfField = "_csrf";

bool isUnsafeMethod(std::string_view method);

// Headers every answer carries: a Content-Security-Policy that allows only the app's own
// scripts, styles, images and connections (inline styles for the brand palette, never an inline
// script), no framing, no content sniffing, and the referrer kept to this origin, or none at all
// from a page whose address is a secret (a share or invitation link).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'; "
    "frame-ancestors 'none'";
void addSecurityHeaders(Response& resp, bool secretAddress);

class Security {
 public:
  explicit Security(std::string secret);
  // Reads the secret from `file`, creating it (mode 0600) with 32 random bytes when missing.
  static Security fromFile(const std::filesystem::path& file);

  static bool validProfileId(std::string_view id);
  static std::string newProfileId() { return core::randomHex(16); }
  // The cookie that carries a profile id: HttpOnly, and SameSite=Lax so that a plain link from
  // another site still arrives signed in (changes need the CSRF token whatever the cookie).
  Cookie profileCookie(const std::string& profileId) const;

  std::string csrfToken(std::string_view profileId) const;
  // True for safe methods, or when the request carries its profile's token.
  bool checkCsrf(const Request& req) const;

 private:
  std::string secret_;
};

}  // namespace nimbora::web
