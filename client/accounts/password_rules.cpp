/*
 * Classifies a password's characters in one pass over its UTF-8 bytes. The acceptance rule and the
 * 0 to 5 strength score both come from the resulting flags. passwordStrength indexes the six
 * labels with the score, and strengthTone maps the score to the meter's colour name.
 */
#include "client/accounts/password_rules.hpp"

#include <array>

namespace nimbora::accounts {

namespace {

// Counts characters, not bytes, and records which classes occur; letter is set together with lower
// or upper.
struct Classes {
  size_t length = 0;
  bool lower = false, upper = false, digit = false, other = false, letter = false;
};

// Letters beyond ASCII (accented Portuguese letters) count as letters: a two-byte UTF-8
// sequence from the Latin-1 supplement and Latin Extended-A.
Classes classify(std::string_view s) {
  Classes c;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone: below 0x80 is one byte, 0xE0 to 0xEF three, 0xF0
    // and up four, anything else two; the following bytes are skipped by the jump.
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    ++c.length;
    if (len == 1) {
      if (b >= 'a' && b <= 'z') c.lower = c.letter = true;
      else if (b >= 'A' && b <= 'Z') c.upper = c.letter = true;
      else if (b >= '0' && b <= '9') c.digit = true;
      else c.other = true;
    } else if (len == 2 && i + 1 < s.size()) {
      // Two-byte code point, e.g. "é" is C3 A9: (0x03 << 6) | 0x29 = 0xE9, a lower-case letter.
      // 0xD7 (×) and 0xF7 (÷) fall to other.
      const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) c.upper = c.letter = true;
      else if (cp >= 0xDF && cp <= 0xFF && cp != 0xF7) c.lower = c.letter = true;
      else c.other = true;
    } else {
      c.other = true;
    }
    i += len;
  }
  return c;
}

constexpr std::array<std::string_view, 6> kLabels = {"Muito fraca", "Fraca", "Razoável", "Boa", "Forte", "Muito forte"};

}  // namespace

bool passwordAcceptable(std::string_view password) {
  const Classes c = classify(password);
  return c.length >= 8 && c.letter && c.digit;
}

PasswordStrength passwordStrength(std::string_view password) {
  const Classes c = classify(password);
  int score = 0;
  if (c.length >= 8) ++score;
  if (c.length >= 12) ++score;
  if (c.lower && c.upper) ++score;
  if (c.digit) ++score;
  if (c.other) ++score;
  // Five one-point tests keep the score between 0 and 5, within the six labels. E.g. "abcdefgh1"
  // scores 2 (length 8 and a digit) and gets kLabels[2].
  return {score, kLabels[static_cast<size_t>(score)]};
}

std::string_view strengthTone(int score) {
  if (score <= 2) return "danger";
  if (score == 3) return "warning";
  return "success";
}

}  // namespace nimbora::accounts
