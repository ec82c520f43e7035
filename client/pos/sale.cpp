// Counter sales: the cart's lines, the payment figures and the issuing of the sale.
#include "client/pos/sale.hpp"

#include <chrono>
#include <cmath>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/services.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/masterdata_bridge.hpp"
#include "client/companies/company_store.hpp"

namespace nimbora::pos {

namespace {

using namespace std::chrono_literals;
using core::AppError;

// Every input check below reports through this helper with the validation code.
AppError invalid(std::string message) { return AppError(std::move(message), core::codes::validation); }

// Accepts 8 to 64 ASCII letters, digits or hyphens: "ab12-cd34" passes, "abc" fails on length and
// "abcd_1234" fails on the underscore.
bool validKey(const std::string& key) {
  if (key.size() < 8 || key.size() > 64) return false;
  for (char c : key) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A linear search that returns a pointer into items. The shortfall check compares that pointer, so
// items must outlive the result.
const products::Item* findItem(const std::vector<products::Item>& items, const std::string& id) {
  for (const auto& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

// The cart as document lines, refusing what the till would have refused: unknown or inactive
// items, quantities that are not positive, more than the stock (the same item may appear on more
// than one entry of a request put together by hand).
std::vector<documents::DocumentLine> saleLines(const std::vector<products::Item>& items, std::span<const CartEntry> cart,
                                               const SaleCompany& company, bool checkStock) {
  // Stock is only checked when asked and the inventory module is on. quote passes false, so a
  // preview never fails on stock.
  std::vector<products::StockShortfall> shortfalls;
  if (checkStock && company.inventoryOn) {
    // The wanted lines are built from every entry before any entry is validated, so the shortfalls
    // cover the whole request.
    std::vector<documents::DocumentLine> wanted;
    for (const auto& e : cart) {
      documents::DocumentLine l;
      l.itemId = e.itemId;
      l.quantity = e.quantity;
      wanted.push_back(std::move(l));
    }
    shortfalls = products::stockShortfalls(wanted, items);
  }
  std::vector<documents::DocumentLine> lines;
  lines.reserve(cart.size());
  for (const auto& entry : cart) {
    const products::Item* item = findItem(items, entry.itemId);
    // Checks run per entry, in order: missing or inactive item, then quantity, then stock. The
    // first failing entry decides the error.
    if (!item || !item->active) throw AppError("Produto não encontrado.", core::codes::notFound);
    if (!std::isfinite(entry.quantity) || entry.quantity <= 0) throw invalid("Quantidade inválida.");
    for (const auto& s : shortfalls) {
      if (s.item == item) throw AppError("Stock insuficiente de \"" + item->name + "\".", "insufficient_stock");
    }
    // The position is the number of lines so far, which gives ids pos-0, pos-1 and so on in cart
    // order.
    lines.push_back(cartLine(lines.size(), *item, entry.quantity, company));
  }
  return lines;
}

// Keeps the cart's order and any repeated ids.
std::vector<std::string> idsOf(std::span<const CartEntry> cart) {
  std::vector<std::string> ids;
  for (const auto& e : cart) ids.push_back(e.itemId);
  return ids;
}

// NaN fails the finiteness test; both bounds, 0 and 100, are accepted.
void checkDiscount(double pct) {
  if (!std::isfinite(pct) || pct < 0 || pct > 100) throw invalid("O desconto deve estar entre 0 e 100%.");
}

}  // namespace

SaleCompany saleCompany(const companies::Company& company) {
  SaleCompany out;
  out.policy = documents::companyTaxPolicy(company.tax);
  out.taxRates = company.tax.taxRates;
  out.inventoryOn = company.modules.inventory;
  return out;
}

// An exempt policy gives every line rate 0 and the company's code, ignoring the item's code.
// Otherwise a rate of 0 takes the item's exemption code when it has a non-empty one, else M02.
LineTax lineTax(const products::Item& item, const SaleCompany& company) {
  if (company.policy.kind == documents::TaxKind::exempt) return {0, std::string(company.policy.code)};
  LineTax out;
  out.rate = documents::rateOfEntry(company.taxRates, item.taxRateId);
  if (out.rate == 0) out.exemptionCode = item.exemptionCode && !item.exemptionCode->empty() ? *item.exemptionCode : "M02";
  return out;
}

// A net price of 1000 at 14% gives 1000 × 1.14 = 1140 after rounding.
double priceWithVat(const products::Item& item, const SaleCompany& company) {
  return documents::roundMoney(item.price * (1 + lineTax(item, company).rate / 100));
}

// Items of any kind other than product, and every item while inventory is off, have no limit. A
// product with no stock value counts as 0, so it shows "Sem stock" and its tile is disabled.
std::optional<double> availableStock(const products::Item& item, const SaleCompany& company) {
  if (item.kind != documents::LineKind::product || !company.inventoryOn) return std::nullopt;
  return item.stock.value_or(0);
}

// Each line carries the net unit price and a 0% discount, since the sale's discount is applied
// globally. The unit is "Un" when the item has none, and extra taxes are copied only when the item
// lists some.
documents::DocumentLine cartLine(std::size_t position, const products::Item& item, double quantity,
                                 const SaleCompany& company) {
  documents::DocumentLine line;
  line.id = "pos-" + std::to_string(position);
  line.itemId = item.id;
  line.code = item.code;
  line.kind = item.kind;
  if (item.extraTaxes && !item.extraTaxes->empty()) line.extraTaxes = item.extraTaxes;
  line.description = item.name;
  line.quantity = quantity;
  line.unit = item.unit.empty() ? "Un" : item.unit;
  line.unitPrice = item.price;
  line.discountPct = 0;
  const LineTax tax = lineTax(item, company);
  line.taxRate = tax.rate;
  line.exemptionCode = tax.exemptionCode;
  return line;
}

// With a total of 1140, receiving 1200 gives 60, and receiving 1000 gives 0 rather than −140.
double changeFor(double total, double received) {
  return std::max(0.0, documents::roundMoney(received - total));
}

// The indicator starts as null, and a missing row leaves got_data false, so both a missing key and
// a null document_id give nullopt.
std::optional<std::string> saleDocumentId(store::Db& db, const std::string& tenantId, const std::string& key) {
  std::string id;
  soci::indicator ind = soci::i_null;
  db << "SELECT document_id FROM pos_sales WHERE tenant_id = :t AND sale_key = :k", soci::use(tenantId, "t"),
      soci::use(key, "k"), soci::into(id, ind);
  if (!db.got_data() || ind == soci::i_null) return std::nullopt;
  return id;
}

// Needs only a current actor. The items are read before the read transaction, and the totals are
// computed with withholding 0.
documents::Totals LocalSaleService::quote(core::Context& ctx, std::span<const CartEntry> cart, double discountPct) {
  const auto actor = documents::currentActor(ctx);
  checkDiscount(discountPct);
  const auto items = cartItems(ctx, idsOf(cart));
  return store_.read([&](store::Db& db) {
    const auto tenant = companies::findTenant(db, actor.tenantId);
    if (!tenant) throw AppError("Empresa não encontrada.", core::codes::notFound);
    const auto lines = saleLines(items, cart, saleCompany(*tenant), false);
    return documents::computeTotals(lines, discountPct, 0);
  });
}

// Every request check runs before the simulated wait, so a malformed sale fails without it.
SaleResult LocalSaleService::completeSale(core::Context& ctx, const SaleRequest& request) {
  const auto actor = documents::requireActor(ctx, core::perm::documentsCreate);
  if (!validKey(request.key)) throw invalid("Venda sem identificação. Recarregue a página.");
  if (request.cart.empty()) throw invalid("O carrinho está vazio.");
  checkDiscount(request.discountPct);
  if (!isPaymentMethod(request.method)) throw invalid("Forma de pagamento inválida.");
  // The request's one simulated wait, before the transaction rather than inside it.
  ctx.demoDelay(450ms);

  auto& docs = ctx.services().get<documents::DocumentService>();
  // Used twice, first in a read and again under the writer. A key whose document can no longer be
  // found raises notFound instead of issuing a new sale.
  const auto alreadyIssued = [&](store::Db& db) -> std::optional<documents::Document> {
    auto id = saleDocumentId(db, actor.tenantId, request.key);
    if (!id) return std::nullopt;
    auto doc = documents::findDocument(db, actor.tenantId, *id);
    if (!doc) throw AppError("Documento não encontrado.", core::codes::notFound);
    return doc;
  };
  // A repeated request is answered without queueing for the writer.
  if (auto doc = store_.read(alreadyIssued)) return {std::move(*doc), true};

  // Everything below is one transaction: the consumer, the document and the key commit together
  // or not at all, and the writer lock orders two requests with the same key.
  return store_.write([&](store::Db& db) -> SaleResult {
    // Two requests with the same key can both pass the read above. The second one reaches the
    // writer after the first commits and finds its row here.
    if (auto doc = alreadyIssued(db)) return {std::move(*doc), true};
    // A sale belongs to a session by its time: one made after the till closed (in another tab)
    // would be missing from every count.
    if (!openSession(db, actor.tenantId)) throw AppError("Não há caixa aberta.", core::codes::invalidState);
    const auto tenant = companies::findTenant(db, actor.tenantId);
    if (!tenant) throw AppError("Empresa não encontrada.", core::codes::notFound);
    const auto company = saleCompany(*tenant);
    // Read through the product service, inside this transaction.
    const auto items = cartItems(ctx, idsOf(request.cart));

    documents::DocumentInput in;
    in.type = documents::DocumentType::FR;
    in.customerId = ensureConsumerId(ctx);
    // An FR in kwanza at rate 1, dated and due on the same day, that of ctx.now() in Angola time.
    in.issueDate = core::angolaDate(ctx.now());
    in.dueDate = in.issueDate;
    in.currency = "AOA";
    in.exchangeRate = 1;
    // Here stock is checked, against the items as this transaction reads them.
    in.lines = saleLines(items, request.cart, company, true);
    in.globalDiscountPct = request.discountPct;
    in.withholdingRate = 0;
    in.paymentMethod = request.method;
    documents::Document doc = docs.save(ctx, in, true);

    const std::string at = core::isoTimestamp(ctx.now());
    // The key row is inserted after the document is saved, in the same transaction, so a failed
    // save leaves no key behind.
    db << "INSERT INTO pos_sales (tenant_id, sale_key, document_id, created_at) VALUES (:t, :k, :d, :at)",
        soci::use(actor.tenantId, "t"), soci::use(request.key, "k"), soci::use(doc.id, "d"), soci::use(at, "at");
    return {std::move(doc), false};
  });
}

}  // namespace nimbora::pos
