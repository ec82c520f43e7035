// The SAF-T file of a fixture company: valid against the official schema, control sums that the
// file's own figures add up to, the treatment of each kind of document, and the same bytes for
// the same data.
#include <gtest/gtest.h>

#include <cmath>

#include "client/saft/schema_check.hpp"
#include "tests/saft/fixture.hpp"

namespace nimbora::saft::test {
namespace {

constexpr const char* kInvoices = "/s:AuditFile/s:SourceDocuments/s:SalesInvoices";
constexpr const char* kPayments = "/s:AuditFile/s:SourceDocuments/s:Payments";
constexpr const char* kWork = "/s:AuditFile/s:SourceDocuments/s:WorkingDocuments";
constexpr const char* kMoves = "/s:AuditFile/s:SourceDocuments/s:MovementOfGoods";

std::string at(const char* section, const std::string& rest) { return std::string(section) + rest; }

TEST(SaftFile, FixtureCompanyIsValidAgainstTheSchema) {
  const Built b = buildFixture();
  EXPECT_EQ(schemaErrors(b.xml), "");
  EXPECT_TRUE(checkSaftText(b.xml).valid);
  EXPECT_TRUE(b.xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:AO_1.01_01\">\n  <Header>\n"));
  EXPECT_TRUE(b.xml.ends_with("</AuditFile>\n"));
}

TEST(SaftFile, ControlSumsMatchTheDocumentsInTheFile) {
  const Built b = buildFixture();
  const XPath x(b.xml);
  // Sales: every invoice counted; NCs on the debit side, the rest on the credit side, voided ones in neither.
  EXPECT_EQ(x.number(at(kInvoices, "/s:NumberOfEntries")), x.number(std::string("count(") + kInvoices + "/s:Invoice)"));
  EXPECT_NEAR(x.number(at(kInvoices, "/s:TotalCredit")),
              x.number(std::string("sum(") + kInvoices +
                       "/s:Invoice[s:InvoiceType!='NC' and s:DocumentStatus/s:InvoiceStatus!='A']/s:DocumentTotals/s:NetTotal)"),
              0.001);
  EXPECT_NEAR(x.number(at(kInvoices, "/s:TotalDebit")),
              x.number(std::string("sum(") + kInvoices +
                       "/s:Invoice[s:InvoiceType='NC' and s:DocumentStatus/s:InvoiceStatus!='A']/s:DocumentTotals/s:NetTotal)"),
              0.001);
  EXPECT_NEAR(x.number(at(kWork, "/s:TotalCredit")),
              x.number(std::string("sum(") + kWork + "/s:WorkDocument[s:DocumentStatus/s:WorkStatus!='A']/s:DocumentTotals/s:NetTotal)"),
              0.001);
  EXPECT_EQ(x.number(at(kWork, "/s:NumberOfEntries")), x.number(std::string("count(") + kWork + "/s:WorkDocument)"));
  EXPECT_NEAR(x.number(at(kPayments, "/s:TotalCredit")),
              x.number(std::string("sum(") + kPayments + "/s:Payment[s:DocumentStatus/s:PaymentStatus!='A']/s:DocumentTotals/s:NetTotal)"),
              0.001);
  EXPECT_EQ(x.number(at(kPayments, "/s:NumberOfEntries")), x.number(std::string("count(") + kPayments + "/s:Payment)"));
  EXPECT_EQ(x.number(at(kMoves, "/s:NumberOfMovementLines")), x.number(std::string("count(") + kMoves + "/s:StockMovement/s:Line)"));
  EXPECT_NEAR(x.number(at(kMoves, "/s:TotalQuantityIssued")),
              x.number(std::string("sum(") + kMoves + "/s:StockMovement/s:Line/s:Quantity)"), 1e-9);

  // Each document's totals are its lines': net = Σ amounts, gross = net + tax.
  for (const char* section : {kInvoices, kWork}) {
    const std::string item = section == kInvoices ? "/s:Invoice" : "/s:WorkDocument";
    const int n = static_cast<int>(x.number(std::string("count(") + section + item + ")"));
    ASSERT_GT(n, 0);
    for (int i = 1; i <= n; ++i) {
      const std::string d = std::string(section) + item + "[" + std::to_string(i) + "]";
      const double lines = x.number("sum(" + d + "/s:Line/s:CreditAmount) + sum(" + d + "/s:Line/s:DebitAmount)");
      EXPECT_NEAR(x.number(d + "/s:DocumentTotals/s:NetTotal"), lines, 0.001) << x.text(d + "/*[1]");
      EXPECT_NEAR(x.number(d + "/s:DocumentTotals/s:GrossTotal"),
                  x.number(d + "/s:DocumentTotals/s:NetTotal") + x.number(d + "/s:DocumentTotals/s:TaxPayable"), 0.001);
    }
  }
  // The fixture's figures, so that sums of nothing would not pass: FT 270 + 100 000 + 205 (USD)
  // + FR 3 000 + ND 50 + FG 1 000 + AF 2 000; NC 100; PP 2 500 (the OR is voided); RG 43 859.65.
  EXPECT_EQ(x.text(at(kInvoices, "/s:TotalCredit")), "106525.00");
  EXPECT_EQ(x.text(at(kInvoices, "/s:TotalDebit")), "100.00");
  EXPECT_EQ(x.text(at(kWork, "/s:TotalCredit")), "2500.00");
  EXPECT_EQ(x.text(at(kPayments, "/s:TotalCredit")), "43859.65");
  EXPECT_EQ(x.text(at(kMoves, "/s:TotalQuantityIssued")), "6.5");
}

TEST(SaftFile, LineFiguresFollowTheRoundingRules) {
  const XPath x(buildFixture().xml);
  const std::string ft1 = at(kInvoices, "/s:Invoice[s:InvoiceNo='FT A2026/1']");
  EXPECT_EQ(x.text(ft1 + "/s:Line/s:Quantity"), "3.00");
  EXPECT_EQ(x.text(ft1 + "/s:Line/s:UnitPrice"), "100.00");
  EXPECT_EQ(x.text(ft1 + "/s:Line/s:CreditAmount"), "270.00");
  EXPECT_EQ(x.text(ft1 + "/s:Line/s:SettlementAmount"), "30.00");
  EXPECT_EQ(x.text(ft1 + "/s:DocumentTotals/s:TaxPayable"), "37.80");
  EXPECT_EQ(x.text(ft1 + "/s:DocumentTotals/s:GrossTotal"), "307.80");
  // The USD invoice: 10 × 20.5, its kwanza amount and rate.
  const std::string usd = at(kInvoices, "/s:Invoice[s:InvoiceNo='FT A2026/3']");
  EXPECT_EQ(x.text(usd + "/s:Line/s:UnitPrice"), "20.5");
  EXPECT_EQ(x.text(usd + "/s:DocumentTotals/s:Currency/s:CurrencyCode"), "USD");
  EXPECT_EQ(x.text(usd + "/s:DocumentTotals/s:Currency/s:CurrencyAmount"), "198645.00");  // 233.70 × 850
  EXPECT_EQ(x.text(usd + "/s:DocumentTotals/s:Currency/s:ExchangeRate"), "850.00");
  EXPECT_EQ(x.text(ft1 + "/s:DocumentTotals/s:Currency"), "");
  // 50 000 of a 114 000 invoice whose net is 100 000.
  const std::string rg = at(kPayments, "/s:Payment[s:PaymentRefNo='RG A2026/1']");
  EXPECT_EQ(x.text(rg + "/s:Line/s:CreditAmount"), "43859.65");
  EXPECT_EQ(x.text(rg + "/s:Line/s:SourceDocumentID/s:OriginatingON"), "FT A2026/2");
  EXPECT_EQ(x.text(rg + "/s:PaymentMethod/s:PaymentMechanism"), "TB");
  // Its withholding: the IP share of the invoice's, typed IPU and described with the original type.
  EXPECT_EQ(x.text(rg + "/s:WithholdingTax/s:WithholdingTaxType"), "IPU");
  EXPECT_TRUE(x.text(rg + "/s:WithholdingTax/s:WithholdingTaxDescription").starts_with("IP · "));
  const double withheld = x.number(rg + "/s:WithholdingTax/s:WithholdingTaxAmount");
  EXPECT_NEAR(withheld, std::round(6500.0 * 50000 / 114000 * 100) / 100, 0.011);
  EXPECT_NEAR(x.number(rg + "/s:PaymentMethod/s:PaymentAmount"), 50000 - withheld, 0.001);
  const std::string ft2 = at(kInvoices, "/s:Invoice[s:InvoiceNo='FT A2026/2']");
  EXPECT_EQ(x.text(ft2 + "/s:WithholdingTax/s:WithholdingTaxType"), "IPU");
  EXPECT_EQ(x.text(ft2 + "/s:WithholdingTax/s:WithholdingTaxAmount"), "6500.00");
}

TEST(SaftFile, DocumentsEachSectionTreatsApart) {
  const Built b = buildFixture();
  const XPath x(b.xml);
  // File order: by date, then number; FA and its correcting NC left out, the draft and April too.
  EXPECT_EQ(x.texts(at(kInvoices, "/s:Invoice/s:InvoiceNo")),
            (std::vector<std::string>{"FT A2026/1", "FT A2026/2", "FR A2026/1", "FR A2026/2", "NC A2026/1", "ND A2026/1",
                                      "FT A2026/3", "FG A2026/1", "AF A2026/1"}));
  EXPECT_EQ(x.texts(at(kPayments, "/s:Payment/s:PaymentRefNo")), std::vector<std::string>{"RG A2026/1"});
  // Same day and number: the older first, then by id.
  EXPECT_EQ(x.texts(at(kWork, "/s:WorkDocument/s:WorkType")), (std::vector<std::string>{"OR", "PF"}));
  EXPECT_EQ(x.texts(at(kMoves, "/s:StockMovement/s:MovementType")), (std::vector<std::string>{"GR", "GT"}));
  EXPECT_EQ(b.result.counts.invoices, 9u);
  EXPECT_EQ(b.result.counts.payments, 1u);
  EXPECT_EQ(b.result.counts.documents(), 9u + 1 + 2 + 2);
  EXPECT_EQ(b.result.warnings,
            (std::vector<std::string>{"1 fatura(s) de adiantamento (FA) não constam do SAF-T: o tipo não existe em "
                                      "InvoiceType do esquema 1.01_01.",
                                      "Recibo RG A2026/2 sem documento de origem: não consta do SAF-T."}));

  // The voided FR: status A, its reason cut to 50, the voiding time.
  const std::string fr2 = at(kInvoices, "/s:Invoice[s:InvoiceNo='FR A2026/2']/s:DocumentStatus");
  EXPECT_EQ(x.text(fr2 + "/s:InvoiceStatus"), "A");
  EXPECT_EQ(x.text(fr2 + "/s:Reason"), "Erro na quantidade faturada ao cliente no balcão p");
  EXPECT_EQ(x.text(fr2 + "/s:InvoiceStatusDate"), "2026-03-04T16:20:05");
  EXPECT_EQ(x.text(at(kInvoices, "/s:Invoice[s:InvoiceNo='FR A2026/1']/s:DocumentStatus/s:InvoiceStatusDate")),
            "2026-03-03T09:30:00");
  EXPECT_EQ(x.text(at(kInvoices, "/s:Invoice[s:InvoiceNo='FR A2026/1']/s:DocumentStatus/s:Reason")), "");
  // The AF: status S and self-billing, on the invoice and on its customer (whose first document it is).
  const std::string af = at(kInvoices, "/s:Invoice[s:InvoiceNo='AF A2026/1']");
  EXPECT_EQ(x.text(af + "/s:DocumentStatus/s:InvoiceStatus"), "S");
  EXPECT_EQ(x.text(af + "/s:SpecialRegimes/s:SelfBillingIndicator"), "1");
  EXPECT_EQ(x.text("/s:AuditFile/s:MasterFiles/s:Customer[s:CustomerID='5000000003']/s:SelfBillingIndicator"), "1");
  // The NC refers to the invoice it credits, with its notes cut to 50, on the debit side.
  const std::string nc = at(kInvoices, "/s:Invoice[s:InvoiceNo='NC A2026/1']/s:Line");
  EXPECT_EQ(x.text(nc + "/s:References/s:Reference"), "FT A2026/1");
  EXPECT_EQ(x.text(nc + "/s:References/s:Reason"), "Devolução de uma caixa danificada");
  EXPECT_EQ(x.text(nc + "/s:DebitAmount"), "100.00");
  // Exempt line: ISE with the code's mention and code; blank unit UN; "&" and "<" escaped and read back.
  const std::string fr1 = at(kInvoices, "/s:Invoice[s:InvoiceNo='FR A2026/1']");
  EXPECT_EQ(x.text(fr1 + "/s:Line/s:Tax/s:TaxCode"), "ISE");
  EXPECT_EQ(x.text(fr1 + "/s:Line/s:TaxExemptionCode"), "M13");
  EXPECT_EQ(x.text(fr1 + "/s:Line/s:TaxExemptionReason"), "Isento nos termos da alínea d) do nº1 do artigo 12.º do CIVA");
  EXPECT_EQ(x.text(fr1 + "/s:Line/s:UnitOfMeasure"), "UN");
  EXPECT_EQ(x.text(fr1 + "/s:DocumentTotals/s:Payment/s:PaymentMechanism"), "NU");
  EXPECT_EQ(x.text(fr1 + "/s:DocumentTotals/s:Payment/s:PaymentAmount"), "3000.00");
  EXPECT_NE(b.xml.find("<ProductDescription>Consultoria &amp; apoio &lt;técnico&gt;</ProductDescription>"), std::string::npos);
  // Working documents carry only type, code and rate in their tax.
  EXPECT_EQ(x.number(std::string("count(") + kWork + "//s:Tax/s:TaxCountryRegion)"), 0);
  EXPECT_EQ(x.text(at(kWork, "/s:WorkDocument[1]/s:Line[1]/s:Tax/s:TaxCode")), "NOR");
}

TEST(SaftFile, MasterFilesListEachPartyAndProductOnce) {
  const XPath x(buildFixture().xml);
  const std::string mf = "/s:AuditFile/s:MasterFiles";
  // Customers in the order their first document comes (sales, then payments, working documents
  // and movements); the consumer once, however many consumer documents.
  EXPECT_EQ(x.texts(mf + "/s:Customer/s:CustomerID"),
            (std::vector<std::string>{"5000000001", "PT500000002", "CF", "5000000003"}));
  EXPECT_EQ(x.text(mf + "/s:Customer[s:CustomerID='CF']/s:CustomerTaxID"), "999999999");
  EXPECT_EQ(x.text(mf + "/s:Customer[s:CustomerID='CF']/s:CompanyName"), "Consumidor Final");
  const std::string bantu = mf + "/s:Customer[s:CustomerID='PT500000002']";
  EXPECT_EQ(x.text(bantu + "/s:CompanyName"), "Bantu Export");
  EXPECT_EQ(x.text(bantu + "/s:BillingAddress/s:AddressDetail"), "Desconhecido");
  EXPECT_EQ(x.text(bantu + "/s:BillingAddress/s:Country"), "PT");
  EXPECT_EQ(x.text(mf + "/s:Customer[s:CustomerID='5000000001']/s:Telephone"), "+244 912 111 111");
  EXPECT_EQ(x.text(bantu + "/s:Telephone"), "");
  EXPECT_EQ(x.texts(mf + "/s:Supplier/s:SupplierID"), (std::vector<std::string>{"5400000009", "5400000010"}));
  EXPECT_EQ(x.texts(mf + "/s:Product/s:ProductCode"),
            (std::vector<std::string>{"P1", "SRV", "LIV", "FRT", "P2", "MIL", "P3"}));
  EXPECT_EQ(x.texts(mf + "/s:Product/s:ProductType"), (std::vector<std::string>{"P", "S", "P", "S", "P", "P", "P"}));
  EXPECT_EQ(x.texts(mf + "/s:TaxTable/s:TaxTableEntry/s:TaxCode"), (std::vector<std::string>{"NOR", "ISE"}));
  EXPECT_EQ(x.texts(mf + "/s:TaxTable/s:TaxTableEntry/s:Description"), (std::vector<std::string>{"IVA 14%", "Isento"}));
  EXPECT_EQ(x.texts(mf + "/s:TaxTable/s:TaxTableEntry/s:TaxPercentage"), (std::vector<std::string>{"14.00", "0.00"}));
  const std::string h = "/s:AuditFile/s:Header";
  EXPECT_EQ(x.text(h + "/s:TaxAccountingBasis"), "F");
  EXPECT_EQ(x.text(h + "/s:FiscalYear"), "2026");
  EXPECT_EQ(x.text(h + "/s:DateCreated"), "2026-04-02");
  EXPECT_EQ(x.text(h + "/s:ProductID"), "Nimbora+/Tembuka");
  EXPECT_EQ(x.text(h + "/s:ProductCompanyTaxID"), "5000999999");
  EXPECT_EQ(x.text(h + "/s:SoftwareValidationNumber"), "0");
}

TEST(SaftFile, SpecialRegimeWritesOutForEveryTaxedLine) {
  auto company = fixtureCompany();
  company.tax.taxCode = "OUT";
  company.tax.cashVat = true;
  const Built b = build(company, fixtureDocuments(), fixtureCustomers(), "2026-03-01", "2026-03-31");
  EXPECT_EQ(schemaErrors(b.xml), "");
  const XPath x(b.xml);
  EXPECT_EQ(x.texts("/s:AuditFile/s:MasterFiles/s:TaxTable/s:TaxTableEntry/s:TaxCode"),
            (std::vector<std::string>{"OUT", "ISE"}));
  EXPECT_EQ(x.number(std::string("count(") + kInvoices + "/s:Invoice/s:Line/s:Tax[s:TaxCode='NOR'])"), 0);
  EXPECT_EQ(x.text(at(kWork, "/s:WorkDocument[1]/s:Line[1]/s:Tax/s:TaxCode")), "OUT");
  EXPECT_EQ(x.text(at(kInvoices, "/s:Invoice[1]/s:SpecialRegimes/s:CashVATSchemeIndicator")), "1");
}

TEST(SaftFile, EmptyPeriodStillMakesAValidFile) {
  const Built b = build(fixtureCompany(), {}, {}, "2025-01-01", "2025-01-31");
  EXPECT_EQ(schemaErrors(b.xml), "");
  const XPath x(b.xml);
  EXPECT_EQ(x.texts("/s:AuditFile/s:MasterFiles/s:TaxTable/s:TaxTableEntry/s:TaxCode"), std::vector<std::string>{"NOR"});
  EXPECT_EQ(x.text(at(kInvoices, "/s:NumberOfEntries")), "0");
}

TEST(SaftFile, SameDataAndMomentGiveTheSameBytes) {
  const Built a = buildFixture();
  const Built b = buildFixture();
  EXPECT_EQ(a.xml, b.xml);
  // The documents in another order in memory make the same file.
  auto docs = fixtureDocuments();
  std::reverse(docs.begin(), docs.end());
  EXPECT_EQ(build(fixtureCompany(), docs, fixtureCustomers(), "2026-03-01", "2026-03-31").xml, a.xml);
}

}  // namespace
}  // namespace nimbora::saft::test
