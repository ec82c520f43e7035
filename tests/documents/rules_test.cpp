/*
 * Unit tests for the rules in rules.hpp that work on plain values, with no world or database. Each
 * test builds a Document, Company or string by hand, calls one rule and compares its result with a
 * fixed expectation. The tests cover the document hash and the text it is computed from, how a
 * stored status reads as overdue on a given day, credit-note reasons, half-cent amount limits,
 * missing company fields, inputs prepared from a source document, the JSON form of a record, and
 * date and text helpers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/documents/rules.hpp"

using namespace nimbora::documents;

TEST(DocumentHash, FnvOverUtf16InTheThirtyTwoSymbolAlphabet) {
  EXPECT_EQ(documentHash("abc"), "MJ4R");
  // The hash text is the full number, issue date and total written side by side, with the total in
  // its shortest form: 6500 has no decimals and 2924.4 keeps one.
  EXPECT_EQ(documentHashText("FT FT2601S1N/1", "2026-03-05", 6500), "FT FT2601S1N/12026-03-056500");
  EXPECT_EQ(documentHashText("FT FT2601S1N/1", "2026-03-05", 2924.4), "FT FT2601S1N/12026-03-052924.4");
  // Accented text hashes its UTF-16 units, not its UTF-8 bytes: "ã" is one unit.
  EXPECT_NE(documentHash("ã"), documentHash("\xC3"));
  // Even with accents and an emoji, each output character comes from the 32-symbol alphabet below,
  // which has no I, O, 0 or 1.
  for (char c : documentHash("Retificação 😀"))
    EXPECT_NE(std::string_view("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").find(c), std::string_view::npos);
}

// Each case reads the stored status on 2026-03-05. A pending or partial FT due the day before
// reads overdue, but one due that same day does not. Paid documents, NC and PP keep their status
// however old the due date is, while AC does turn overdue.
TEST(DocumentRules, OverdueIsAPayableDocumentPastItsDueDate) {
  struct Case {
    DocumentType type;
    DocumentStatus status;
    const char* due;
    DocumentStatus read;
  } cases[] = {
      {DocumentType::FT, DocumentStatus::pending, "2026-03-04", DocumentStatus::overdue},
      {DocumentType::FT, DocumentStatus::partial, "2026-03-04", DocumentStatus::overdue},
      {DocumentType::FT, DocumentStatus::pending, "2026-03-05", DocumentStatus::pending},
      {DocumentType::FT, DocumentStatus::paid, "2026-01-01", DocumentStatus::paid},
      {DocumentType::NC, DocumentStatus::pending, "2026-01-01", DocumentStatus::pending},
      {DocumentType::PP, DocumentStatus::pending, "2026-01-01", DocumentStatus::pending},
      {DocumentType::AC, DocumentStatus::pending, "2026-01-01", DocumentStatus::overdue},
  };
  for (const auto& c : cases) {
    Document d;
    d.type = c.type;
    d.status = c.status;
    d.dueDate = c.due;
    // withOverdue returns the document with its status as read on that day; the stream names the
    // failing case.
    EXPECT_EQ(withOverdue(d, "2026-03-05").status, c.read) << codeOf(c.type) << " " << c.due;
  }
}

TEST(DocumentRules, CreditNotesMustSayWhy) {
  // The reason words are accepted in any letter case, with or without the cedilla or tilde, and in
  // the rectificação spelling.
  for (const char* ok : {"Anulação da fatura", "RETIFICAÇÃO: preço", "anulacao total", "Retificacão", "rectificação",
                         "ANULAÇAO parcial"}) {
    EXPECT_TRUE(notesGiveCreditReason(ok)) << ok;
  }
  // Empty notes, another word, and the verbs anular and retificar are not a reason; only the nouns
  // count.
  for (const char* bad : {"", "Devolução", "anular", "retificar o preço"}) EXPECT_FALSE(notesGiveCreditReason(bad)) << bad;

  // The printed note names the one the notes name first.
  const std::pair<const char*, std::optional<CreditReason>> kinds[] = {
      {"Anulação parcial: devolução", CreditReason::annulment},
      {"Retificação da FT FT2601S1N/3.", CreditReason::rectification},
      {"RECTIFICAÇAO de preço", CreditReason::rectification},
      {"Retificação da FT FT2601S1N/3. Anulação total.", CreditReason::rectification},
      {"Anulacao: retificação pedida pelo cliente", CreditReason::annulment},
      {"Devolução", std::nullopt},
  };
  // When both words appear, the one that comes first in the notes decides, and notes with neither
  // give nullopt.
  for (const auto& [notes, kind] : kinds) EXPECT_EQ(creditReasonOf(notes), kind) << notes;
}

TEST(DocumentRules, AmountChecksAllowHalfACent) {
  Document ft;
  ft.fullNumber = "FT FT2601S1N/7";
  ft.total = 1000;
  ft.paid = 400;
  // With 1000 total and 400 paid, 600 remains: 600.004 is within half a cent and passes, while
  // 600.01 gets the E41 text naming the amount, the remainder and the full number.
  EXPECT_EQ(settlementAmountRefusal(ft, 600.004), std::nullopt);
  EXPECT_EQ(settlementAmountRefusal(ft, 600.01),
            "E41: O valor a regularizar (600.01) excede o montante remanescente (600) de FT FT2601S1N/7.");
  // An amount equal to the uncredited 500 passes; 600 gets the E42 text.
  EXPECT_EQ(creditAmountRefusal(ft, 500, 500), std::nullopt);
  EXPECT_EQ(creditAmountRefusal(ft, 500, 600),
            "E42: O valor a creditar (600) excede o montante ainda não creditado (500) de FT FT2601S1N/7.");
}

TEST(DocumentRules, CompanyFieldsIssuingNeeds) {
  nimbora::companies::Company company;
  company.identity = {.legalName = "Kianda, Lda.", .nif = " ", .address = "", .city = "Luanda"};
  // A NIF of a single space counts as missing, the same as an empty address.
  EXPECT_EQ(companyMissingFields(company), (std::vector<std::string>{"NIF", "morada"}));
  // A default Company lacks all four fields, which are listed in this fixed order.
  EXPECT_EQ(companyMissingFields(nimbora::companies::Company()),
            (std::vector<std::string>{"nome", "NIF", "morada", "cidade"}));
}

TEST(DocumentRules, PreparedInputsCarryTheSourceForward) {
  Document ft;
  ft.id = "doc-1";
  ft.type = DocumentType::FT;
  ft.fullNumber = "FT FT2601S1N/3";
  ft.customerId = "c-1";
  ft.dueDate = "2026-04-01";
  ft.currency = "USD";
  ft.exchangeRate = 835;
  ft.withholdingRate = 6.5;
  ft.withholdingType = "IRT";
  ft.notes = "Obra";
  ft.paymentMethod = "Cheque";
  ft.lines.resize(2);

  // Preparing an NC copies the source's id into relatedTo and writes a rectification note naming
  // the source's full number.
  auto nc = prepareRelated(ft, DocumentType::NC, "2026-03-05");
  EXPECT_EQ(nc.notes, "Retificação da FT FT2601S1N/3.");
  EXPECT_EQ(nc.relatedTo, "doc-1");
  EXPECT_EQ(nc.issueDate, "2026-03-05");
  // The due date becomes the issue date and the series is cleared, so neither is taken from the
  // source. The payment method is dropped as well.
  EXPECT_EQ(nc.dueDate, "2026-03-05");
  EXPECT_EQ(nc.series, "");
  EXPECT_EQ(nc.paymentMethod, std::nullopt);
  // Lines are copied, but each gets a new id, rel- plus its index.
  EXPECT_EQ(nc.lines[1].id, "rel-1");
  EXPECT_EQ(prepareRelated(ft, DocumentType::ND, "2026-03-05").notes, "Débito referente à FT FT2601S1N/3.");
  // ND gets a debit note naming the source, and a related FT gets no notes.
  EXPECT_EQ(prepareRelated(ft, DocumentType::FT, "2026-03-05").notes, std::nullopt);

  // A correction keeps the source's type, due date, notes, payment method and withholding type,
  // takes the new issue date, points corrects at the source, and renumbers its lines as cor-N.
  auto correction = prepareCorrection(ft, "2026-03-06");
  EXPECT_EQ(correction.corrects, "doc-1");
  EXPECT_EQ(correction.type, DocumentType::FT);
  EXPECT_EQ(correction.issueDate, "2026-03-06");
  EXPECT_EQ(correction.dueDate, "2026-04-01");
  EXPECT_EQ(correction.notes, "Obra");
  EXPECT_EQ(correction.paymentMethod, "Cheque");
  EXPECT_EQ(correction.withholdingType, "IRT");
  EXPECT_EQ(correction.lines[0].id, "cor-0");
}

TEST(DocumentRules, RecordsSurviveTheirJsonForm) {
  Document d;
  d.id = "doc-9";
  d.type = DocumentType::RG;
  d.number = 4;
  d.fullNumber = "RG RG2601S1N/4";
  d.status = DocumentStatus::paid;
  d.agtStatus = AgtStatus::error;
  d.agtMessage = "NIF inválido";
  d.customerNif = std::nullopt;
  d.lines.resize(1);
  d.lines[0].kind = LineKind::product;
  d.lines[0].extraTaxes = std::vector<ExtraTax>{{ExtraTaxType::IEC, "2203", "IEC", 5.0, std::nullopt, std::nullopt}};
  d.withholdings = std::vector<WithholdingEntry>{{"II", "Retenção na fonte", 83.37}};
  d.receiptSources = std::vector<ReceiptSource>{{"doc-1", 0.1}, {"doc-2", 2924.4}};
  d.vatWithholdingPct = 50;
  d.contingency = true;
  d.total = 2924.5;
  // A document with optional fields, line taxes, withholdings and receipt sources must come back
  // equal after toJson and documentFromJson.
  EXPECT_EQ(documentFromJson(toJson(d)), d);
  // An empty optional is written as JSON null rather than left out.
  EXPECT_EQ(toJson(d)["customerNif"], nullptr);
  // receiptSources is an exception: a document without sources has no such key at all.
  EXPECT_FALSE(toJson(Document{}).contains("receiptSources"));
  // An unknown document type code is refused with AppError instead of being read into some
  // default.
  EXPECT_THROW(documentFromJson({{"type", "XX"}}), nimbora::core::AppError);
}

TEST(DocumentRules, DatesAndText) {
  // 2028 is a leap year, so 29 February is valid there but not in 2026. Unpadded months, other
  // layouts, a time suffix and the empty string are all rejected.
  EXPECT_TRUE(isIsoDate("2028-02-29"));
  for (const char* bad : {"2026-02-29", "2026-3-05", "05/03/2026", "2026-03-05T10:00", ""}) EXPECT_FALSE(isIsoDate(bad)) << bad;
  EXPECT_EQ(dayMonthYear("2026-03-12"), "12/03/2026");
  // Accented capitals are lowered too.
  EXPECT_EQ(lowerText("ÂNGELA Ção FT"), "ângela ção ft");
  // The three parts are lowered and joined with one space each, so a missing third part still
  // leaves a trailing space.
  EXPECT_EQ(documentSearchText("FT A/1", "Ngola", std::nullopt), "ft a/1 ngola ");
}
