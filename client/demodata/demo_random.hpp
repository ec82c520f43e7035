#pragma once
// The demo generator's random numbers: Mulberry32, seeded from the company id, so that a demo
// company's data come out the same on every machine and every run. The arithmetic is the one
// of the generator as first written for the web view (doubles for the seed, 32-bit wrapping
// multiplication for the draws); changing any step changes every generated data set.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nimbora::demodata {

// h = h × 31 + code unit over the id's UTF-16 code units, from 7, in doubles (rounding
// included), then reduced to an unsigned 32-bit integer (truncated, modulo 2^32).
std::uint32_t seedFromId(std::string_view companyId);

class DemoRandom {
 public:
  explicit DemoRandom(std::uint32_t seed) : state_(seed) {}
  explicit DemoRandom(std::string_view companyId) : state_(seedFromId(companyId)) {}

  // The next draw in [0, 1).
  double draw();
  // floor(draw × (b − a + 1)) + a.
  int between(int a, int b);
  // list[floor(draw × size)]; the list must not be empty.
  template <class T>
  const T& pick(std::span<const T> list) {
    return list[static_cast<std::size_t>(draw() * static_cast<double>(list.size()))];
  }
  template <class T, std::size_t N>
  const T& pick(const T (&list)[N]) {
    return pick(std::span<const T>(list, N));
  }
  // draw < p.
  bool chance(double p) { return draw() < p; }

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

}  // namespace nimbora::demodata
