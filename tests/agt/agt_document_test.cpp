// The AGT payload against reviewed golden files, and AGT's rules, one passing and one failing
// document per rule. NIMBORA_UPDATE_GOLDEN=1 rewrites the files (review the diff before keeping it).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/agt/agt_document.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::agt {
namespace {

using documents::Document;
using documents::DocumentLine;
using documents::DocumentType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every line gets the same id "l". The default rate is 14 %. An exemption code is passed only when
// a test needs one, usually with rate 0.
DocumentLine line(double quantity, double price, double rate = 14, std::optional<std::string> exemption = {}) {
  DocumentLine l;
  l.id = "l";
  l.description = "Manutenção de equipamento";
  l.quantity = quantity;
  l.unitPrice = price;
  l.taxRate = rate;
  l.exemptionCode = std::move(exemption);
  return l;
}

// An issued document with its stored totals as the engine gives them.
Document issued(DocumentType type, const std::string& fullNumber, std::vector<DocumentLine> lines) {
  // Builds a document that already looks issued: status and AGT status pending, number 1 whatever
  // `fullNumber` says, fixed dates and the same customer as `customer()`.
  Document d;
  d.id = "d-" + fullNumber;
  d.type = type;
  d.number = 1;
  d.fullNumber = fullNumber;
  d.status = documents::DocumentStatus::pending;
  d.agtStatus = documents::AgtStatus::pending;
  d.customerId = "c-1";
  d.customerName = "Kianda Comércio, Lda.";
  d.customerNif = "5417000001";
  d.issueDate = "2026-03-05";
  d.dueDate = "2026-04-04";
  d.createdAt = "2026-03-05T09:00:00.000Z";
  d.issuedAt = "2026-03-05T10:04:05.123Z";
  d.lines = std::move(lines);
  // Totals come from the engine, so the rule checks on totals agree with the lines. For example,
  // line(3, 100) at 14 % gives net 300, tax 42 and total 342.
  const auto t = documents::documentTotals(d);
  d.net = t.net;
  d.tax = t.tax;
  d.total = t.total;
  return d;
}

// No company-wide tax code is set here, so tax codes are chosen from the rate and the default rate
// table.
companies::Company company() {
  companies::Company c;
  c.id = "t-1";
  c.tax.taxRates = companies::defaultTaxRates();
  return c;
}

// Its id, name and number match the ones `issued` puts on documents.
customers::Customer customer() {
  customers::Customer c;
  c.id = "c-1";
  c.name = "Kianda Comércio, Lda.";
  c.nif = "5417000001";
  c.country = "Angola";
  return c;
}

// A file that cannot be opened yields an empty string, so the golden comparison fails instead of
// throwing.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The path is built from NIMBORA_SOURCE_DIR, which is supplied by the build.
void expectGolden(const std::string& name, const AgtDocument& doc) {
  const std::string path = std::string(NIMBORA_SOURCE_DIR) + "/tests/agt/golden/" + name + ".json";
  // A trailing newline is added so the text matches a file saved with one.
  const std::string text = toJsonText(doc, 2) + "\n";
  // Any value of the variable rewrites the file before the comparison, so the comparison then
  // passes against the new text.
  if (std::getenv("NIMBORA_UPDATE_GOLDEN")) std::ofstream(path) << text;
  EXPECT_EQ(text, readFile(path)) << path;
  // Every golden document must also pass all the single-document rules.
  EXPECT_THAT(agtIssueTexts(doc), IsEmpty()) << name;
}

TEST(AgtPayload, GoldenDocumentsOfEveryShape) {
  const auto co = company();
  const auto cu = customer();

  // FT: a product with a line discount and stamp duty, an exempt service, an excise by amount.
  {
    // Three units at 100 with a 10 % line discount, plus stamp duty by rate under its own code.
    auto product = line(3, 100);
    product.kind = documents::LineKind::product;
    product.code = "P-001";
    product.discountPct = 10;
    product.extraTaxes = std::vector<documents::ExtraTax>{{.type = documents::ExtraTaxType::IS, .code = "23.3", .rate = 1}};
    // A 0 % line with exemption M10, an item id and an empty unit.
    auto exemptLine = line(1, 500, 0, "M10");
    exemptLine.itemId = "svc-9";
    exemptLine.unit = "";
    // An excise charged as a fixed amount, together with a stamp duty that has its own exemption
    // code.
    auto excise = line(2, 50);
    excise.extraTaxes = std::vector<documents::ExtraTax>{
        {.type = documents::ExtraTaxType::IEC, .amount = 5},
        {.type = documents::ExtraTaxType::IS, .code = "23.1", .rate = 1, .exemptionCode = "M30"}};
    auto ft = issued(DocumentType::FT, "FT FT2601S1N/12", {product, exemptLine, excise});
    expectGolden("ft_exempt_extra_taxes", buildAgtDocument(ft, co, &cu));
  }
  // FR to a final consumer without a customer record.
  {
    // Built with a null customer. The consumer name, the missing number and the payment method
    // come from the document alone.
    auto fr = issued(DocumentType::FR, "FR FR2601S1N/3", {line(2, 1500)});
    fr.customerName = "Consumidor Final";
    fr.customerNif.reset();
    fr.paymentMethod = "Numerário";
    expectGolden("fr_consumer", buildAgtDocument(fr, co, nullptr));
  }
  // NC with and without its related invoice.
  {
    const auto ft = issued(DocumentType::FT, "FT FT2601S1N/12", {line(3, 100)});
    auto nc = issued(DocumentType::NC, "NC NC2601S1N/2", {line(1, 100)});
    nc.relatedTo = ft.id;
    nc.notes = "Devolução de uma unidade com defeito de fabrico, conforme reclamação do cliente em março";
    // The invoice is passed as a related document through a one-element span.
    expectGolden("nc_related", buildAgtDocument(nc, co, &cu, std::span(&ft, 1)));
    const auto alone = buildAgtDocument(nc, co, &cu);
    // Without the related invoice the build still succeeds, but the JSON carries no reference
    // block.
    EXPECT_EQ(toJsonText(alone).find("referenceInfo"), std::string::npos);
  }
  // RG settling part of an FT that carries a withholding at source.
  {
    // The invoice carries a 6.5 % withholding. The receipt settles 57 000 of it through an
    // explicit source.
    auto ft = issued(DocumentType::FT, "FT FT2601S1N/20", {line(1, 100000)});
    ft.withholdingRate = 6.5;
    ft.withholdingType = "II";
    auto rg = issued(DocumentType::RG, "RG RG2601S1N/4", {});
    rg.receiptSources = std::vector<documents::ReceiptSource>{{ft.id, 57000}};
    rg.total = 57000;
    expectGolden("rg_withholding", buildAgtDocument(rg, co, &cu, std::span(&ft, 1)));
  }
  // A USD invoice.
  {
    // A 0 % line with exemption M04, in USD at an exchange rate of 900.
    auto usd = issued(DocumentType::FT, "FT FT2601S1N/13", {line(1, 100, 0, "M04")});
    usd.currency = "USD";
    usd.exchangeRate = 900;
    expectGolden("ft_usd", buildAgtDocument(usd, co, &cu));
  }
  // FG carries the operation date on its lines.
  {
    // A 7 % line, which the rate mapping turns into the INT code.
    auto fg = issued(DocumentType::FG, "FG FG2601S1N/1", {line(1, 2000, 7)});
    expectGolden("fg_operation_date", buildAgtDocument(fg, co, &cu));
  }
  // A correction of a document AGT rejected.
  {
    auto fix = issued(DocumentType::FT, "FT FT2601S1N/14", {line(1, 1000)});
    // Setting the rejected document's number makes this a correction of that document.
    fix.rejectedDocumentNo = "FT FT2601S1N/11";
    expectGolden("ft_correction", buildAgtDocument(fix, co, &cu));
  }
}

TEST(AgtPayload, HeaderValuesFromCustomerAndCompany) {
  auto co = company();
  auto cu = customer();
  auto ft = issued(DocumentType::FT, "FT FT2601S1N/12", {line(3, 100)});
  ft.lines[0].discountPct = 10;

  // A blank number on the customer record counts as absent, so the document's own number is used.
  cu.nif = "  ";
  auto built = buildAgtDocument(ft, co, &cu);
  EXPECT_EQ(built.customerTaxID, "5417000001");  // the document's NIF when the record has none
  ft.customerNif = " ";
  // When both numbers are blank, the generic number 999999999 is used.
  EXPECT_EQ(buildAgtDocument(ft, co, &cu).customerTaxID, "999999999");

  // Matching ignores case and accents, and accepts the two-letter code. An unknown country falls
  // back to AO.
  for (const auto& [country, code] : std::vector<std::pair<std::string, std::string>>{
           {"Angola", "AO"}, {"angola", "AO"}, {"ao", "AO"}, {"Moçambique", "MZ"}, {"mocambique", "MZ"}, {"Atlântida", "AO"}}) {
    cu.country = country;
    EXPECT_EQ(buildAgtDocument(ft, co, &cu).customerCountry, code) << country;
  }
  // Without a customer record, the country is AO.
  EXPECT_EQ(buildAgtDocument(ft, co, nullptr).customerCountry, "AO");

  // For 3 × 100 with 10 % off: unit price 90, settlement 3 × 10 = 30, credit 3 × 90 = 270.
  const auto& l = built.lines->at(0);
  EXPECT_EQ(l.unitPriceBase, 100);
  EXPECT_EQ(l.unitPrice, 90);
  EXPECT_EQ(l.settlementAmount, 30);
  EXPECT_EQ(l.creditAmount, 270);
  // The issue timestamp loses its milliseconds but keeps the Z.
  EXPECT_EQ(built.systemEntryDate, "2026-03-05T10:04:05Z");
}

TEST(AgtPayload, TaxCodesByRateRegimeAndConfiguredCode) {
  auto co = company();
  // 0 maps to ISE, 5 and 2 to RED, 7 to INT, and 14 and 16 to NOR.
  for (const auto& [rate, code] : std::vector<std::pair<double, std::string>>{
           {0, "ISE"}, {5, "RED"}, {7, "INT"}, {14, "NOR"}, {16, "NOR"}, {2, "RED"}})
    EXPECT_EQ(agtTaxCode(rate, co), code) << rate;
  // A configured rate with its own code takes over from the mapping for that rate.
  co.tax.taxRates.push_back({"iva2", "IVA 2%", 2, "ESP"});
  EXPECT_EQ(agtTaxCode(2, co), "ESP");
  // A company-wide code replaces NOR, but 0 % still gives ISE, as the next line checks.
  co.tax.taxCode = "OUT";
  EXPECT_EQ(agtTaxCode(14, co), "OUT");
  EXPECT_EQ(agtTaxCode(0, co), "ISE");
}

TEST(AgtPayload, ReceiptSharesOfTheSettledDocument) {
  auto ft = issued(DocumentType::FT, "FT FT2601S1N/20", {line(1, 100000)});
  // 100 000 at 14 % gives 114 000.
  ASSERT_EQ(ft.total, 114000);
  auto rc = issued(DocumentType::RC, "RC RC2601S1N/1", {});
  rc.total = 50000;  // no sources: the whole total settles the first related document
  const auto built = buildAgtDocument(rc, company(), nullptr, std::span(&ft, 1));
  ASSERT_EQ(built.paymentReceipt->sourceDocuments.size(), 1u);
  // 50 000 paid against a 14 % invoice is split as net 50 000 / 1.14 = 43 859.65 and tax 50 000 −
  // 43 859.65 = 6 140.35.
  EXPECT_EQ(built.paymentReceipt->sourceDocuments[0].creditAmount, 43859.65);
  EXPECT_EQ(built.documentTotals.netTotal, 43859.65);
  EXPECT_EQ(built.documentTotals.taxPayable, 6140.35);
  EXPECT_EQ(built.documentTotals.grossTotal, 50000);
  // A receipt carries no lines and no withholding list.
  EXPECT_FALSE(built.lines);
  EXPECT_FALSE(built.withholdingTaxList);
}

TEST(AgtPayload, WhatCannotBeBuilt) {
  const auto co = company();
  auto rc = issued(DocumentType::RC, "RC RC2601S1N/1", {});
  auto pp = issued(DocumentType::PP, "PP PP2601/1", {line(1, 10)});
  auto draft = issued(DocumentType::FT, "Rascunho", {line(1, 10)});
  draft.status = documents::DocumentStatus::draft;
  draft.number.reset();
  auto other = issued(DocumentType::FT, "FT FT2601S1N/9", {line(1, 10)});
  auto sourced = rc;
  // One source matches the related invoice's id. The other, "d-gone", matches no related document.
  sourced.receiptSources = std::vector<documents::ReceiptSource>{{"d-FT FT2601S1N/9", 5}, {"d-gone", 5}};

  const std::vector<std::tuple<Document, std::vector<Document>, std::string>> cases{
      {pp, {}, "O documento PP PP2601/1 (PP) não é comunicado à AGT."},
      {draft, {}, "Um rascunho não se comunica à AGT."},
      {rc, {}, "O recibo precisa do documento que regulariza."},
      {sourced, {other}, "Falta um dos documentos regularizados pelo recibo."},
  };
  for (const auto& [doc, related, message] : cases) {
    try {
      // Any case that builds without throwing is recorded as a failure, carrying the message it
      // should have raised.
      buildAgtDocument(doc, co, nullptr, related);
      ADD_FAILURE() << message;
    } catch (const AgtBuildError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

// ---- Rules ----

AgtDocument goodFt() {
  // Two lines: 300 at 14 % and 50 exempt, so net 350, tax 42 and gross 392. These are the figures
  // the rule messages below quote.
  return buildAgtDocument(issued(DocumentType::FT, "FT FT2601S1N/12", {line(3, 100), line(1, 50, 0, "M10")}), company(),
                          nullptr);
}

// The receipt total of 114 equals the invoice total, 100 at 14 %.
AgtDocument goodRc() {
  const auto ft = issued(DocumentType::FT, "FT FT2601S1N/12", {line(1, 100)});
  auto rc = issued(DocumentType::RC, "RC RC2601S1N/1", {});
  rc.total = 114;
  return buildAgtDocument(rc, company(), nullptr, std::span(&ft, 1));
}

// Plain function pointers. Lambdas without captures convert to them.
struct RuleCase {
  const char* name;
  AgtDocument (*base)();
  void (*breakIt)(AgtDocument&);
  std::vector<std::string> issues;  // exactly what the broken document gives
};

TEST(AgtRules, EachRulePassesItsBaseAndFailsWhenBroken) {
  // Each break touches as little as possible, so exactly the listed issues appear. For example, in
  // case 29, 352 000 in USD at 900 does not match gross 392 × 900 = 352 800.
  const std::vector<RuleCase> cases{
      {"1 length", goodFt, [](AgtDocument& d) { d.documentNo = "FT A/1"; },
       {"E02: documentNo deve ter entre 8 e 60 caracteres."}},
      {"2 leading zero", goodFt, [](AgtDocument& d) { d.documentNo = "FT FT2601S1N/012"; },
       {"E02: documentNo: o número sequencial não deve ter zeros à esquerda (v2)."}},
      {"3 C without rejected", goodFt, [](AgtDocument& d) { d.documentStatus = "C"; },
       {"E01: Falta de parâmetro rejectedDocumentNo (obrigatório quando documentStatus = C)."}},
      {"4 N with rejected", goodFt, [](AgtDocument& d) { d.rejectedDocumentNo = "FT FT2601S1N/11"; },
       {"E15: Não podem ser especificados em simultâneo documentStatus = N e rejectedDocumentNo."}},
      {"5 RG with lines", goodRc,
       [](AgtDocument& d) {
         // Lines and totals are copied from a good invoice, so only the use of lines on RG is
         // wrong.
         d.documentType = "RG";
         d.lines = goodFt().lines;
         d.documentTotals = goodFt().documentTotals;
       },
       {"E26: Utilização incorrecta do campo lines para o tipo de factura (RG)."}},
      {"6 FT without lines", goodFt, [](AgtDocument& d) { d.lines.reset(); },
       {"E26: Utilização incorrecta do campo lines para o tipo de factura (FT): é obrigatório."}},
      {"7 RC without receipt", goodRc, [](AgtDocument& d) { d.paymentReceipt.reset(); },
       {"E27: Utilização incorrecta do campo paymentReceipt para o tipo de factura (RC): é obrigatório."}},
      {"8 FT with receipt", goodFt, [](AgtDocument& d) { d.paymentReceipt = goodRc().paymentReceipt; },
       {"E27: Utilização incorrecta do campo paymentReceipt para o tipo de factura (FT)."}},
      {"9 NC with credit amounts", goodFt,
       [](AgtDocument& d) {
         d.documentType = "NC";
         // References are added but the amounts stay on the credit side, so credits exceed debits.
         for (auto& l : *d.lines) l.referenceInfo = AgtReference{"FT FT2601S1N/1", {}};
       },
       {"E16: A soma dos valores a crédito deve ser inferior à soma dos valores a débito numa nota de crédito."}},
      {"10 lines worth 0", goodFt,
       [](AgtDocument& d) {
         // Quantity, amounts and tax are all zeroed, and the totals are set to match, so only the
         // credit-sum rule fails.
         for (auto& l : *d.lines) {
           l.quantity = 0;
           l.creditAmount = 0;
           for (auto& t : l.taxes) t.taxContribution = 0;
         }
         d.documentTotals = {0, 0, 0, {}};
       },
       {"E17: A soma dos valores a crédito deve ser superior à soma dos valores a débito num documento que não é "
        "nota de crédito."}},
      {"11 line numbers", goodFt, [](AgtDocument& d) { d.lines->at(1).lineNumber = 1; },
       {"E12: Incorrecto número de linha de artigo (lineNumber 1, esperado 2): repetição ou quebra de sequência."}},
      {"12 debit and credit", goodFt, [](AgtDocument& d) { d.lines->at(1).debitAmount = 0; },
       {"E15: Não podem ser especificados em simultâneo debitAmount e creditAmount."}},
      {"13 neither amount", goodFt,
       [](AgtDocument& d) {
         d.lines->at(1).creditAmount.reset();
         d.documentTotals.netTotal = 300;
         d.documentTotals.grossTotal = 342;
       },
       {"E01: Falta de parâmetro debitAmount ou creditAmount."}},
      {"14 FG without date", goodFt,
       [](AgtDocument& d) {
         d.documentType = "FG";
         // Only the first line gets a date, so the second line alone produces the single issue.
         d.lines->at(0).operationDate = "2026-03-05";
       },
       {"E01: Falta de parâmetro operationDate (obrigatório em GF e FG)."}},
      {"15 NC without reference", goodFt,
       [](AgtDocument& d) {
         d.documentType = "NC";
         for (auto& l : *d.lines) std::swap(l.creditAmount, l.debitAmount);
         d.lines->at(0).referenceInfo = AgtReference{"FT FT2601S1N/1", {}};
       },
       {"E13: É esperado documento de facturação de referência (referenceInfo) numa nota de crédito."}},
      {"16 line formula", goodFt, [](AgtDocument& d) { d.lines->at(0).settlementAmount = 1; },
       {"E21: Valor da linha (300) não coincide com a aplicação da fórmula: quantity * unitPriceBase - "
        "settlementAmount."}},
      {"17 ISE without exemption", goodFt, [](AgtDocument& d) { d.lines->at(1).taxes[0].taxExemptionCode.reset(); },
       {"E01: Falta de parâmetro taxExemptionCode (obrigatório com taxCode ISE)."}},
      {"18 NS without exemption", goodFt,
       [](AgtDocument& d) { d.lines->at(0).taxes.push_back({.taxType = "NS", .taxCode = "OUT"}); },
       {"E01: Falta de parâmetro taxExemptionCode (obrigatório com taxType NS)."}},
      {"19 IVA code", goodFt, [](AgtDocument& d) { d.lines->at(0).taxes[0].taxCode = "ESP"; },
       {"E18: Combinação não permitida: taxType IVA com taxCode ESP."}},
      {"20 ISE with percentage", goodFt, [](AgtDocument& d) { d.lines->at(1).taxes[0].taxPercentage = 2.5; },
       {"E18: Combinação não permitida: taxCode ISE com taxPercentage 2.5."}},
      {"21 exemption with other code", goodFt, [](AgtDocument& d) { d.lines->at(0).taxes[0].taxExemptionCode = "M10"; },
       {"E18: Combinação não permitida: taxExemptionCode com taxCode NOR."}},
      {"22 and 23 taxBase", goodFt, [](AgtDocument& d) { d.lines->at(0).taxes[0].taxBase = 300; },
       {"E19: O campo taxBase não pode estar especificado em simultâneo com debitAmount ou creditAmount.",
        "E43: A quantidade (3) deve ser zero nas correções com taxBase."}},
      {"24 amount and percentage", goodFt, [](AgtDocument& d) { d.lines->at(0).taxes[0].taxAmount = 5; },
       {"E20: Combinação não permitida: taxAmount e taxPercentage."}},
      {"25 taxPayable", goodFt, [](AgtDocument& d) { d.documentTotals.taxPayable = 41; },
       {"E22: taxPayable (41) não corresponde à soma do imposto das linhas (42)."}},
      {"26 and 27 netTotal", goodFt, [](AgtDocument& d) { d.documentTotals.netTotal = 350.5; },
       {"E23: netTotal (350.5) não corresponde à soma dos valores das linhas (350)."}},
      {"27 grossTotal", goodFt, [](AgtDocument& d) { d.documentTotals.grossTotal = 392.5; },
       {"E24: grossTotal (392.5) não corresponde a netTotal mais imposto (392)."}},
      {"28 receipt line numbers", goodRc, [](AgtDocument& d) { d.paymentReceipt->sourceDocuments[0].lineNo = 2; },
       {"E12: Incorrecto número de linha no recibo (lineNo 2, esperado 1)."}},
      {"29 currency", goodFt,
       [](AgtDocument& d) { d.documentTotals.currency = AgtCurrency{"USD", 352000, 900}; },
       {"E25: grossTotal não corresponde ao valor na divisa (352000) ao câmbio 900."}},
  };
  // Each base document is first checked to be clean, so every issue listed comes from its break
  // alone.
  for (const auto& c : cases) {
    auto doc = c.base();
    EXPECT_THAT(agtIssueTexts(doc), IsEmpty()) << c.name;
    c.breakIt(doc);
    EXPECT_EQ(agtIssueTexts(doc), c.issues) << c.name;
  }
}

TEST(AgtRules, IssuesCarryTheirDocumentAndLine) {
  auto doc = goodFt();
  doc.lines->at(1).taxes[0].taxExemptionCode.reset();
  doc.documentNo = "FT A/1";
  // Document-level issues come before line issues. A line issue carries the 1-based line number,
  // here 2, and both carry the broken document number.
  EXPECT_THAT(validateAgtDocument(doc),
              ElementsAre(AgtIssue{"E02", "documentNo deve ter entre 8 e 60 caracteres.", "FT A/1", std::nullopt},
                          AgtIssue{"E01", "Falta de parâmetro taxExemptionCode (obrigatório com taxCode ISE).",
                                   "FT A/1", 2}));
}

TEST(AgtRules, BuiltDocumentsOfTheEdgeCases) {
  const auto co = company();
  // A credit note built without its invoice fails rule 15 on every line.
  auto nc = issued(DocumentType::NC, "NC NC2601S1N/2", {line(1, 100), line(2, 10)});
  // Without its invoice, each of the two lines lacks a reference, giving one E13 issue per line in
  // line order.
  const auto issues = validateAgtDocument(buildAgtDocument(nc, co, nullptr));
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].code, "E13");
  EXPECT_EQ(issues[1].line, 2);
  // A 0 % line without an exemption code.
  auto ft = issued(DocumentType::FT, "FT FT2601S1N/12", {line(1, 100, 0)});
  // A 0 % line maps to ISE, and with no exemption code given, the build yields exactly that one
  // issue.
  EXPECT_THAT(agtIssueTexts(buildAgtDocument(ft, co, nullptr)),
              ElementsAre("E01: Falta de parâmetro taxExemptionCode (obrigatório com taxCode ISE)."));
}

TEST(AgtBatch, DuplicatesRegisteredRejectedAndCount) {
  auto a = goodFt();
  auto b = goodFt();
  b.documentNo = "FT FT2601S1N/13";
  auto fix = goodFt();
  fix.documentNo = "FT FT2601S1N/14";
  fix.documentStatus = "C";
  fix.rejectedDocumentNo = "FT FT2601S1N/9";
  // The first document appears twice, and the correction names a rejected number.
  const std::vector<AgtDocument> batch{a, b, a, fix};

  auto codes = [](const std::vector<AgtIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(i.code + " " + i.documentNo.value_or("-"));
    return out;
  };
  // The same number twice: only the second occurrence.
  EXPECT_THAT(codes(validateAgtBatch(batch)), ElementsAre("E09 FT FT2601S1N/12"));
  // E04 for the count of 3 against 4 documents. Then, in batch order: the first "/12" as rejected
  // (E46); "/13" already registered (E09); the second "/12" both duplicated (E09) and rejected
  // (E46); and the correction's "/9", which is not among the rejections (E03).
  const auto withContext = validateAgtBatch(
      batch, {.numberOfEntries = 3, .registeredNos = std::vector<std::string>{"FT FT2601S1N/13"},
              .rejectedNos = std::vector<std::string>{"FT FT2601S1N/12"}});
  EXPECT_THAT(codes(withContext), ElementsAre("E04 -", "E46 FT FT2601S1N/12", "E09 FT FT2601S1N/13", "E09 FT FT2601S1N/12",
                                              "E46 FT FT2601S1N/12", "E03 FT FT2601S1N/14"));
  EXPECT_EQ(withContext[0].message,
            "Número de facturas especificado em numberOfEntries (3) não coincide com o número de ocorrências de "
            "documents (4).");
  EXPECT_EQ(withContext.back().message,
            "Valor não esperado do parâmetro rejectedDocumentNo (FT FT2601S1N/9): não consta das rejeições.");
  // An empty batch with no context gives no issues.
  EXPECT_THAT(validateAgtBatch({}), IsEmpty());
}

TEST(AgtAmountChecks, CreditAndSettlementLimits) {
  auto ft = issued(DocumentType::FT, "FT FT2601S1N/12", {line(1, 100)});  // total 114
  // Per the expected message, the outstanding amount is 100, that is 114 less 14.
  ft.paid = 14;
  EXPECT_FALSE(checkCreditAmount(ft, 14, 100));
  // 100.004 is still accepted, while 100.01 is not, so the comparison allows a difference below
  // one cent.
  EXPECT_FALSE(checkCreditAmount(ft, 14, 100.004));
  const auto credit = checkCreditAmount(ft, 14, 100.01);
  ASSERT_TRUE(credit);
  EXPECT_EQ(issueText(*credit),
            "E42: O valor a creditar (100.01) excede o montante ainda não creditado (100) de FT FT2601S1N/12.");
  // Settling exactly the remaining 100 passes. 100.5 goes over it.
  EXPECT_FALSE(checkSettlementAmount(ft, 100));
  const auto settle = checkSettlementAmount(ft, 100.5);
  ASSERT_TRUE(settle);
  EXPECT_EQ(issueText(*settle),
            "E41: O valor a regularizar (100.5) excede o montante remanescente (100) de FT FT2601S1N/12.");
}

}  // namespace
}  // namespace nimbora::agt
