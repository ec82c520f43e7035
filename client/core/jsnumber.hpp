#pragma once
// Number helpers with the exact semantics of JavaScript's Number, so that amounts, keys and
// texts come out the same as the figures the backend and the exported files expect.
#include <cmath>
#include <string>

namespace nimbora::core {

// Math.round: halves go toward +infinity (jsRound(-2.5) == -2, jsRound(2.5) == 3), which is not
// std::round. Computed as floor(x) plus one when x - floor(x) >= 0.5; that form never yields a
// negative zero for inputs in [-0.5, 0), so amounts built on it never print as "-0".
inline double jsRound(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1.0 : f;
}

// String(number): the shortest decimal text that reads back as the same double, laid out as
// JavaScript does: plain digits for 1e-7 < |x| < 1e21, exponent form ("1e+21", "1.5e-7")
// outside; "0" for both zeros; "NaN", "Infinity", "-Infinity".
std::string jsNumberText(double x);

// Number.prototype.toFixed(digits), digits 0..100: the exact binary value rounded half up to
// that many decimals (2.5 -> "3", 1.005 -> "1.00" because 1.005 is stored just below the half).
// |x| >= 1e21 gives jsNumberText(x). As in JavaScript, a negative value that rounds to zero
// keeps its sign ("-0.00"); -0 itself gives "0.00".
std::string jsToFixed(double x, int digits);

}  // namespace nimbora::core
