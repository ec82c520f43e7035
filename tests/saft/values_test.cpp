// How the file writes texts, numbers and codes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

#include "client/agt/agt_document.hpp"
#include "client/core/jsnumber.hpp"
#include "client/documents/engine.hpp"
#include "client/saft/saft.hpp"
#include "client/saft/schema_check.hpp"
#include "client/saft/values.hpp"
#include "client/saft/xml_writer.hpp"

namespace nimbora::saft {
namespace {

// The blanks are tab, newline, space and no-break space; each run of them becomes one space, and
// the ends are trimmed. The cut counts UTF-8 characters, and blank or empty input gives
// "Desconhecido".
TEST(SaftValues, TextIsFoldedTrimmedAndCutByCharacters) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"  Rua \t da\n\nMissão  ", 250, "Rua da Missão"},
      {"   ", 50, "Desconhecido"},
      {"", 50, "Desconhecido"},
      {"Ação é ótima", 4, "Ação"},       // characters, not bytes
      {"ab  cd", 3, "ab"},               // a cut on the blank leaves no trailing blank
      {"a\xC2\xA0\xC2\xA0" "b", 10, "a b"},  // no-break spaces fold too
  };
  for (const auto& c : cases) EXPECT_EQ(saftText(c.in, c.max), c.out) << c.in;
  // A third argument replaces the default text for blank input.
  EXPECT_EQ(saftText(" ", 20, "UN"), "UN");
}

