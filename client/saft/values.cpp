#include "client/saft/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/saft/xml_writer.hpp"

namespace nimbora::saft {

namespace {

// Length of the UTF-8 sequence that starts with byte `c` (1 for a stray continuation byte).
std::size_t sequenceLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// A space that the builder folds: ASCII white space and the no-break space pasted text brings.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
  return 0;
}

void foldText(std::string& out, std::string_view value, std::size_t max, std::string_view fallback) {
  out.clear();
  std::size_t chars = 0;
  bool pendingBlank = false;
  for (std::size_t i = 0; i < value.size() && chars < max;) {
    if (const std::size_t n = spaceAt(value, i)) {
      pendingBlank = !out.empty();
      i += n;
      continue;
    }
    if (pendingBlank) {
      out.push_back(' ');
      pendingBlank = false;
      if (++chars == max) break;
    }
    const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(value[i])), value.size() - i);
    out.append(value.substr(i, n));
    i += n;
    ++chars;
  }
  // A cut that lands just after a blank leaves it at the end.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty()) out.assign(fallback);
}

// True when folding surely leaves the value as it is: no more bytes than `max` (so no more
// characters), blanks single and inside, no other byte below 0x20 and no 0xC2 (which may start a
// no-break space). Eight bytes at a time; a false answer only costs the slow way.
bool alreadyFolded(std::string_view value, std::size_t max) {
  const std::size_t n = value.size();
  if (n == 0 || n > max || value.front() == ' ' || value.back() == ' ') return false;
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u, lows = 0x7F7F7F7F7F7F7F7Fu;
  std::uint64_t lastBlank = 0;
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t x;
    if (n - i >= 8) {
      std::memcpy(&x, value.data() + i, 8);
    } else {
      // "a" past the end: neither low nor a blank.
      x = loadShort(value.data() + i, n - i) | 0x6161616161616161u << ((n - i) * 8);
    }
    // Any byte below 0x20, or equal to 0xC2 (both found by borrows, enough to tell "any").
    const std::uint64_t c2 = x ^ (ones * 0xC2);
    if ((((x - ones * 0x20) & ~x) | ((c2 - ones) & ~c2)) & highs) return false;
    // Blanks exactly, to find two in a row, across the eight bytes before as well.
    const std::uint64_t b = x ^ (ones * 0x20);
    const std::uint64_t blanks = ~(((b & lows) + lows) | b | lows);
    if ((blanks & (blanks << 8)) || (lastBlank && (blanks & 0x80))) return false;
    lastBlank = blanks >> 63;
  }
  return true;
}

}  // namespace

std::string saftText(std::string_view value, std::size_t max, std::string_view fallback) {
  std::string out;
  out.reserve(std::min(value.size(), max * 4));
  foldText(out, value, max, fallback);
  return out;
}

std::string_view saftTextView(std::string_view value, std::size_t max, std::string_view fallback, std::string& scratch) {
  if (alreadyFolded(value, max)) return value;
  foldText(scratch, value, max, fallback);
  return scratch;
}

namespace {

// k/100 with two decimals.
char* writeHundredths(char* out, long long k) {
  if (k < 0) {
    *out++ = '-';
    k = -k;
  }
  out = std::to_chars(out, out + 20, k / 100).ptr;
  *out++ = '.';
  *out++ = static_cast<char>('0' + k % 100 / 10);
  *out++ = static_cast<char>('0' + k % 10);
  return out;
}

}  // namespace

char* writeMoney(char* out, double v) {
  const double r = documents::roundMoney(v);
  // r is the double nearest some k/100; below 1e13 it lies within a thousandth of it, so its
  // text to two places is k's. Beyond, and for NaN, the general form.
  if (std::fabs(r) < 1e13) return writeHundredths(out, std::llround(r * 100));
  const std::string s = core::jsToFixed(r, 2);
  return std::copy(s.begin(), s.end(), out);
}

char* writeCents(char* out, double rounded) {
  // Rounding such a value again gives it back (see writeMoney), so k is at hand.
  if (std::fabs(rounded) < 1e13) return writeHundredths(out, std::llround(rounded * 100));
  return writeMoney(out, rounded);
}

std::string saftMoney(double v) {
  char buf[kNumberChars];
  return std::string(buf, writeMoney(buf, v));
}

char* writeNumber(char* out, double v) {
  const double k = core::jsRound(v * 1e6);
  // Below 2^32 a double's spacing is under half a millionth, so the shortest text of k / 1e6
  // is k's digits with the point six places in, trailing zeros dropped.
  if (std::fabs(k) < 4e15) {
    auto n = static_cast<long long>(k);
    if (n == 0) return std::copy_n("0.00", 4, out);  // no "-0"
    if (n < 0) {
      *out++ = '-';
      n = -n;
    }
    out = std::to_chars(out, out + 20, n / 1000000).ptr;
    long long fraction = n % 1000000;
    if (fraction == 0) return std::copy_n(".00", 3, out);
    int digits = 6;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    *out++ = '.';
    for (int i = digits - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    return out + digits;
  }
  double r = k / 1e6;
  if (r == 0) r = 0;  // no "-0"
  std::string s = core::jsNumberText(r);
  if (s.find_first_of(".e") == std::string::npos) s += ".00";
  return std::copy(s.begin(), s.end(), out);
}

std::string saftNumber(double v) {
  char buf[kNumberChars];
  return std::string(buf, writeNumber(buf, v));
}

std::string saftDateTime(std::string_view value) {
  if (value.size() <= 10) return std::string(value) + "T00:00:00";
  return std::string(value.substr(0, 19));
}

std::string_view saftPeriodView(std::string_view date) {
  static constexpr std::string_view kMonths[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  if (date.size() < 7) return kMonths[0];
  const int month = (date[5] - '0') * 10 + (date[6] - '0');
  return kMonths[month >= 1 && month <= 12 ? month - 1 : 0];
}

std::string_view paymentMechanismCode(std::string_view method) {
  // Upper case by Portuguese rules, so that "DÉBITO" matches as "débito" does.
  const std::string m = core::upper(method);
  const auto has = [&](std::string_view part) { return m.find(part) != std::string::npos; };
  if (has("NUMER") || has("DINHEIRO") || has("CASH")) return "NU";
  if (has("TRANSFER")) return "TB";
  if (has("CHEQUE")) return "CH";
  if (has("MULTICAIXA") || has("MB") || has("REFERÊNCIA") || has("REFERENCIA")) return "MB";
  if (has("DÉBITO") || has("DEBITO")) return "CD";
  if (has("CART") || has("CRÉDITO") || has("CREDITO")) return "CC";
  return "OU";
}

}  // namespace nimbora::saft
