/*
 * Checks and normalises tax numbers and e-mail addresses. Every input is trimmed with
 * core::jsTrim, and characters are tested against plain ASCII ranges.
 */
#include "client/companies/identity_rules.hpp"

#include <cctype>

#include "client/core/text.hpp"

namespace nimbora::companies {

namespace {

// The ranges are written out instead of using std::isdigit or std::isupper, so the result never
// depends on the locale. letter accepts only upper case, which is why validNif normalises first.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string normalizeNif(std::string_view nif) {
  std::string out = core::jsTrim(nif);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool validNif(std::string_view nif) {
  const std::string n = normalizeNif(nif);
  if (n.size() == 10) {
    for (char c : n) {
      if (!digit(c)) return false;
    }
    return true;
  }
  if (n.size() == 14) {
    for (size_t i = 0; i < 14; ++i) {
      // The 14-character form: positions 0 to 8 are digits, 9 and 10 are letters, and 11 to 13 are
      // digits. For example, 000000000AA000 passes and 000000000A0000 fails.
      const bool ok = (i < 9 || i >= 11) ? digit(n[i]) : letter(n[i]);
      if (!ok) return false;
    }
    return true;
  }
  return false;
}

// Excludes the 14-character form, so only ten digits pass.
bool validCompanyNif(std::string_view nif) { return validNif(nif) && normalizeNif(nif).size() == 10; }

bool validEmail(std::string_view email) {
  const std::string e = core::jsTrim(email);
  // As /^\S+@\S+\.\S+$/: no white space anywhere (Unicode spaces included), some "@" with
  // text before it, and after it a "." with text on both sides.
  for (size_t i = 0; i < e.size();) {
    const unsigned char c = static_cast<unsigned char>(e[i]);
    // The length of the UTF-8 sequence is read from its lead byte. A sequence cut off by the end
    // of the string makes the address invalid.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + len > e.size()) return false;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(e[i + k]) & 0x3F);
    if (core::isJsSpace(cp)) return false;
    i += len;
  }
  for (size_t at = 1; at < e.size(); ++at) {
    if (e[at] != '@') continue;
    for (size_t dot = at + 2; dot + 1 < e.size(); ++dot) {
      if (e[dot] == '.') return true;
    }
  }
  return false;
}

std::string normalizeEmail(std::string_view email) {
  std::string out = core::jsTrim(email);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace nimbora::companies
