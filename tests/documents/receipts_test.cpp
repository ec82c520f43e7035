// Receipts and payments: what they settle, what they carry, and what their void gives back.
#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/documents/rules.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;
using test::exempt;
using test::input;

namespace {

// Fixture shared by the receipt tests. Each test gets a new world from test::documentsAlone() and
// acts through its admin context, which is why numbers such as FT2601S1N/1 start over in every
// test.
struct Receipts : ::testing::Test {
  test::World world{test::documentsAlone()};
  DocumentService& docs = world.docs();
  core::Context& ctx = world.admin();

  // Passing true issues the document; RefusedReceiptsChangeNothing saves its draft with false.
  Document issue(DocumentInput in) { return docs.save(ctx, in, true); }
  // Builds a receipt for the given items. By default it is an RG for customer c-1 paid by bank
  // transfer; later checks expect this method to be copied onto the invoices it settles.
  ReceiptResult receive(std::vector<ReceiptItem> items, DocumentType type = DocumentType::RG,
                        std::string customer = "c-1") {
    ReceiptInput in;
    in.type = type;
    in.customerId = std::move(customer);
    in.items = std::move(items);
    in.method = "Transferência bancária";
    return docs.registerReceipt(ctx, in);
  }
  // Runs f and turns an AppError into its code and message. A call that throws nothing gives
  // "(nenhum)", so a missing refusal fails the comparison; other exception types are not caught
  // and fail the test.
  template <class F>
  std::pair<std::string, std::string> refusal(F&& f) {
    try {
      f();
    } catch (const core::AppError& e) {
      return {e.code(), e.message()};
    }
    return {"(nenhum)", ""};
  }
};

}  // namespace

TEST_F(Receipts, SettleUpToWhatIsOpenWithinHalfACent) {
  auto a = issue(exempt(DocumentType::FT, "2026-03-01", 1000));
  auto b = issue(exempt(DocumentType::FT, "2026-03-01", 1000));
  // 1000.004 is within half a cent of the 1000 still open, so it is accepted and stored as 1000 on
  // both the invoice and the receipt.
  auto within = receive({{a.id, 1000.004}});
  EXPECT_EQ(within.invoices[0].status, DocumentStatus::paid);
  EXPECT_EQ(within.invoices[0].paid, 1000);
  EXPECT_EQ(within.receipt.total, 1000);

  // 1000.01 goes past the half cent, so it is refused with E41, which names the amount, the
  // remainder and the invoice; b stays unpaid.
  auto [code, message] = refusal([&] { receive({{b.id, 1000.01}}); });
  EXPECT_EQ(code, "validation");
  EXPECT_EQ(message, "E41: O valor a regularizar (1000.01) excede o montante remanescente (1000) de FT FT2601S1N/2.");
  EXPECT_EQ(docs.get(ctx, b.id).paid, 0);

  // Once 400 is settled, 600 remains: 600.01 is refused and exactly 600 closes the invoice.
  receive({{b.id, 400}});
  EXPECT_EQ(refusal([&] { receive({{b.id, 600.01}}); }).first, "validation");
  auto rest = receive({{b.id, 600}});
  EXPECT_EQ(rest.invoices[0].status, DocumentStatus::paid);
  // Only three receipts were issued (1000, 400, 600). The refusals took no number, so this receipt
  // is /3.
  EXPECT_EQ(rest.receipt.fullNumber, "RG RG2601S1N/3");
}

