/*
 * Tests helpers that reproduce JavaScript number behaviour in C++: Math.round, number-to-string
 * and toFixed. They let figures formatted here match what a browser shows for the same double,
 * including its binary rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/core/jsnumber.hpp"

using nimbora::core::jsNumberText;
using nimbora::core::jsRound;
using nimbora::core::jsToFixed;

// Here -2.5 goes to -2 and -0.5 to 0, unlike std::round. A result that would be negative zero
// comes back as plain zero, and integers beyond 2^52 are returned unchanged.
TEST(JsNumber, RoundSendsHalvesTowardPositiveInfinity) {
  struct Case {
    double in, out;
  } cases[] = {
      {2.5, 3},   {-2.5, -2}, {-0.5, 0},  {0.5, 1}, {1.4999999999999998, 1}, {-12.5000001, -13},
      // floor(x + 0.5) would give 1 here: 0.49999999999999994 + 0.5 rounds up to 1 in binary.
      {0.49999999999999994, 0}, {4503599627370497.0, 4503599627370497.0}, {-7, -7},
  };
  for (const auto& c : cases) EXPECT_EQ(jsRound(c.in), c.out) << c.in;
  EXPECT_FALSE(std::signbit(jsRound(-0.2))) << "no negative zero";
}

// Output uses the fewest digits that read back to the same double. Plain notation runs from 1e-6
// up to below 1e21, and exponent notation with a signed exponent is used otherwise. NaN and
// Infinity are spelled as JavaScript spells them.
TEST(JsNumber, TextIsShortestRoundTripInJavaScriptLayout) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1.005, "1.005"},
      {-0.125, "-0.125"},
      {100, "100"},
      {6.5, "6.5"},
      {-0.0, "0"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e22, "1.5e+22"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.23e-18, "1.23e-18"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-2565.26, "-2565.26"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsNumberText(c.in), c.out) << c.out;
}

// Rounding uses the stored binary value, so 1.005 and 9.995 round down while 2.5 rounds up. A
// negative result keeps its minus even when it rounds to zero, but -0.0 does not. Values of 1e21
// and above fall back to exponent text, and more than 100 digits throws.
TEST(JsNumber, ToFixedRoundsTheExactValueHalfUp) {
  struct Case {
    double in;
    int digits;
    const char* out;
  } cases[] = {
      {0.5, 0, "1"},          {2.5, 0, "3"},       {1.25, 1, "1.3"},          {99.5, 0, "100"},
      {9.5, 0, "10"},         {-1.5, 0, "-2"},     {1.005, 2, "1.00"},        {9.995, 2, "9.99"},
      {2924.4, 2, "2924.40"}, {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"},        {1e21, 2, "1e+21"},
      {0.000001, 7, "0.0000010"}, {123.456, 10, "123.4560000000"}, {5e-324, 3, "0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsToFixed(c.in, c.digits), c.out) << c.in << " " << c.digits;
  EXPECT_THROW(jsToFixed(1, 101), std::out_of_range);
}
