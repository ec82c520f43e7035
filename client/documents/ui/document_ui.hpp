#pragma once
// Small pieces the document page, the receipt screens and the hub share: badges, the customer
// choices of their selectors and the flash toast.
#include <string>
#include <vector>

#include "client/documents/document.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::documents::ui {

web::html::Node statusBadge(const documents::Document& doc);
// The AGT badge, or "—" in subdued text where AGT has nothing to say.
web::html::Node agtBadge(const documents::Document& doc);

struct CustomerChoice {
  std::string id;
  std::string name;
  std::string nif;  // empty when none
};
// The company's customers for the selectors, by name; `withNifOnly` keeps those with a tax number.
std::vector<CustomerChoice> customerChoices(shell::RequestContext& ctx, bool withNifOnly);

// A flash toast shown once by hub.js when the page loads (after a redirect).
web::html::Node flashToast(const std::string& message, std::string_view tone = "success");

}  // namespace nimbora::documents::ui
