/*
 * Builds the default print settings as JSON: the given layout, all eight field switches on, and
 * the footer and legal note taken from the header's constants.
 */
#include "client/companies/print_defaults.hpp"

#include <string>

namespace nimbora::companies {

nlohmann::json defaultPrintSettingsJson(std::string_view layout) {
  // The braced pairs become nested JSON objects, so "fields" is an object of booleans. The
  // string_view constants are copied into owned strings.
  return {{"layout", std::string(layout)},
          {"fields",
           {{"logo", true},
            {"customerNif", true},
            {"customerAddress", true},
            {"itemCode", true},
            {"discountColumn", true},
            {"taxColumn", true},
            {"bankDetails", true},
            {"paymentTerms", true}}},
          {"footer", std::string(kDefaultPrintFooter)},
          {"legalNotes", std::string(kDefaultLegalNotes)}};
}

}  // namespace nimbora::companies
