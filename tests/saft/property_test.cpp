// Companies of every shape from the demo data generator, with random periods: each one's file
// is valid against the official schema and its control sums are its documents'.
#include <gtest/gtest.h>

#include <random>

#include "client/core/clock.hpp"
#include "client/companies/demo_companies.hpp"
#include "client/demodata/demo_generator.hpp"
#include "client/documents/series.hpp"
#include "tests/saft/fixture.hpp"

namespace nimbora::saft::test {
namespace {

using namespace std::chrono_literals;

customers::Customer customerOf(const demodata::DemoCustomer& c) {
  customers::Customer out;
  out.id = c.id;
  out.name = c.name;
  out.nif = c.nif;
  out.email = c.email;
  out.phone = c.phone;
  out.address = c.address;
  out.city = c.city;
  out.country = c.country;
  return out;
}

std::string dateOf(core::TimePoint t) { return core::utcDate(t); }

TEST(SaftProperty, RandomDemoCompaniesGiveValidFiles) {
  std::mt19937 random(20260316);
  const core::TimePoint now{1'772'704'800'000ms};  // 2026-03-05
  const auto seeded = companies::demoCompanies(now);
  std::size_t written = 0, warned = 0;
  for (int i = 0; i < 200; ++i) {
    companies::Company company = i < static_cast<int>(seeded.size()) ? seeded[static_cast<std::size_t>(i)]
                                                                       : seeded[static_cast<std::size_t>(i) % seeded.size()];
    if (i >= static_cast<int>(seeded.size())) company.id = company.id + "-" + std::to_string(i);
    if (company.tax.taxRates.empty()) company.tax.taxRates = companies::defaultTaxRates();
    company.tax.cashVat = random() % 3 == 0;
    company.tax.taxCode = random() % 5 == 0 ? "OUT" : "IVA14";
    company.currency = random() % 6 == 0 ? "USD" : "AOA";
    company.tax.withholdingRate = random() % 2 ? 6.5 : 0;

    // As the demo store has them: AGT series for this year; the year before, which AGT no longer
    // opens, keeps each type's code.
    std::vector<documents::DocumentSeries> series;
    for (const auto t : documents::agtDocumentTypes) {
      documents::DocumentSeries x;
      x.id = "agt-" + std::to_string(i) + "-" + std::string(documents::codeOf(t));
      x.type = t;
      x.code = "N" + std::to_string(i) + "2026";
      x.year = 2026;
      series.push_back(std::move(x));
    }
    auto in = demodata::generatorInput(company, series, now);
    in.monthlyVolume = 1 + static_cast<int>(random() % 25);
    if (in.catalogue.customers.empty()) in.catalogue = demodata::sampleCatalogue(static_cast<int>(random() % 3));
    const auto data = demodata::generateDemoData(in);
    std::vector<customers::Customer> customers;
    for (const auto& c : data.customers) customers.push_back(customerOf(c));

    // A period inside the generated year, from one day to several months.
    const auto from = now - std::chrono::days(random() % 380);
    const auto to = from + std::chrono::days(random() % 120);
    const Built b = build(company, data.documents, customers, dateOf(from), dateOf(to));
    SCOPED_TRACE("company " + std::to_string(i) + " " + dateOf(from) + " to " + dateOf(to));
    ASSERT_EQ(schemaErrors(b.xml), "");
    const XPath x(b.xml);
    const std::string s = "/s:AuditFile/s:SourceDocuments/s:SalesInvoices";
    EXPECT_NEAR(x.number(s + "/s:TotalCredit"),
                x.number("sum(" + s + "/s:Invoice[s:InvoiceType!='NC' and s:DocumentStatus/s:InvoiceStatus!='A']/s:DocumentTotals/s:NetTotal)"),
                0.005 * (1 + b.result.counts.invoices));
    EXPECT_EQ(x.number(s + "/s:NumberOfEntries"), static_cast<double>(b.result.counts.invoices));
    written += b.result.counts.documents();
    warned += b.result.warnings.size();
  }
  // The companies were not empty: thousands of documents went through.
  EXPECT_GT(written, 2000u) << warned;
}

}  // namespace
}  // namespace nimbora::saft::test
