// The printed document's data: amount in words, the print settings and what a document gives
// the page.
#include <gtest/gtest.h>

#include "client/output/paper.hpp"

using namespace nimbora;
using namespace nimbora::output;
using documents::DocumentStatus;
using documents::DocumentType;
using nlohmann::json;

// Amounts use the long scale ("mil milhões", then "bilião"), and "e" joins the last group as
// Portuguese does. Cents are rounded half up, so 0.125 gives 13. The sign is dropped. A currency
// with no words of its own, such as GBP here, is spoken as kwanzas.
TEST(AmountInWords, CasesOfTheDocumentsAndByHand) {
  struct Case {
    double amount;
    const char* currency;
    const char* words;
  } cases[] = {
      {1234.56, "AOA", "Mil duzentos e trinta e quatro kwanzas e cinquenta e seis cêntimos"},
      {0.5, "AOA", "Cinquenta cêntimos"},
      {0, "AOA", "Zero kwanzas"},
      {1500, "AOA", "Mil e quinhentos kwanzas"},
      {2500000, "AOA", "Dois milhões e quinhentos mil kwanzas"},
      {1000000, "AOA", "Um milhão kwanzas"},
      {1000000000, "AOA", "Um mil milhões kwanzas"},
      {12.30, "USD", "Doze dólares e trinta cêntimos"},
      // checked by hand
      {21, "AOA", "Vinte e um kwanzas"},
      {100, "AOA", "Cem kwanzas"},
      {101, "AOA", "Cento e um kwanzas"},
      {110, "AOA", "Cento e dez kwanzas"},
      {1001, "AOA", "Mil e um kwanzas"},
      {1100, "AOA", "Mil e cem kwanzas"},
      {2000000, "AOA", "Dois milhões kwanzas"},
      {1000000000000, "AOA", "Um bilião kwanzas"},
      {1234567, "AOA", "Um milhão duzentos e trinta e quatro mil quinhentos e sessenta e sete kwanzas"},
      {2001000, "AOA", "Dois milhões e mil kwanzas"},
      {3000000200, "AOA", "Três mil milhões e duzentos kwanzas"},
      {1, "EUR", "Um euro"},
      {1.01, "EUR", "Um euro e um cêntimo"},
      {0.01, "USD", "Um cêntimo"},
      {16.17, "AOA", "Dezasseis kwanzas e dezassete cêntimos"},
      {2, "GBP", "Dois kwanzas"},     // no words of its own: kwanza
      {-45.5, "AOA", "Quarenta e cinco kwanzas e cinquenta cêntimos"},
      {0.125, "AOA", "Treze cêntimos"},  // cents rounded half up
  };
  // The amount and currency are streamed on failure, so the row is identifiable.
  for (const auto& c : cases) EXPECT_EQ(amountInWords(c.amount, c.currency), c.words) << c.amount << " " << c.currency;
  // With no currency given, kwanzas are used.
  EXPECT_EQ(amountInWords(7), "Sete kwanzas");
}

TEST(PaperData, FromTheDocument) {
  documents::Document doc;
  doc.type = DocumentType::FR;
  doc.fullNumber = "FR FR2601/1";
  doc.status = DocumentStatus::paid;
  doc.dueDate = "2026-04-01";
  doc.printCount = 1;
  doc.contingency = true;
  // joinAddress trims the parts and skips the blank one, giving "Rua 1" with no stray comma.
  auto p = toPaperData(doc, {joinAddress(" Rua 1 ", ""), "FT FT2601/9"});
  // The FR's due date is dropped. A printCount of 1 marks a reprint, and contingency is carried
  // through.
  EXPECT_FALSE(p.dueDate) << "an FR has no meaningful due date";
  EXPECT_TRUE(p.reprint);
  EXPECT_TRUE(p.contingency);
  EXPECT_FALSE(p.preview);
  EXPECT_EQ(p.customerAddress, "Rua 1");
  EXPECT_EQ(p.relatedNumber, "FT FT2601/9");
  // As an FT with printCount 0, the due date is shown and the copy is not a reprint.
  doc.type = DocumentType::FT;
  doc.printCount = 0;
  p = toPaperData(doc);
  EXPECT_EQ(p.dueDate, "2026-04-01");
  EXPECT_FALSE(p.reprint);
  EXPECT_EQ(joinAddress("Rua 1", "Luanda"), "Rua 1, Luanda");
  // When every part is blank, the result is nullopt rather than "".
  EXPECT_EQ(joinAddress(" ", ""), std::nullopt);
}
