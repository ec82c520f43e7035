/*
 * Provides the TOTP pieces that enrolment and sign-in use: base32 for secrets, the HMAC-SHA-1 code
 * of a 30-second step, checks across neighbouring steps, and the otpauth URI with a grouped
 * display form. verifyTotp normalises the typed code, decodes the secret and compares it with the
 * codes of the previous, current and next steps. otpauthUri percent-encodes the issuer and account
 * with encodeUriComponent.
 */
#include "client/accounts/totp.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "client/core/app_error.hpp"

namespace nimbora::accounts {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string base32Encode(const std::vector<unsigned char>& bytes) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      // Takes the top five pending bits. E.g. the single byte 0xFF emits 31 ('7') here and then
      // pads its last 3 bits to 28 ('4'), giving "74".
      out += kAlphabet[(buffer >> (bits - 5)) & 0x1F];
      bits -= 5;
    }
  }
  // Pads the remaining bits with zeros on the right. 20 bytes are 160 bits, exactly 32 characters,
  // so a new secret has no partial group.
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 0x1F];
  return out;
}

std::vector<unsigned char> base32Decode(std::string_view text) {
  std::vector<unsigned char> out;
  unsigned buffer = 0;
  int bits = 0;
  for (char raw : text) {
    if (space(raw) || raw == '=') continue;
    const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
    const auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) throw core::AppError("Segredo inválido", core::codes::validation);
    buffer = (buffer << 5) | static_cast<unsigned>(pos);
    bits += 5;
    if (bits >= 8) {
      // Emits a byte as soon as 8 bits are pending. "74" gives 0x3FC over 10 bits, so 0xFF comes
      // out and the 2 leftover bits are dropped.
      out.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

std::string newTotpSecret() {
  std::vector<unsigned char> bytes(20);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw core::AppError("A verificação 2FA exige HTTPS ou localhost.");
  }
  return base32Encode(bytes);
}

std::string totpCode(const std::vector<unsigned char>& key, std::uint64_t counter) {
  unsigned char message[8];
  // The counter is hashed as 8 big-endian bytes.
  for (int i = 7; i >= 0; --i) {
    message[i] = static_cast<unsigned char>(counter & 0xFF);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  // Gives HMAC a valid pointer even when the key is empty.
  static const unsigned char kEmpty = 0;
  if (!HMAC(EVP_sha1(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()), message, sizeof message,
            mac, &macLength) ||
      macLength < 20) {
    throw core::AppError("A verificação 2FA exige HTTPS ou localhost.");
  }
  // The low nibble of the last byte picks four bytes. The offset is at most 15, so offset + 3
  // stays within a 20-byte SHA-1 MAC, and the top bit is masked off.
  const unsigned offset = mac[macLength - 1] & 0x0F;
  const std::uint32_t value = ((static_cast<std::uint32_t>(mac[offset]) & 0x7F) << 24) |
                              (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                              (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  std::string code = std::to_string(value % 1000000);
  // Left-pads to six digits: 1234 becomes "001234".
  return std::string(6 - code.size(), '0') + code;
}

std::uint64_t totpCounter(core::TimePoint now) {
  const long long ms = core::epochMs(now);
  // Times before the epoch map to step 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms / 30000);
}

bool verifyTotp(std::string_view secret, std::string_view code, core::TimePoint now) {
  std::string digits;
  for (char c : code) {
    if (!space(c)) digits += c;
  }
  if (digits.size() != 6) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const auto key = base32Decode(secret);
  const std::uint64_t counter = totpCounter(now);
  bool match = false;
  for (int delta = -1; delta <= 1; ++delta) {
    // At step 0 there is no earlier step, so the unsigned counter does not wrap around.
    if (delta < 0 && counter == 0) continue;
    // Every step is computed, so the answer takes the same time whichever one matched.
    match = (totpCode(key, counter + static_cast<std::uint64_t>(static_cast<long long>(delta))) == digits) || match;
  }
  return match;
}

std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string otpauthUri(std::string_view account, std::string_view secret, std::string_view issuer) {
  // An empty account appears as "conta" in the label.
  const std::string who = account.empty() ? std::string("conta") : std::string(account);
  const std::string is = encodeUriComponent(issuer);
  // The secret goes in unescaped, since base32 characters need none.
  return "otpauth://totp/" + is + ":" + encodeUriComponent(who) + "?secret=" + std::string(secret) + "&issuer=" + is +
         "&algorithm=SHA1&digits=6&period=30";
}

std::string groupSecret(std::string_view secret) {
  std::string out;
  for (size_t i = 0; i < secret.size(); ++i) {
    // Puts a space before each character whose index is a multiple of four: "ABCDEFGHIJ" becomes
    // "ABCD EFGH IJ".
    if (i > 0 && i % 4 == 0) out += ' ';
    out += secret[i];
  }
  return out;
}

}  // namespace nimbora::accounts
