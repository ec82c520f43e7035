#include "client/core/jsnumber.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace nimbora::core {

std::string jsNumberText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";  // both zeros

  // Shortest round-trip digits in scientific form, e.g. "1.2345e+02".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string out;
  const char* p = buf;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  std::string digits;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  // to_chars always writes an exponent here, with a sign ("e+02"); the buffer is not terminated.
  int exp10 = 0;
  const char* e = p + 1;
  if (e < res.ptr && *e == '+') ++e;
  std::from_chars(e, res.ptr, exp10);
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;  // value = 0.digits × 10^n

  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

namespace {

// True when a (finite, >= 0) lies exactly halfway between two multiples of 10^-digits.
// a = m·2^e with m odd-part o: a·10^d·2 = o·5^d·2^(tz+e+d+1), odd exactly when that power is 0.
bool exactHalf(double a, int digits) {
  if (a == 0) return false;
  int ex = 0;
  const double fr = std::frexp(a, &ex);  // a = fr·2^ex, fr in [0.5, 1)
  const auto m = static_cast<std::uint64_t>(std::ldexp(fr, 53));
  const int e = ex - 53;
  return std::countr_zero(m) + e + digits + 1 == 0;
}

}  // namespace

std::string jsToFixed(double x, int digits) {
  if (digits < 0 || digits > 100) throw std::out_of_range("Número de casas decimais fora de 0 a 100.");
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21) return jsNumberText(x);

  const bool negative = x < 0;  // -0 prints without a sign
  const double a = std::fabs(x);
  char buf[160];
  std::string s;
  if (exactHalf(a, digits)) {
    // to_chars breaks exact ties to even; JavaScript takes the larger candidate. One more
    // digit is exact (it ends in 5): drop it and add one unit in the last place.
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, digits + 1);
    s.assign(buf, r.ptr);
    s.pop_back();
    if (s.back() == '.') s.pop_back();
    std::size_t i = s.size();
    bool carry = true;
    while (carry && i > 0) {
      --i;
      if (s[i] == '.') continue;
      if (s[i] == '9') {
        s[i] = '0';
      } else {
        ++s[i];
        carry = false;
      }
    }
    if (carry) s.insert(s.begin(), '1');
  } else {
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, digits);
    s.assign(buf, r.ptr);
  }
  return negative ? "-" + s : s;
}

}  // namespace nimbora::core
