/*
 * Exercises the brand-colour helpers in the order a theme needs them. They parse hex text, build a
 * palette with a readable text colour and its contrast rating, and tint for dark mode. They also
 * darken or lighten a colour until text on it is readable, and finally emit CSS custom properties
 * for a brand and an accent colour. Where the exact blend is the point, tests compare against the
 * helpers' own mix and contrast results instead of fixed hex.
 */
#include <gtest/gtest.h>

#include "client/core/brand_colors.hpp"

using namespace nimbora::core;

// Only six hex digits are accepted, with at most one leading # and surrounding spaces allowed.
// Output is lower case with a #. Five or eight digits, a doubled #, or non-hex letters give no
// colour.
TEST(BrandColors, ParsesOnlySixHexDigits) {
  struct Case {
    const char* text;
    const char* hex;  // nullptr: no colour
  } cases[] = {
      {"0A7D65", "#0a7d65"}, {"#0a7d65", "#0a7d65"}, {"  #F26B1D ", "#f26b1d"},
      {"#0a7d6", nullptr},   {"#0a7d65ff", nullptr}, {"", nullptr},
      {"#gg0000", nullptr},  {"##0a7d65", nullptr},  {"rgb(1,2,3)", nullptr},
  };
  for (const auto& c : cases) {
    auto rgb = parseColor(c.text);
    if (!c.hex) {
      EXPECT_FALSE(rgb) << c.text;
    } else {
      ASSERT_TRUE(rgb) << c.text;
      EXPECT_EQ(toHex(*rgb), c.hex);
    }
  }
  // toHex clamps each channel to 0..255 and rounds: 300 becomes ff, -4 becomes 00, and 127.5
  // becomes 128, which is 80.
  EXPECT_EQ(toHex({300, -4, 127.5}), "#ff0080");
}

// In these cases the text colour chosen is the one with the higher ratio. For #808080, the dark
// text rates 3.96, just above white's 3.95 checked below. The ratings agree with the thresholds 7
// for AAA, 4.5 for AA and 3 for AA-large.
TEST(BrandColors, PaletteChoosesReadableTextAndRatesIt) {
  struct Case {
    const char* color;
    const char* on;
    double ratio;
    const char* level;
  } cases[] = {
      {"#ffffff", "#1b2430", 15.65, "AAA"},
      {"#ffff00", "#1b2430", 14.58, "AAA"},
      {"#66ccff", "#1b2430", 8.68, "AAA"},
      {"#808080", "#1b2430", 3.96, "AA-large"},
      {"#0a7d65", "#ffffff", 5.08, "AA"},
  };
  for (const auto& c : cases) {
    auto p = brandPalette(c.color, false);
    ASSERT_TRUE(p) << c.color;
    EXPECT_EQ(p->on, c.on) << c.color;
    EXPECT_NEAR(p->onRatio, c.ratio, 0.005) << c.color;
    EXPECT_EQ(p->onLevel, c.level) << c.color;
  }
  EXPECT_NEAR(contrast(*parseColor("#808080"), kWhite), 3.95, 0.005);
  // A colour name that is not hex gives no palette at all.
  EXPECT_FALSE(brandPalette("verde", false));
}

// The soft tint blends the brand with weight 0.12 over white in light mode, and with 0.18 over the
// dark base in dark mode. The dark border uses 0.45, and hover mixes the brand toward black with
// 0.14.
TEST(BrandColors, DarkModeTintsOverTheDarkBase) {
  auto light = brandPalette("#0a7d65", false);
  auto dark = brandPalette("#0a7d65", true);
  EXPECT_EQ(light->soft, toHex(mix(kWhite, *parseColor("#0a7d65"), 0.12)));
  EXPECT_EQ(dark->soft, toHex(mix(kDarkTintBase, *parseColor("#0a7d65"), 0.18)));
  EXPECT_EQ(dark->border, toHex(mix(kDarkTintBase, *parseColor("#0a7d65"), 0.45)));
  EXPECT_EQ(light->hover, toHex(mix(*parseColor("#0a7d65"), kBlack, 0.14)));
}

// #808080 rates below 4.5 against white. Darkening stops at the first step that reaches 4.5, which
// is #717171 at about 4.87.
TEST(BrandColors, DarkeningReachesAaInTheFewestSteps) {
  const std::string grey = darkenForWhiteText("#808080");
  EXPECT_EQ(grey, "#717171");
  EXPECT_NEAR(contrast(*parseColor(grey), kWhite), 4.87, 0.015);
  // Already readable colours are left alone; unparsable ones come back unchanged.
  EXPECT_EQ(darkenForWhiteText("#0a7d65"), "#0a7d65");
  EXPECT_EQ(ensureContrast("#0a7d65", "#ffffff"), "#0a7d65");
  EXPECT_EQ(ensureContrast("xyz", "#ffffff"), "xyz");
  // On the dark background the colour is lightened instead.
  const auto lifted = ensureContrast("#0a7d65", kDarkBackground);
  EXPECT_GE(contrast(*parseColor(lifted), *parseColor(kDarkBackground)), 4.5);
  EXPECT_GT(luminance(*parseColor(lifted)), luminance(*parseColor("#0a7d65")));
}

// Every listed property must appear. An unparsable brand colour emits no property starting with
// --brand, even in dark mode.
TEST(BrandColors, ThemeVariablesCoverBothColours) {
  const auto vars = themeVariables("#0a7d65", "#f26b1d", false);
  for (const char* name : {"--brand: #0a7d65;", "--brand-hover:", "--brand-soft:", "--brand-border:", "--on-brand: #ffffff;",
                           "--brand-text:", "--accent: #f26b1d;", "--accent-hover:", "--accent-soft:", "--on-accent:"}) {
    EXPECT_NE(vars.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(themeVariables("mau", "#f26b1d", true).find("--brand"), std::string::npos);
}
