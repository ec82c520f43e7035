// How the file writes texts, numbers and codes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/agt/agt_document.hpp"
#include "client/saft/saft.hpp"
#include "client/saft/schema_check.hpp"
#include "client/saft/values.hpp"
#include "client/saft/xml_writer.hpp"

namespace nimbora::saft {
namespace {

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
  EXPECT_EQ(saftText(" ", 20, "UN"), "UN");
}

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

TEST(SaftValues, DateTimesAndPeriods) {
  EXPECT_EQ(saftDateTime("2026-03-05"), "2026-03-05T00:00:00");
  EXPECT_EQ(saftDateTime("2026-03-05T14:02:11.123Z"), "2026-03-05T14:02:11");
  EXPECT_EQ(saftPeriod("2026-03-05"), "3");
  EXPECT_EQ(saftPeriod("2026-12-31"), "12");
}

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
    w.leaf("B", "<a & 'b' \"c\">");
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
  EXPECT_FALSE(checkSaftText("<AuditFile>").valid);
  EXPECT_EQ(checkSaftText("<AuditFile>").issues.at(0).message, "o ficheiro não pôde ser lido como XML.");
}

TEST(SaftSchema, LinkedSchemaIsTheWholeReferenceFile) {
  std::ifstream in(NIMBORA_SAFT_SCHEMA_PATH, std::ios::binary);
  const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(saftSchemaText(), reference);
}

TEST(SaftNames, FileNameAndKinds) {
  EXPECT_EQ(saftFileName("5417123456", "2026-03-01", "2026-03-31"), "SAFT-AO_5417123456_2026-03-01_2026-03-31.xml");
  for (auto k : {SaftKind::invoicing, SaftKind::accounting, SaftKind::integrated}) EXPECT_EQ(kindFromCode(kindCode(k)), k);
  EXPECT_EQ(kindFromCode("outro"), std::nullopt);
}

}  // namespace
}  // namespace nimbora::saft