// saftNumber keeps at most six decimals and pads only whole numbers to ".00": 0.1234567 gives
// "0.123457", while 0.5 stays "0.5". saftMoney always writes two decimals and gives 1.005 as
// "1.01" even though that double lies just below 1.005. A tiny negative writes no minus sign.
TEST(SaftValues, NumbersAndMoney) {
  struct Case {
    double v;
    std::string number, money;
  } cases[] = {
      {14, "14.00", "14.00"},        {0.5, "0.5", "0.50"},          {2.125, "2.125", "2.13"},
      {1234.5, "1234.5", "1234.50"}, {1.005, "1.005", "1.01"},      {0.1234567, "0.123457", "0.12"},
      {0, "0.00", "0.00"},           {-0.0000001, "0.00", "0.00"},  {850, "850.00", "850.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saftNumber(c.v), c.number) << c.v;
    EXPECT_EQ(saftMoney(c.v), c.money) << c.v;
  }
}

// The short forms that write money and numbers straight into the buffer must give the general
// forms' text for every value, at the edges of their ranges too.
TEST(SaftValues, NumberTextsMatchTheGeneralFormsAtEveryMagnitude) {
  // The reference for money: rounding to cents, then a two-decimal text in the manner of
  // JavaScript's toFixed.
  const auto generalMoney = [](double v) { return core::jsToFixed(documents::roundMoney(v), 2); };
  // The reference for numbers: round to millionths, and replace negative zero by zero (-0 == 0
  // holds). A text with neither '.' nor 'e' gets ".00", so 14 becomes "14.00", while an exponent
  // form such as that of 1e21 stays as it is.
  const auto generalNumber = [](double v) {
    double r = core::jsRound(v * 1e6) / 1e6;
    if (r == 0) r = 0;
    std::string s = core::jsNumberText(r);
    if (s.find_first_of(".e") == std::string::npos) s += ".00";
    return s;
  };
  // Edge values: half cents, both sides of 2^32, values around 1e13, 1e21 where the JavaScript
  // text turns exponential, the smallest subnormal, NaN and both infinities.
  std::vector<double> values = {0, -0.0, 0.005, -0.005, 0.004999999, 1.005, 2.675, 0.0000005, -0.0000005, 0.0000015,
                                1e-7, 99999999.995, 4e9, 4294967295.999999, 4294967296.000001, 9999999999999.99,
                                1e13, 1e13 + 0.01, -1e13, 1e15, 1e21, 1e300, 5e-324,
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    // Whole cents and millionths as amounts come, and arbitrary doubles, from 1e-9 to 1e16.
    const double magnitude = std::pow(10.0, static_cast<double>(random() % 26) - 9);
    const double x = std::uniform_real_distribution<double>(-1, 1)(random) * magnitude;
    // A third of the values are rounded to cents, a third to millionths, and a third are left raw.
    values.push_back(i % 3 == 0 ? std::round(x * 100) / 100 : i % 3 == 1 ? std::round(x * 1e6) / 1e6 : x);
  }
  for (const double v : values) {
    ASSERT_EQ(saftMoney(v), generalMoney(v)) << std::setprecision(17) << v;
    // Amounts rounded already are written without a second rounding.
    char cents[kNumberChars];
    const double rounded = documents::roundMoney(v);
    ASSERT_EQ(std::string(cents, writeCents(cents, rounded)), generalMoney(rounded)) << std::setprecision(17) << v;
    ASSERT_EQ(saftNumber(v), generalNumber(v)) << std::setprecision(17) << v;
  }
}

// A text taken as it is must be one that folding leaves unchanged.
TEST(SaftValues, TextViewFoldsExactlyAsTheTextDoes) {
  // Pieces include multi-byte characters, the no-break space, stray single bytes that are not
  // whole characters, a markup character and a control byte.
  const std::string_view pieces[] = {"a", "Ç", " ", "  ", "\t", "\n", "\xC2\xA0", "\xC2\xAA", "\xE0", "\x80", "&", "\x01"};
  std::mt19937 random(11);
  std::string scratch;
  // 50000 strings of 0 to 13 pieces, with max from 1 to 40. One scratch string is reused on every
  // call, so what a call leaves in it must not change the next result.
  for (int i = 0; i < 50000; ++i) {
    std::string value;
    const int n = static_cast<int>(random() % 14);
    for (int k = 0; k < n; ++k) value += pieces[random() % std::size(pieces)];
    const std::size_t max = 1 + random() % 40;
    ASSERT_EQ(saftTextView(value, max, "X", scratch), saftText(value, max, "X")) << '"' << value << "\" " << max;
  }
}

TEST(SaftValues, DateTimesAndPeriods) {
  // A bare date gets midnight; fractional seconds and the trailing Z are dropped.
  EXPECT_EQ(saftDateTime("2026-03-05"), "2026-03-05T00:00:00");
  EXPECT_EQ(saftDateTime("2026-03-05T14:02:11.123Z"), "2026-03-05T14:02:11");
  EXPECT_EQ(saftPeriod("2026-03-05"), "3");
  EXPECT_EQ(saftPeriod("2026-12-31"), "12");
}

// Words are found anywhere in the method, in any case, accented capitals included ("DÉBITO").
// English "CASH" counts as cash, and anything unmatched, the empty method too, gives "OU".
TEST(SaftValues, PaymentMechanisms) {
  struct Case {
    std::string method, code;
  } cases[] = {
      {"Numerário", "NU"}, {"Transferência bancária", "TB"}, {"Multicaixa", "MB"}, {"Cheque", "CH"},
      {"Pagamento móvel", "OU"}, {"", "OU"}, {"Cartão de DÉBITO", "CD"}, {"cartão visa", "CC"},
      {"Referência 123", "MB"}, {"CASH", "NU"}, {"Crédito", "CC"},
  };
  for (const auto& c : cases) EXPECT_EQ(paymentMechanismCode(c.method), c.code) << c.method;
}

// Rate 0 always gives ISE, even under the company code OUT. A rate that has a configured agtCode
// uses it (5 gives INT). Unconfigured rates map by value: 14 gives NOR, 7 gives INT, 2 gives RED.
// The company code OUT overrides every non-zero rate.
TEST(SaftValues, TaxCodes) {
  companies::Company company;
  company.tax.taxRates = {{"a", "IVA 14%", 14, std::nullopt}, {"b", "IVA 5%", 5, std::string("INT")}};
  EXPECT_EQ(agt::agtTaxCode(0, company), "ISE");
  EXPECT_EQ(agt::agtTaxCode(14, company), "NOR");
  EXPECT_EQ(agt::agtTaxCode(7, company), "INT");
  EXPECT_EQ(agt::agtTaxCode(5, company), "INT");  // configured
  EXPECT_EQ(agt::agtTaxCode(2, company), "RED");
  company.tax.taxCode = "OUT";
  EXPECT_EQ(agt::agtTaxCode(14, company), "OUT");
  EXPECT_EQ(agt::agtTaxCode(0, company), "ISE");
}

TEST(SaftXml, EscapesEveryMarkupCharacterOnceAndIndentsByLevel) {
  std::ostringstream out;
  {
    XmlWriter w(out);
    w.declaration();
    w.open("A", "urn:x");
    // The text is escaped exactly once: even "&amp;" below becomes "&amp;amp;".
    w.leaf("B", "<a & 'b' \"c\">");
    // An optional leaf with empty text writes nothing at all, not even an empty element.
    w.optionalLeaf("C", "");
    w.open("D");
    w.leaf("E", "&amp;");
    w.close();
    w.close();
  }
  EXPECT_EQ(out.str(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A xmlns=\"urn:x\">\n"
            "  <B>&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;</B>\n  <D>\n    <E>&amp;amp;</E>\n  </D>\n</A>\n");
}

// Keeps what is written and the size of each write.
struct Writes : std::streambuf {
  std::string text;
  std::vector<std::size_t> sizes;
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    sizes.push_back(static_cast<std::size_t>(n));
    return n;
  }
  // Single characters that reach overflow are recorded as writes of size 1.
  int overflow(int c) override {
    text.push_back(static_cast<char>(c));
    sizes.push_back(1);
    return c;
  }
};

// The buffer fills and goes out in writes of at most its size, whatever the elements' sizes, and
// grows for an element larger than itself: the bytes are those one large buffer gives.
TEST(SaftXml, SmallBufferWritesTheSameBytes) {
  // Writes the same 300 varied elements at the given buffer capacity, then one leaf of longText
  // '<' characters, and returns what reached the sink.
  const auto write = [](std::size_t capacity, std::size_t longText) {
    Writes sink;
    std::ostream out(&sink);
    {
      XmlWriter w(out, capacity);
      w.declaration();
      w.open("A", "urn:x");
      for (int i = 0; i < 300; ++i) {
        w.open("B");
        w.leaf("C", std::string(static_cast<std::size_t>(i % 9), i % 2 ? '&' : 'x'));
        // leafWith reserves 20 bytes and lets the callback write the digits in place, returning
        // the end pointer.
        w.leafWith("N", 20, [i](char* p) { return std::to_chars(p, p + 20, i * 1009).ptr; });
        w.plainLeaf("P", std::string_view("0123456789", static_cast<std::size_t>(i % 11)));
        // A leaf may be given its text in two parts, which are written together:
        // "2026-03-05T00:00:00".
        w.leaf("D", "2026-03-05", "T00:00:00");
        w.close();
      }
      w.leaf("L", std::string(longText, '<'));
      w.close();
    }
    return sink;
  };
  const Writes large = write(XmlWriter::kDefaultCapacity, 0);
  // Sizes with room for any one element of these, escaped at worst: somewhere an element fits to
  // the byte.
  for (std::size_t capacity = 200; capacity < 240; ++capacity) {
    const Writes small = write(capacity, 0);
    ASSERT_EQ(small.text, large.text) << capacity;
    // More than 50 writes, so the small buffer really was flushed many times.
    EXPECT_GT(small.sizes.size(), 50u);
    for (const std::size_t n : small.sizes) ASSERT_LE(n, capacity);
  }
  EXPECT_NE(large.text.find("<C>&amp;&amp;&amp;</C>\n    <N>3027</N>\n    <P>012</P>\n    <D>2026-03-05T00:00:00</D>"),
            std::string::npos);
  // 500 bytes that escape to 2 000: the buffer grows to take them.
  const Writes grown = write(256, 500);
  EXPECT_EQ(grown.text, write(XmlWriter::kDefaultCapacity, 500).text);
  EXPECT_NE(grown.text.find("<L>&lt;&lt;"), std::string::npos);
}

TEST(SaftSchema, ReportNamesTheFirstErrorsInPortuguese) {
  const std::string bad =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:AO_1.01_01\">\n"
      "  <Header>\n    <AuditFileVersion>1.00</AuditFileVersion>\n  </Header>\n</AuditFile>\n";
  const SchemaReport r = checkSaftText(bad);
  EXPECT_FALSE(r.valid);
  ASSERT_FALSE(r.issues.empty());
  EXPECT_EQ(r.issues[0].line, 4);
  EXPECT_EQ(r.issues[0].element, "AuditFileVersion");
  EXPECT_EQ(issueText(r.issues[0]), "Linha 4, elemento «AuditFileVersion»: o valor «1.00» não tem o formato exigido.");
  // Text that cannot be parsed as XML is invalid and reports the one reading error.
  EXPECT_FALSE(checkSaftText("<AuditFile>").valid);
  EXPECT_EQ(checkSaftText("<AuditFile>").issues.at(0).message, "o ficheiro não pôde ser lido como XML.");
}

TEST(SaftSchema, LinkedSchemaIsTheWholeReferenceFile) {
  // The path comes from the build's NIMBORA_SAFT_SCHEMA_PATH definition. It is read as binary, so
  // the comparison is byte for byte.
  std::ifstream in(NIMBORA_SAFT_SCHEMA_PATH, std::ios::binary);
  const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(saftSchemaText(), reference);
}

TEST(SaftNames, FileNameAndKinds) {
  EXPECT_EQ(saftFileName("5417123456", "2026-03-01", "2026-03-31"), "SAFT-AO_5417123456_2026-03-01_2026-03-31.xml");
  // Every kind survives the trip to its code and back; an unknown code gives no kind.
  for (auto k : {SaftKind::invoicing, SaftKind::accounting, SaftKind::integrated}) EXPECT_EQ(kindFromCode(kindCode(k)), k);
  EXPECT_EQ(kindFromCode("outro"), std::nullopt);
}

}  // namespace
}  // namespace nimbora::saft
