/*
 * Parses hex colours into channel values, computes WCAG relative luminance and contrast, and
 * derives brand palettes and CSS theme variables from them. Each derived colour is a linear mix in
 * 0..255 channel space written back through toHex. The contrast helpers nudge a colour step by
 * step until a ratio is met or the step limit runs out. Unparsable input never throws: palettes
 * come back empty and the helpers return the text unchanged.
 */
#include "client/core/brand_colors.hpp"

#include <algorithm>
#include <cmath>

#include "client/core/jsnumber.hpp"

namespace nimbora::core {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Linearises one 0..255 sRGB channel as WCAG 2 defines it, giving 0 for 0 and 1 for 255.
double channel(double c) {
  const double s = c / 255.0;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<Rgb> parseColor(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Three-digit short forms such as "#fff" are rejected; "#ff8000" gives 255, 128, 0.
  if (text.size() != 6) return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hexDigit(text[static_cast<size_t>(i)]);
    if (v[i] < 0) return std::nullopt;
  }
  return Rgb{static_cast<double>(v[0] * 16 + v[1]), static_cast<double>(v[2] * 16 + v[3]),
             static_cast<double>(v[4] * 16 + v[5])};
}

std::string toHex(const Rgb& c) {
  static const char* hex = "0123456789abcdef";
  std::string out = "#";
  for (double ch : {c.r, c.g, c.b}) {
    // Clamping after rounding keeps mixed or out-of-range channels to two hex digits.
    const int v = static_cast<int>(std::clamp(core::jsRound(ch), 0.0, 255.0));
    out += hex[v >> 4];
    out += hex[v & 15];
  }
  return out;
}

double luminance(const Rgb& c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); }

double contrast(const Rgb& a, const Rgb& b) {
  const double la = luminance(a), lb = luminance(b);
  // Ranges from 1 for equal colours to 21 for white on black, since (1 + 0.05) / (0 + 0.05) is 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::string_view rating(double ratio) {
  if (ratio >= 7) return "AAA";
  if (ratio >= 4.5) return "AA";
  if (ratio >= 3) return "AA-large";
  return "fail";
}

std::optional<Palette> brandPalette(std::string_view color, bool dark) {
  auto c = parseColor(color);
  if (!c) return std::nullopt;
  const Rgb tint = dark ? kDarkTintBase : kWhite;
  const Rgb soft = mix(tint, *c, dark ? 0.18 : 0.12);
  // Text on the brand colour is white or ink, whichever contrasts more; a tie picks white.
  const Rgb on = contrast(*c, kWhite) >= contrast(*c, kInk) ? kWhite : kInk;
  Palette p;
  p.base = toHex(*c);
  p.hover = toHex(mix(*c, kBlack, 0.14));
  p.soft = toHex(soft);
  p.border = toHex(mix(tint, *c, dark ? 0.45 : 0.40));
  p.on = toHex(on);
  p.onRatio = contrast(on, *c);
  p.onLevel = std::string(rating(p.onRatio));
  p.softTextRatio = contrast(*c, soft);
  return p;
}

std::string ensureContrast(std::string_view color, std::string_view background) {
  auto c = parseColor(color);
  auto bg = parseColor(background);
  if (!c || !bg) return std::string(color);
  // Dark text goes darker and light text lighter; each step covers 8% of the remaining distance,
  // so after 20 steps the colour may still fall short of 4.5:1.
  const Rgb target = luminance(*bg) > 0.5 ? kBlack : kWhite;
  Rgb cur = *c;
  for (int i = 0; i < 20 && contrast(cur, *bg) < 4.5; ++i) cur = mix(cur, target, 0.08);
  return toHex(cur);
}

std::string darkenForWhiteText(std::string_view color) {
  auto c = parseColor(color);
  if (!c) return std::string(color);
  Rgb cur = *c;
  for (int i = 0; i < 30 && contrast(cur, kWhite) < 4.5; ++i) cur = mix(cur, kBlack, 0.06);
  return toHex(cur);
}

std::string themeVariables(std::string_view primary, std::string_view accent, bool dark) {
  const std::string_view background = dark ? kDarkBackground : kLightBackground;
  std::string out;
  auto set = [&out](std::string_view name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += ';';
  };
  // The brand text colour is first brought to 4.5:1 against the page background and then against
  // the soft tint, so the second pass starts from the first result.
  if (auto p = brandPalette(primary, dark)) {
    set("--brand", p->base);
    set("--brand-hover", p->hover);
    set("--brand-soft", p->soft);
    set("--brand-border", p->border);
    set("--on-brand", p->on);
    set("--brand-text", ensureContrast(ensureContrast(p->base, background), p->soft));
  }
  // The accent yields only four variables, with no border or text colour.
  if (auto a = brandPalette(accent, dark)) {
    set("--accent", a->base);
    set("--accent-hover", a->hover);
    set("--accent-soft", a->soft);
    set("--on-accent", a->on);
  }
  return out;
}

}  // namespace nimbora::core
