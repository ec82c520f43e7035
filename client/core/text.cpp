#include "client/core/text.hpp"

#include <charconv>
#include <cmath>

namespace nimbora::core {

namespace {

// Decodes one UTF-8 sequence at `pos`; malformed bytes come back one at a time as themselves.
char32_t decode(std::string_view s, size_t pos, size_t& length) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char lead = b(0);
  length = 1;
  if (lead < 0x80) return lead;
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || pos + n > s.size()) return lead;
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
  for (char c : jsTrim(typed)) {
    if (c == ' ') continue;
    t += c == ',' ? '.' : c;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace nimbora::core
