#pragma once
// Small pieces the document page, the receipt screens and the hub share: badges, the customer
// choices of their selectors and the routes' handlers.
#include <string>
#include <vector>

#include "client/documents/document.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::invoicing {

web::html::Node statusBadge(const documents::Document& doc);
// The AGT badge, or "—" in subdued text where AGT has nothing to say.
web::html::Node agtBadge(const documents::Document& doc);

struct CustomerChoice {
  std::string id;
  std::string name;
  std::string nif;  // empty when none
};
// The company's customers for the selectors, by name; `withNifOnly` keeps those with a tax number.
std::vector<CustomerChoice> customerChoices(RequestContext& ctx, bool withNifOnly);

// A flash toast shown once by hub.js when the page loads (after a redirect).
web::html::Node flashToast(const std::string& message, std::string_view tone = "success");

// ---- Handlers ----
web::Response hubPage(RequestContext& ctx);
web::Response hubExportCsv(RequestContext& ctx);
web::Response hubCommunicate(RequestContext& ctx);

web::Response documentPage(RequestContext& ctx);
web::Response documentHistoryFragment(RequestContext& ctx);
web::Response documentMarkPrinted(RequestContext& ctx);
web::Response documentDeleteDraft(RequestContext& ctx);
web::Response documentVoid(RequestContext& ctx);
web::Response documentPaymentPreview(RequestContext& ctx);
web::Response documentRegisterPayment(RequestContext& ctx);

web::Response receiptPage(RequestContext& ctx);
web::Response receiptSummary(RequestContext& ctx);
web::Response receiptSubmit(RequestContext& ctx);

}  // namespace nimbora::invoicing
