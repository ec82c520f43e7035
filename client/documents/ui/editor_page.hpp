#pragma once
// The document editor's screen: the page around the form, and the regions a round trip for
// totals and preview replaces (totals bar, preview, line totals, hints, stock warning). The
// inputs themselves are drawn once and never replaced while the user types.
#include <optional>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/documents/document.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/series.hpp"
#include "client/documents/ui/editor_form.hpp"
#include "client/customers/customers.hpp"
#include "client/products/items.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::documents::ui {

// What every piece of the editor reads of the company and the request.
struct EditorEnv {
  shell::RequestContext& ctx;
  const companies::Company& tenant;
  documents::TaxPolicy policy;
  std::vector<documents::TaxRate> rates;
  std::vector<documents::DocumentSeries> series;
  // The calendar date in Angola: new documents default to it, and issuing checks against it.
  std::string today;
};
EditorEnv editorEnv(shell::RequestContext& ctx);

// How the form was opened.
struct EditorOpening {
  bool draft = false;             // an existing draft ("Editar rascunho")
  std::string customerName;       // the chosen customer's name, empty when none
  std::optional<customers::Customer> customer;
  std::string relatedNumber;      // the source document's number (NC/ND banner)
  std::string issueKey;           // made with the page: "Emitir" sent twice issues once
  std::string orderId;            // the customer order the invoice is made from ("pedido")
};

web::html::Node editorContent(EditorEnv& env, const documents::DocumentInput& form, const EditorOpening& opening);

// The regions a recomputation changes, each with hx-swap-oob: of the totals bar, the line totals,
// the hints, the stock warning and the preview's blocks and rows, those whose fingerprint is not
// in `shown` (what the page posted of what it shows), then the new fingerprints; an empty
// fragment when nothing changed. `seriesFor`/`suggestionsFor` are what the page's series field
// and suggestions were drawn for: they are redrawn when the type, the year or the customer moved.
web::html::Node editorRefresh(EditorEnv& env, const documents::DocumentInput& form, const std::string& seriesFor,
                              const std::string& suggestionsFor, const std::string& shown);

// The preview number for the form (type, series, issue date; today when empty), "Rascunho" when
// none can be had.
std::string editorPreviewNumber(EditorEnv& env, const documents::DocumentInput& form);

// The full number of the document the form refers to; empty when none or it no longer exists.
std::string relatedNumberOf(shell::RequestContext& ctx, const std::optional<std::string>& relatedTo);
// The form's customer; none when it has none or the customer no longer exists.
std::optional<customers::Customer> formCustomer(shell::RequestContext& ctx, const std::string& id);

// The customer picker's options for a search, and the item combobox's.
web::html::Node customerOptions(EditorEnv& env, const std::string& query);
web::html::Node itemOptions(EditorEnv& env, const std::string& query);

// The confirmation before issuing.
web::html::Node issueDialog(const documents::DocumentInput& form, const std::string& previewNumber);

// A new line: quantity 1, unit "Un", price 0, the rate and exemption code of the company's policy.
documents::DocumentLine newLine(const EditorEnv& env, std::string id);
// A line as the item combobox fills it: description, item, code, kind, extra taxes, unit, price,
// rate and exemption code under the company's policy.
documents::DocumentLine lineFromItem(const EditorEnv& env, const products::Item& item);

}  // namespace nimbora::documents::ui
