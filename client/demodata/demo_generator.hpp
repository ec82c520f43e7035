#pragma once
// The demo data generator: a demo company's customers, products and twelve months of
// documents, the same for the same company id on every run (dates follow today). Pure code:
// the caller passes the company, its series and "now"; demo_generator_install.cpp writes the
// result into the store on the company's first read.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/clock.hpp"
#include "client/documents/document.hpp"
#include "client/documents/series.hpp"
#include "client/demodata/demo_samples.hpp"

namespace nimbora::demodata {

struct DemoCustomer {
  std::string id;
  std::string name;
  std::optional<std::string> nif;
  std::string email;
  std::string phone;
  std::string address;
  std::string city;
  std::string country;
  int paymentTermsDays = 0;
  double creditLimit = 0;
  std::string createdAt;  // yyyy-mm-dd
  bool operator==(const DemoCustomer&) const = default;
};

struct DemoProduct {
  std::string id;
  std::string code;
  std::string name;
  documents::LineKind kind = documents::LineKind::product;
  std::string unit;
  double price = 0;
  std::string taxRateId;
  std::optional<std::string> exemptionCode;
  std::optional<double> stock;     // physical products only
  std::optional<double> minStock;  // physical products only
  bool active = true;
  bool operator==(const DemoProduct&) const = default;
};

struct DemoData {
  std::vector<DemoCustomer> customers;
  std::vector<DemoProduct> products;
  // Issued documents in issue-date order, numbered, then the three drafts.
  std::vector<documents::Document> documents;
};

struct GeneratorInput {
  std::string companyId;     // seeds the random numbers and prefixes every id
  int monthlyVolume = 7;     // documents in an ordinary month
  SampleCatalogue catalogue;
  std::vector<documents::TaxRate> taxRates;
  double withholdingRate = 0;
  bool cashVat = false;
  std::span<const documents::DocumentSeries> series;  // the company's, for the full numbers
  core::TimePoint now;
};

// The input for a company: its position among the seeded demo companies decides the catalogue
// and the monthly volume.
GeneratorInput generatorInput(const companies::Company& company, std::span<const documents::DocumentSeries> series,
                              core::TimePoint now);

DemoData generateDemoData(const GeneratorInput& input);

// The message of a generated document AGT rejected.
inline constexpr const char* kDemoAgtError = "NIF do adquirente não corresponde à denominação registada.";

}  // namespace nimbora::demodata
