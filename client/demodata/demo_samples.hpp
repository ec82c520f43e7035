#pragma once
// The sample customers and products of the first three demo companies. All of it is made up:
// names, tax numbers, addresses and contacts belong to no real person or company.
#include <optional>
#include <span>
#include <string_view>

#include "client/documents/engine.hpp"

namespace nimbora::demodata {

struct SampleCustomer {
  std::string_view name;
  std::optional<std::string_view> nif;  // none: the final consumer
  std::string_view email;
  std::string_view phone;
  std::string_view address;
  std::string_view city;
  int paymentTermsDays = 30;
  double creditLimit = 5'000'000;
};

struct SampleProduct {
  std::string_view code;
  std::string_view name;
  documents::LineKind kind = documents::LineKind::product;
  std::string_view unit = "Un";
  double price = 0;
  std::optional<double> stock;  // physical products only
  std::string_view taxRateId = "iva14";
  std::optional<std::string_view> exemptionCode;  // exempt rates only
};

struct SampleCatalogue {
  std::span<const SampleCustomer> customers;
  std::span<const SampleProduct> products;
};

// By the company's position among the seeded demo companies (0, 1, 2); any other position
// (the fourth company, a company created later) has an empty catalogue.
SampleCatalogue sampleCatalogue(int companyPosition);

}  // namespace nimbora::demodata