TEST_F(Receipts, OneReceiptForTwoDocumentsAndItsVoid) {
  // Moves the due date to 2026-04-30, after the receipt's date of 2026-03-05; rules_test reads a
  // partial document past its due date as overdue.
  auto later = [](DocumentInput in) {
    in.dueDate = "2026-04-30";
    return in;
  };
  auto a = issue(later(input(DocumentType::FT, "2026-03-01", 1000)));  // 1140, of which 140 VAT
  auto b = issue(later(input(DocumentType::FT, "2026-03-02", 2000)));  // 2280, of which 280 VAT
  // One receipt pays a in full (1140 of 1140) and b in part (1000 of 2280).
  auto result = receive({{a.id, 1140}, {b.id, 1000}});
  const auto& r = result.receipt;
  EXPECT_EQ(r.type, DocumentType::RG);
  EXPECT_EQ(r.status, DocumentStatus::paid);
  EXPECT_EQ(r.agtStatus, AgtStatus::pending);
  // The receipt is dated 2026-03-05, later than both invoices, and its relatedTo points at the
  // first item's document.
  EXPECT_EQ(r.issueDate, "2026-03-05");
  EXPECT_EQ(r.relatedTo, a.id);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].id, "rc-0");
  EXPECT_EQ(r.lines[0].description, "Pagamento de FT FT2601S1N/1");
  EXPECT_EQ(r.lines[1].description, "Pagamento de FT FT2601S1N/2");
  EXPECT_EQ(r.lines[1].unitPrice, 1000);
  // receiptSources keeps each document and amount in item order, and the receipt has one payment
  // line per source, with ids numbered from rc-0.
  EXPECT_EQ(r.receiptSources, (std::vector<ReceiptSource>{{a.id, 1140}, {b.id, 1000}}));
  EXPECT_EQ(r.total, 2140);
  EXPECT_EQ(r.paid, 2140);
  EXPECT_EQ(r.tax, 262.81);  // 140 + 280 × 1000 / 2280 (122.81)
  // Net is the total less the apportioned tax: 2140 − 262.81 = 1877.19.
  EXPECT_EQ(r.net, 1877.19);
  // The hash is taken over the full number, issue date and total written together, the same text
  // documentHashText builds in rules_test.
  EXPECT_EQ(r.hash, documentHash("RG RG2601S1N/12026-03-052140"));
  ASSERT_EQ(result.invoices.size(), 2u);
  EXPECT_EQ(result.invoices[0].status, DocumentStatus::paid);
  EXPECT_EQ(result.invoices[1].status, DocumentStatus::partial);
  EXPECT_EQ(result.invoices[1].paymentMethod, "Transferência bancária");

  // Voiding the receipt takes back every amount it settled: both invoices return to pending and
  // a's paid amount falls to 0.
  docs.voidDocument(ctx, r.id, "Transferência devolvida");
  EXPECT_EQ(docs.get(ctx, a.id).status, DocumentStatus::pending);
  EXPECT_EQ(docs.get(ctx, a.id).paid, 0);
  EXPECT_EQ(docs.get(ctx, b.id).status, DocumentStatus::pending);

  // A later partial receipt voided leaves the earlier one standing.
  receive({{b.id, 500}});
  // b now has 1200 of 2280 paid across two receipts, and voiding the later one removes only its
  // 700.
  auto second = receive({{b.id, 700}}).receipt;
  docs.voidDocument(ctx, second.id, "Cheque sem cobertura");
  EXPECT_EQ(docs.get(ctx, b.id).status, DocumentStatus::partial);
  EXPECT_EQ(docs.get(ctx, b.id).paid, 500);
}

