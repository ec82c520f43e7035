/*
 * UTF-8 text helpers. decode reads code points leniently for jsTrim and cleanSearch; sequenceAt
 * applies strict rules for validUtf8 and repairUtf8. parseNumber trims with jsTrim before
 * std::from_chars. initials picks letters and then upper-cases them through ICU with the
 * Portuguese locale. windows1252ToUtf8 maps each byte to a code point and encodes it with
 * appendUtf8.
 */
#include "client/core/text.hpp"

#include <charconv>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace nimbora::core {

namespace {

// Decodes one UTF-8 sequence at `pos`; malformed bytes come back one at a time as themselves.
char32_t decode(std::string_view s, size_t pos, size_t& length) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char lead = b(0);
  length = 1;
  if (lead < 0x80) return lead;
  // A byte with no valid lead pattern, or a sequence cut off by the end of the text, comes back as
  // itself with length 1.
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || pos + n > s.size()) return lead;
  // 0x7F >> n keeps the lead's payload bits (0x1F, 0x0F or 0x07). For "é" (C3 A9), this gives 0x03
  // << 6 | 0x29 = 0xE9.
  char32_t c = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return lead;
    c = (c << 6) | (b(i) & 0x3F);
  }
  length = n;
  return c;
}

}  // namespace

bool isJsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string jsTrim(std::string_view text) {
  // begin and end are byte offsets of the first non-space character and just past the last one;
  // inner spaces stay.
  size_t begin = 0, end = 0, pos = 0;
  bool seen = false;
  while (pos < text.size()) {
    size_t len = 1;
    const char32_t c = decode(text, pos, len);
    if (!isJsSpace(c)) {
      if (!seen) begin = pos;
      seen = true;
      end = pos + len;
    }
    pos += len;
  }
  // Empty or all-space text gives empty text.
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool isBlank(std::string_view text) { return jsTrim(text).empty(); }

std::string cleanSearch(std::string_view text) {
  const std::string trimmed = jsTrim(text);
  std::string out;
  out.reserve(trimmed.size());
  size_t pos = 0;
  while (pos < trimmed.size()) {
    size_t len = 1;
    const char32_t c = decode(trimmed, pos, len);
    // Separators and Unicode spaces all become one ASCII space. Checking out.back() collapses
    // runs, so "a, b" gives "a b".
    const bool space = isJsSpace(c) || c == ',' || c == '(' || c == ')' || c == '%' || c == '*' || c == '\\';
    if (space) {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out.append(trimmed, pos, len);
    }
    pos += len;
  }
  return out;
}

std::optional<double> parseNumber(std::string_view typed) {
  std::string t;
  // After trimming, only ASCII spaces are dropped. "1 250,5" becomes "1250.5", while "1.000,50"
  // becomes "1.000.50" and fails the end check below.
  for (char c : jsTrim(typed)) {
    if (c == ' ') continue;
    t += c == ',' ? '.' : c;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Any leftover character fails the end check; a value too large for a double sets ec. isfinite
  // rejects the "inf" and "nan" texts that from_chars parses.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there does not start one.
std::size_t sequenceAt(std::string_view t, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // Starting at C2 excludes overlong two-byte leads; continuation bytes and F5 and above fall
  // through and return 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > t.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceAt(text, i);
    if (n == 0) {
      // Each bad byte gets its own U+FFFD, so a truncated E2 82 at the end gives two of them.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    // Counts every byte that is not a continuation byte, which equals the code points only for
    // valid text.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string upper(std::string_view text) {
  std::string out;
  // ICU applies full case mapping, so the result can be longer than the input.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale("pt"))
      .toUTF8String(out);
  return out;
}

std::string initials(std::string_view name) {
  std::string letters;
  int words = 0;
  std::size_t i = 0;
  // Only ASCII space and tab separate words, so "  ana  maria silva" gives "AM".
  while (i < name.size() && words < 2) {
    while (i < name.size() && (name[i] == ' ' || name[i] == '\t')) ++i;
    if (i >= name.size()) break;
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(name[i]);
    // The lead byte alone sets the length, and a stray continuation byte counts as one byte;
    // substr clamps a truncated tail.
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    letters.append(name.substr(i, len));
    ++words;
    while (i < name.size() && name[i] != ' ' && name[i] != '\t') ++i;
  }
  return upper(letters);
}

namespace {

void appendUtf8(std::string& out, char32_t c) {
  // Three bytes suffice, because callers pass only byte values or table entries below U+10000.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string windows1252ToUtf8(std::string_view text) {
  // 0x80 to 0x9F; the rest of the upper half is Latin-1.
  static constexpr char16_t high[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Bytes 0x80 to 0x9F are looked up at b - 0x80; every other byte is its own code point, so
    // 0xE9 becomes C3 A9.
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
  }
  return out;
}

}  // namespace nimbora::core
