// The decisions of the document page, receipts and hub that hold no I/O: which actions a
// document offers in each state, the period presets, the CSV export and the AGT count.
#include <gtest/gtest.h>

#include "client/core/csv.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/ui/document_rules.hpp"

namespace nimbora::documents::ui {
namespace {

using documents::AgtStatus;
using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;

// Minimal document for the rule tests. fullNumber is set so that no rule sees an unnumbered
// document.
Document doc(DocumentType type, DocumentStatus status, double total = 100, double paid = 0) {
  Document d;
  d.type = type;
  d.status = status;
  d.total = total;
  d.paid = paid;
  d.fullNumber = "X 1";
  return d;
}

// create and canVoid are the caller's permissions, and the rest are the expected actions. A fully
// paid FT offers no receipt. NC offers only void. ND offers a credit note but no debit note. RG
// offers only void. Only PP converts. Without either permission nothing is offered. Without void
// permission a paid FR offers no recurring, and no void either.
TEST(DocumentActionsTest, OfferedByStateTypeAndPermission) {
  struct Case {
    const char* name;
    Document d;
    bool create, canVoid;
    bool receipt, credit, debit, recurring, convert, voidIt;
  };
  const Case cases[] = {
      {"pending FT", doc(DocumentType::FT, DocumentStatus::pending), true, true, true, true, true, true, false, true},
      {"paid FT: no receipt", doc(DocumentType::FT, DocumentStatus::paid, 100, 100), true, true, false, true, true, true, false, true},
      {"voided FR: nothing", doc(DocumentType::FR, DocumentStatus::void_), true, true, false, false, false, false, false, false},
      {"NC: void only", doc(DocumentType::NC, DocumentStatus::pending), true, true, false, false, false, false, false, true},
      {"ND: credit, no debit", doc(DocumentType::ND, DocumentStatus::pending), true, true, true, true, false, false, false, true},
      {"RG: void, no receipt", doc(DocumentType::RG, DocumentStatus::paid), true, true, false, false, false, false, false, true},
      {"PP converts", doc(DocumentType::PP, DocumentStatus::pending), true, true, false, false, false, false, true, true},
      {"read-only role", doc(DocumentType::FT, DocumentStatus::pending), false, false, false, false, false, false, false, false},
      {"recurring needs void permission", doc(DocumentType::FR, DocumentStatus::paid), true, false, false, true, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = documentActions(c.d, c.create, c.canVoid);
    EXPECT_EQ(a.receipt, c.receipt);
    EXPECT_EQ(a.creditNote, c.credit);
    EXPECT_EQ(a.debitNote, c.debit);
    EXPECT_EQ(a.recurring, c.recurring);
    EXPECT_EQ(a.convert, c.convert);
    EXPECT_EQ(a.voidDocument, c.voidIt);
    // editDraft is never offered for any document outside the draft state.
    EXPECT_FALSE(a.editDraft);
  }
}

// A draft can be edited or deleted but not printed, voided, receipted or credited. A document the
// AGT rejected offers correct only to a user who may create, and no longer once it is void.
TEST(DocumentActionsTest, DraftsAndRejectedDocuments) {
  const auto draft = documentActions(doc(DocumentType::FT, DocumentStatus::draft), true, true);
  EXPECT_TRUE(draft.editDraft && draft.deleteDraft);
  EXPECT_FALSE(draft.print || draft.voidDocument || draft.receipt || draft.creditNote);

  auto rejected = doc(DocumentType::FT, DocumentStatus::pending);
  rejected.agtStatus = AgtStatus::error;
  EXPECT_TRUE(documentActions(rejected, true, false).correct);
  EXPECT_FALSE(documentActions(rejected, false, true).correct);
  rejected.status = DocumentStatus::void_;
  EXPECT_FALSE(documentActions(rejected, true, true).correct);
}

// last-month rolls January back to December of the year before and respects leap Februaries (2028
// ends on the 29th). A quarter runs from its first month to its last day. "all" and unknown
// presets leave both ends open.
TEST(PeriodRangeTest, PresetsOnAGivenDay) {
  struct Case {
    const char* preset;
    const char* today;
    std::optional<std::string> from, to;
  };
  const Case cases[] = {
      {"last-month", "2026-03-15", "2026-02-01", "2026-02-28"},
      {"last-month", "2028-03-15", "2028-02-01", "2028-02-29"},
      {"last-month", "2026-01-10", "2025-12-01", "2025-12-31"},
      {"month", "2026-04-30", "2026-04-01", "2026-04-30"},
      {"quarter", "2026-08-02", "2026-07-01", "2026-09-30"},
      {"quarter", "2026-12-31", "2026-10-01", "2026-12-31"},
      {"year", "2026-03-15", "2026-01-01", "2026-12-31"},
      {"all", "2026-03-15", std::nullopt, std::nullopt},
      {"nonsense", "2026-03-15", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + c.today);
    EXPECT_EQ(periodRange(c.preset, c.today), (DateRange{c.from, c.to}));
  }
  // For custom, an empty or invalid date such as 2026-02-30 drops that end and keeps the other
  // one.
  EXPECT_EQ(periodRange("custom", "2026-03-15", "2026-01-05", ""), (DateRange{"2026-01-05", std::nullopt}));
  EXPECT_EQ(periodRange("custom", "2026-03-15", "2026-02-30", "2026-03-01"), (DateRange{std::nullopt, "2026-03-01"}));
  ASSERT_EQ(periodPresets.size(), 6u);
  EXPECT_EQ(periodPresets[2].label, "Mês anterior");
}

// The body opens with a UTF-8 BOM, uses semicolons, and puts CRLF between rows with none after the
// last. A field holding quotes or a semicolon is quoted with its quotes doubled. Totals show two
// decimals, so 10.005 becomes 10.01. Document a, whose currency is never set, prints AOA.
TEST(HubBulkTest, CsvColumnsQuotingAndBom) {
  auto a = doc(DocumentType::FT, DocumentStatus::partial, 1140, 500);
  a.fullNumber = "FT FT26S1N/3";
  a.customerName = "Loja \"Boa\"; Lda";
  a.customerNif = "5000000000";
  a.issueDate = "2026-02-10";
  a.dueDate = "2026-03-12";
  auto b = doc(DocumentType::FR, DocumentStatus::paid, 10.005);
  b.fullNumber = "FR FR26S1N/1";
  b.customerName = "Consumidor Final";
  b.currency = "USD";
  b.issueDate = b.dueDate = "2026-02-11";
  const auto file = core::downloadCsv("documentos.csv", documentCsvRows({a, b}));
  EXPECT_EQ(file.fileName, "documentos.csv");
  EXPECT_EQ(file.body,
            "\xEF\xBB\xBF"
            "Número;Tipo;Cliente;NIF;Emissão;Vencimento;Total;Moeda;Estado\r\n"
            "FT FT26S1N/3;FT;\"Loja \"\"Boa\"\"; Lda\";5000000000;2026-02-10;2026-03-12;1140.00;AOA;partial\r\n"
            "FR FR26S1N/1;FR;Consumidor Final;;2026-02-11;2026-02-11;10.01;USD;paid");
}

// Pending and rejected documents are counted, communicated ones are not. The internal PP document
// is never counted.
TEST(HubBulkTest, AgtCountsWaitingAndRefused) {
  auto pending = doc(DocumentType::FT, DocumentStatus::pending);
  pending.agtStatus = AgtStatus::pending;
  auto refused = pending;
  refused.agtStatus = AgtStatus::error;
  auto sent = pending;
  sent.agtStatus = AgtStatus::communicated;
  auto internal = doc(DocumentType::PP, DocumentStatus::pending);
  EXPECT_EQ(agtWaitingCount({pending, sent, refused}), 2);
  EXPECT_EQ(agtWaitingCount({sent, internal}), 0);
}

// The withholding applies to the 1000 base, not the 1140 total: 6.5 % of 1000 is 65. Outstanding
// stays at the full 1140. A receipt for half of it, 570, withholds half, 32.5.
TEST(ReceiptAmountsTest, WithholdingOfAServiceInvoice) {
  // 1000 of services at 14 % VAT, II withheld at 6.5 %: 1140 total, 65 kept back.
  auto ft = doc(DocumentType::FT, DocumentStatus::pending, 1140);
  documents::DocumentLine line;
  line.id = "l1";
  line.kind = documents::LineKind::service;
  line.description = "Consultoria";
  line.quantity = 1;
  line.unitPrice = 1000;
  line.taxRate = 14;
  ft.lines = {line};
  ft.withholdingRate = 6.5;
  ft.withholdingType = "II";
  EXPECT_DOUBLE_EQ(withheldOf(ft), 65);
  EXPECT_DOUBLE_EQ(outstandingOf(ft), 1140);
  const std::pair<const Document*, double> part[] = {{&ft, 570}};
  EXPECT_DOUBLE_EQ(documents::sumAmounts(documents::receiptWithholdings(part)), 32.5);
}

// Typed amounts are read by core::parseNumber (tests/core/text_test.cpp).
TEST(ReceiptAmountsTest, PaidWithinHalfACentOwesNothing) {
  // 100.004 paid against 100 is within half a cent, so the outstanding amount is exactly 0.
  EXPECT_DOUBLE_EQ(outstandingOf(doc(DocumentType::FT, DocumentStatus::paid, 100, 100.004)), 0);
}

}  // namespace
}  // namespace nimbora::documents::ui
