#pragma once
// A document as schema.org linked data: what "Descarregar dados (JSON-LD)" saves and what the
// public page of a shared link puts in its head.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"
#include "client/documents/document.hpp"

namespace nimbora::output {

struct JsonLdExtras {
  std::optional<std::string> url;              // the public page's address
  std::optional<std::string> customerAddress;  // address and city of the customer
  std::optional<std::string> relatedNumber;    // full number of the document this one refers to
};

// Keys in the order a reader expects them (@context and @type first).
nlohmann::ordered_json documentJsonLd(const documents::Document& doc, const companies::Company& company,
                                      std::string_view publicSiteUrl, const JsonLdExtras& extras = {});

// The full number made safe for a file name, with ".jsonld".
std::string jsonLdFileName(std::string_view fullNumber);

}  // namespace nimbora::output