// Each case must be refused with exactly its code and message, and afterwards no invoice is paid
// and no RG exists. In the c-2 case, the customer mismatch on ft is reported even though the
// second item carries a zero amount.
TEST_F(Receipts, RefusedReceiptsChangeNothing) {
  auto ft = issue(exempt(DocumentType::FT, "2026-03-01", 1000));
  auto fr = issue(exempt(DocumentType::FR, "2026-03-01", 1000));
  // A USD invoice at exchange rate 850, used to put two currencies in one receipt.
  auto usd = exempt(DocumentType::FT, "2026-03-01", 100);
  usd.currency = "USD";
  usd.exchangeRate = 850;
  auto dollars = issue(usd);
  auto other = issue(exempt(DocumentType::FT, "2026-03-01", 1000, "c-2"));
  // Saved with false, so it stays a draft and must not be settled.
  auto draft = docs.save(ctx, exempt(DocumentType::FT, "2026-03-01", 1000), false);

  struct Case {
    DocumentType type;
    std::vector<ReceiptItem> items;
    std::string customer;
    const char* code;
    std::string message;
  } cases[] = {
      {DocumentType::FT, {{ft.id, 10}}, "c-1", "validation", "Tipo de recibo inválido."},
      {DocumentType::RC, {{ft.id, 10}}, "c-1", "validation",
       "O recibo RC só existe no Regime de IVA de Caixa. Use o RG (outros recibos)."},
      {DocumentType::RG, {}, "c-1", "validation", "Selecione pelo menos um documento a regularizar."},
      {DocumentType::RG, {{ft.id, 10}, {ft.id, 20}}, "c-1", "validation", "O mesmo documento aparece duas vezes."},
      {DocumentType::RG, {{ft.id, 10}}, "c-404", "validation", "Selecione um cliente."},
      {DocumentType::RG, {{"nada", 10}}, "c-1", "not_found", "Documento não encontrado."},
      {DocumentType::RG, {{fr.id, 10}}, "c-1", "invalid_state", fr.fullNumber + " não admite recibos."},
      {DocumentType::RG, {{draft.id, 10}}, "c-1", "invalid_state", "Rascunho não admite recibos."},
      {DocumentType::RG, {{other.id, 10}}, "c-1", "validation", other.fullNumber + " é de outro cliente."},
      {DocumentType::RG, {{ft.id, 10}, {other.id, 0}}, "c-2", "validation", ft.fullNumber + " é de outro cliente."},
      {DocumentType::RG, {{ft.id, 0}}, "c-1", "validation", "Valor inválido para " + ft.fullNumber + "."},
      {DocumentType::RG, {{ft.id, 10}, {dollars.id, 10}}, "c-1", "validation",
       "Os documentos de um recibo têm de estar na mesma moeda."},
  };
  // The streamed message shows which case failed.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { receive(c.items, c.type, c.customer); }),
              (std::pair<std::string, std::string>{c.code, c.message}))
        << c.message;
  }
  // None of the refusals left a trace: ft is still unpaid and no RG is listed.
  EXPECT_EQ(docs.get(ctx, ft.id).paid, 0);
  EXPECT_EQ(docs.list(ctx, {.types = {DocumentType::RG}}).size(), 0u);
  // registerPayment also checks the caller. A readonly context is forbidden, and a sales context
  // built with false as its third argument is refused with email_unverified.
  EXPECT_EQ(refusal([&] { docs.registerPayment(world.as("readonly"), ft.id, 10, "Numerário"); }).first, "forbidden");
  EXPECT_EQ(refusal([&] { docs.registerPayment(world.as("sales", "t-kianda", false), ft.id, 10, "Numerário"); }).first,
            "email_unverified");
}

TEST_F(Receipts, CarryTheCustomersWithheldShare) {
  auto in = input(DocumentType::FT, "2026-03-01", 1000);  // a free-text line counts as a service
  in.withholdingRate = 6.5;
  auto ft = issue(in);
  // A 6.5% rate on this invoice is recorded with withholding type II.
  EXPECT_EQ(ft.withholdingType, "II");
  // 570 is half of the 1140 total, so the receipt carries half of the 6.5% withheld on the 1000
  // net (65 / 2 = 32.5) and half of the 140 VAT.
  auto half = receive({{ft.id, 570}}).receipt;
  ASSERT_TRUE(half.withholdings.has_value());
  EXPECT_EQ(*half.withholdings, (std::vector<WithholdingEntry>{{"II", "Retenção na fonte", 32.5}}));
  EXPECT_EQ(half.tax, 70);
}

// registerPayment settles a single invoice and returns both the receipt and the updated invoice.
// The receipt's type follows the tenant's cash_vat setting.
TEST_F(Receipts, PaymentsUseTheCompanysReceiptType) {
  auto ft = issue(exempt(DocumentType::FT, "2026-03-01", 1000));
  auto paid = docs.registerPayment(ctx, ft.id, 250, "Multicaixa");
  EXPECT_EQ(paid.receipt.type, DocumentType::RG);
  EXPECT_EQ(paid.invoice.id, ft.id);
  EXPECT_EQ(paid.invoice.status, DocumentStatus::partial);
  EXPECT_EQ(paid.invoice.paymentMethod, "Multicaixa");

  // Switches the tenant to cash VAT directly in the database. The next payment is then an RC,
  // numbered /1 in its own series apart from the RG.
  world.sql([](store::Db& db) { db << "UPDATE tenants SET cash_vat = 1 WHERE id = 't-kianda'"; });
  auto rc = docs.registerPayment(ctx, ft.id, 750, "Multicaixa");
  EXPECT_EQ(rc.receipt.fullNumber, "RC RC2601S1N/1");
  // 250 + 750 makes up the 1000 total.
  EXPECT_EQ(rc.invoice.status, DocumentStatus::paid);
  // A paid invoice takes no more receipts and is refused with the same text an FR gets.
  EXPECT_EQ(refusal([&] { docs.registerPayment(ctx, ft.id, 1, "Multicaixa"); }).second,
            ft.fullNumber + " não admite recibos.");
}
