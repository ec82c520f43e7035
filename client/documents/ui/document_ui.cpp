/*
 * Builds small shared pieces of markup and data for the document screens: status and AGT badges,
 * the customer choices of selectors and a hidden flash toast. The customer choices come from the
 * customer service when it is registered, otherwise from the customers named on the company's
 * documents.
 */
#include "client/documents/ui/document_ui.hpp"

#include <algorithm>
#include <map>

#include "client/documents/services.hpp"
#include "client/documents/types.hpp"
#include "client/customers/customers.hpp"

namespace nimbora::documents::ui {

using namespace web::html;
using namespace documents;

Node statusBadge(const Document& doc) {
  const Badge b = documentStatusBadge(doc.type, doc.status);
  return span(std::string(b.label)).cls("badge badge--dot tone-" + std::string(toneName(b.tone)));
}

Node agtBadge(const Document& doc) {
  if (auto b = agtStatusBadge(doc.agtStatus)) {
    return span(std::string(b->label)).cls("badge tone-" + std::string(toneName(b->tone)));
  }
  return span(std::string(agtNoBadgeText)).cls("muted");
}

std::vector<CustomerChoice> customerChoices(shell::RequestContext& ctx, bool withNifOnly) {
  if (auto* customers = ctx.core.services().find<customers::CustomerService>()) {
    std::vector<CustomerChoice> out;
    for (const auto& c : customers->choices(ctx.core)) {
      // A customer whose tax number is absent or empty is dropped only when withNifOnly is set;
      // otherwise it is kept, with an empty nif.
      if (withNifOnly && (!c.nif || c.nif->empty())) continue;
      out.push_back({c.id, c.name, c.nif.value_or("")});
    }
    return out;
  }
  // Without the customer service, the customers the company's documents name.
  auto& service = ctx.core.services().get<DocumentService>();
  std::map<std::string, CustomerChoice> byId;
  for (const auto& d : service.list(ctx.core, DocumentFilter{})) {
    if (d.customerId.empty()) continue;
    // Each customer id keys one choice: the first document naming it fills the name and tax
    // number, and later documents with the same id change nothing.
    auto& c = byId[d.customerId];
    if (c.id.empty()) c = {d.customerId, d.customerName, d.customerNif.value_or("")};
  }
  std::vector<CustomerChoice> out;
  for (auto& [id, c] : byId) {
    if (withNifOnly && c.nif.empty()) continue;
    out.push_back(std::move(c));
  }
  // Only this fallback sorts by name; the branch above returns the customers in the service's own
  // order.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

Node flashToast(const std::string& message, std::string_view tone) {
  // The element stays hidden in the page; only its data attributes carry the message and the tone.
  return div().attr("data-hub-toast", message).attr("data-tone", std::string(tone)).attr("hidden", "");
}

}  // namespace nimbora::documents::ui
