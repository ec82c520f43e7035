#pragma once
// Brand colour arithmetic shared by the screens' theme, the printed page and the template
// designer: parsing, WCAG 2 luminance and contrast, mixes and the derived palette.
#include <optional>
#include <string>
#include <string_view>

namespace nimbora::core {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kInk{27, 36, 48};
inline constexpr Rgb kDarkTintBase{15, 20, 25};
inline constexpr std::string_view kDefaultPrimary = "#0a7d65";
inline constexpr std::string_view kDefaultAccent = "#f26b1d";
inline constexpr std::string_view kLightBackground = "#ffffff";
inline constexpr std::string_view kDarkBackground = "#161c23";

// Six hex digits, optional leading "#", any case, surrounding white space ignored.
std::optional<Rgb> parseColor(std::string_view text);
// "#rrggbb": channels rounded, clamped to 0..255, lower-case.
std::string toHex(const Rgb& c);
double luminance(const Rgb& c);
double contrast(const Rgb& a, const Rgb& b);
Rgb mix(const Rgb& a, const Rgb& b, double t);
// "AAA" (7+), "AA" (4.5+), "AA-large" (3+), "fail".
std::string_view rating(double ratio);

struct Palette {
  std::string base, hover, soft, border, on;
  double onRatio = 0;
  std::string onLevel;
  double softTextRatio = 0;
};

std::optional<Palette> brandPalette(std::string_view color, bool dark);
// Moves `color` towards black (light background) or white (dark background) by 0.08 steps, at
// most 20, until it reaches 4.5:1 against `background`. Unparsable input comes back unchanged.
std::string ensureContrast(std::string_view color, std::string_view background);
// "Escurecer automaticamente": mixes with black by 0.06 steps, at most 30, until 4.5:1 with white.
std::string darkenForWhiteText(std::string_view color);

// The style variables of the interface for a brand in a mode (`--brand`, `--brand-hover`, …,
// `--on-accent`), as CSS declarations "name: value;". Unparsable colours set nothing.
std::string themeVariables(std::string_view primary, std::string_view accent, bool dark);

}  // namespace nimbora::core
