#include "client/demodata/demo_random.hpp"

#include <cmath>
#include <string>

#include <unicode/unistr.h>

namespace nimbora::demodata {

std::uint32_t seedFromId(std::string_view companyId) {
  const icu::UnicodeString units =
      icu::UnicodeString::fromUTF8(icu::StringPiece(companyId.data(), static_cast<std::int32_t>(companyId.size())));
  double h = 7;
  for (std::int32_t i = 0; i < units.length(); ++i) h = h * 31 + static_cast<double>(units.charAt(i));
  // ToUint32: a long id overflows to infinity, which reduces to 0; fmod of a whole double is exact.
  if (!std::isfinite(h)) return 0;
  const double reduced = std::fmod(std::trunc(h), 4294967296.0);
  return static_cast<std::uint32_t>(reduced < 0 ? reduced + 4294967296.0 : reduced);
}

double DemoRandom::draw() {
  state_ += 0x6D2B79F5u;  // unsigned: wraps modulo 2^32
  std::uint32_t z = state_;
  z = (z ^ (z >> 15)) * (z | 1u);
  z ^= z + (z ^ (z >> 7)) * (z | 61u);
  return static_cast<double>(z ^ (z >> 14)) / 4294967296.0;
}

int DemoRandom::between(int a, int b) {
  return static_cast<int>(std::floor(draw() * static_cast<double>(b - a + 1))) + a;
}

}  // namespace nimbora::demodata
