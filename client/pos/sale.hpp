#pragma once
// A counter sale: the cart's lines as document lines, the payment figures, and "Concluir venda",
// which issues one FR to the final consumer. Each sale carries a key made by the page when its
// cart starts; the key is stored with the issued document in the same transaction, so a double
// click or a repeated request answers with the document already issued instead of a second one.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/documents/document.hpp"
#include "client/documents/engine.hpp"
#include "client/products/items.hpp"
#include "client/store/store.hpp"

namespace nimbora::pos {

// The company's facts a sale's lines depend on.
struct SaleCompany {
  documents::TaxPolicy policy;
  std::vector<documents::TaxRate> taxRates;
  bool inventoryOn = true;
};
// From the company record: tax code, tax rates, modules.
SaleCompany saleCompany(const companies::Company& company);

// The VAT rate and exemption code an item sells with under the company's policy: an exempt
// policy exempts every line with the company's code; otherwise the rate of the item's entry in
// the company's list (14 when not found), exempt lines keeping the item's code or M02.
struct LineTax {
  double rate = documents::kDefaultVatRate;
  std::optional<std::string> exemptionCode;
};
LineTax lineTax(const products::Item& item, const SaleCompany& company);
// price × (1 + rate / 100), in cents.
double priceWithVat(const products::Item& item, const SaleCompany& company);
// The most of the item one sale may hold: the stock (0 when absent) for a product while the
// inventory module is on; none (no limit) otherwise.
std::optional<double> availableStock(const products::Item& item, const SaleCompany& company);

struct CartEntry {
  std::string itemId;
  double quantity = 0;
};

// Line `position` of the sale ("pos-{position}").
documents::DocumentLine cartLine(std::size_t position, const products::Item& item, double quantity,
                                 const SaleCompany& company);

// Change for a cash payment: the larger of 0 and received − total, in cents.
double changeFor(double total, double received);

using documents::isPaymentMethod;
using documents::paymentMethods;

// Reads the catalogue for the till, through the product service (masterdata_bridge.cpp).
std::vector<products::Item> catalogue(core::Context& ctx);

struct SaleRequest {
  std::string key;  // made by the page when the cart starts
  std::vector<CartEntry> cart;
  double discountPct = 0;
  std::string method = "Numerário";
};

struct SaleResult {
  documents::Document document;
  bool repeated = false;  // the key had already issued it
};

class SaleService {
 public:
  virtual ~SaleService() = default;
  // The cart's totals as the sale would issue them (no withholding).
  virtual documents::Totals quote(core::Context& ctx, std::span<const CartEntry> cart, double discountPct) = 0;
  virtual SaleResult completeSale(core::Context& ctx, const SaleRequest& request) = 0;
};

class LocalSaleService : public SaleService {
 public:
  explicit LocalSaleService(store::Store& store) : store_(store) {}
  documents::Totals quote(core::Context& ctx, std::span<const CartEntry> cart, double discountPct) override;
  SaleResult completeSale(core::Context& ctx, const SaleRequest& request) override;

 private:
  store::Store& store_;
};

// The document a sale key issued, if any (inside the caller's transaction).
std::optional<std::string> saleDocumentId(store::Db& db, const std::string& tenantId, const std::string& key);

}  // namespace nimbora::pos
