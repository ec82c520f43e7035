#pragma once
// The product form (side panel of /produtos): its values as typed, the defaults of a new
// product, the checks with the form's messages, and its rendering. The form re-renders on the
// server whenever a choice changes what it shows (kind, VAT rate, further taxes).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/products/items.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::products::ui {

struct TaxEntryValues {
  std::string type = "IS";
  std::string previousType = "IS";  // what the type was when the form was drawn
  std::string code, rate, exemption;
};

struct ItemFormValues {
  std::optional<std::string> id;  // editing this product
  std::string code, autoCode;     // autoCode: the code the form itself filled in
  std::string kind = "product";
  std::string name, unit = "Un", price = "0";
  std::string taxRateId, exemptionCode;
  std::string stock = "0", minStock = "0";
  bool active = true;
  std::vector<TaxEntryValues> taxes;
  std::string returnTo = "/produtos";  // the list as it was, to go back to
};

struct ItemFormState {
  ItemFormValues values;
  std::map<std::string, std::string> errors;  // by field; "taxes" for the further taxes
  std::string saveError;                      // shown above the fields
};

ItemFormValues newItemValues(shell::RequestContext& ctx);
ItemFormValues itemValues(const Item& item);
ItemFormValues itemValuesFromRequest(const web::Request& req);
// Applies the form's own actions (add or remove a tax, take a suggestion) and keeps the
// automatic code in step with the kind. `codes` are the company's codes (new products only).
void refreshItemValues(shell::RequestContext& ctx, ItemFormValues& values, const std::vector<std::string>& codes);
// The checks of a save; an item when there are none.
std::optional<Item> checkItemForm(shell::RequestContext& ctx, const ItemFormValues& values,
                                  std::map<std::string, std::string>& errors);

web::html::Node itemForm(shell::RequestContext& ctx, const ItemFormState& state);
// The similar-name offer under the name (an empty slot when there is nothing to offer).
web::html::Node suggestionSlot(shell::RequestContext& ctx, const ItemFormValues& values);

}  // namespace nimbora::products::ui
