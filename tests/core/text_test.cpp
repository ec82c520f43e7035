#include <gtest/gtest.h>

#include "client/core/text.hpp"

using namespace nimbora::core;

TEST(CleanSearch, TrimsOnceReplacesFilterCharactersAndCollapses) {
  const std::pair<std::string, std::string> cases[] = {
      {" Ana, Lda ", "Ana Lda"},
      // No second trim: a replaced character at either end leaves one space there.
      {"(Luanda)", " Luanda "},
      {"%", " "},
      {"  ", ""},
      {"", ""},
      {"a*b\\c", "a b c"},
      {"Kianda ,  (Talatona)", "Kianda Talatona "},
      {"50%*", "50 "},
      // Pasted no-break spaces count as white space, inside and at the ends.
      {"\xC2\xA0Jo\xC3\xA3o\xC2\xA0\xC2\xA0Kiala\xC2\xA0", "Jo\xC3\xA3o Kiala"},
      {"tab\there\nand\rthere", "tab here and there"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanSearch(in), out) << '"' << in << '"';
}

TEST(JsTrim, KeepsInnerTextAndMultibyteCharacters) {
  EXPECT_EQ(jsTrim("\xE2\x80\xAF S\xC3\xA3o Tom\xC3\xA9 \xEF\xBB\xBF"), "S\xC3\xA3o Tom\xC3\xA9");
  EXPECT_TRUE(isBlank(" \t\xC2\xA0"));
  EXPECT_FALSE(isBlank(" x "));
  // Malformed UTF-8 is kept byte for byte.
  EXPECT_EQ(jsTrim(" \xFF\xC3 "), "\xFF\xC3");
}

TEST(ParseNumber, ReadsWhatFormsAcceptAndRefusesTheRest) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1140", 1140},
      {" 12,5 ", 12.5},
      {"0.10", 0.1},
      {"1 250,5", 1250.5},  // digit groups typed with spaces
      {"-3", -3},
      {"\xC2\xA0" "7\t", 7},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1.000,50", std::nullopt},  // two separators: not one number
      {"12 Kz", std::nullopt},
      {"abc", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& [typed, value] : cases) EXPECT_EQ(parseNumber(typed), value) << '"' << typed << '"';
}

TEST(Utf8, StrictValidityRepairAndLength) {
  struct Case {
    std::string text;
    bool valid;
    std::string repaired;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"Kianda, Lda. — São Tomé 🇦🇴", true, "Kianda, Lda. — São Tomé 🇦🇴"},
      {"Jo\xE3o", false, "Jo" + bad + "o"},                 // Latin-1 pasted as is
      {"\xC0\xAF", false, bad + bad},                       // overlong '/'
      {"\xED\xA0\x80", false, bad + bad + bad},             // a surrogate
      {"\xF4\x90\x80\x80", false, bad + bad + bad + bad},   // above U+10FFFF
      {"fim \xE2\x82", false, "fim " + bad + bad},          // cut short
      {"\x80", false, bad},                                 // a lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validUtf8(c.text), c.valid) << c.text;
    EXPECT_EQ(repairUtf8(c.text), c.repaired) << c.text;
    EXPECT_TRUE(validUtf8(repairUtf8(c.text)));
  }
  EXPECT_EQ(utf8Length("São"), 3u);
  EXPECT_EQ(utf8Length("🇦🇴"), 2u);
}

TEST(Initials, FirstLetterOfTheFirstTwoWordsUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"Kianda Comércio e Serviços", "KC"}, {"  óscar  ángelo ", "ÓÁ"}, {"mulemba", "M"}, {"", ""}, {"   ", ""}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(initials(name), expected) << name;
}
