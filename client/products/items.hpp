#pragma once
// Products and services: the record, the product service as screens and other areas call it
// (ctx.services().get<products::ItemService>()), the rules of automatic codes and similar names,
// and the reference tables of the further taxes (IEC tariff, stamp-duty table, their
// exemptions and labels).
//
// Document lines copy from an item: kind, unit, price, the VAT rate (look `taxRateId` up in the
// company's `taxRates`), `exemptionCode` and `extraTaxes`. Inactive items are not offered in
// documents (filter on `active`).
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/core/context.hpp"
#include "client/documents/document.hpp"
#include "client/documents/engine.hpp"
#include "client/store/store.hpp"

namespace nimbora::products {

// `product` (physical, keeps stock), `digital`, `service` — the same kinds document lines carry.
using ItemKind = documents::LineKind;
using ExtraTax = documents::ExtraTax;
using ExtraTaxType = documents::ExtraTaxType;

inline constexpr std::size_t kMaxExtraTaxes = 5;

struct IecTariffRow;
struct StampDutyRow;

struct Item {
  std::string id;  // "i-" + epoch milliseconds in the local store
  std::string code;
  std::string name;
  ItemKind kind = ItemKind::product;
  std::string unit = "Un";
  double price = 0;  // without VAT, kwanza
  std::string taxRateId;
  std::optional<std::string> exemptionCode;  // only with a 0 % rate
  std::optional<double> stock;               // only for `product`
  std::optional<double> minStock;            // only for `product`
  bool active = true;
  std::optional<std::vector<ExtraTax>> extraTaxes;  // at most 5; absent when empty
  bool operator==(const Item&) const = default;
};

// A partial product for `update`: absent fields are left as stored. `exemptionCode` set to an
// empty text clears it. `extraTaxes` absent: cleared when `name` is given (a full save),
// otherwise kept.
struct ItemChanges {
  std::optional<std::string> code;
  std::optional<std::string> name;
  std::optional<ItemKind> kind;
  std::optional<std::string> unit;
  std::optional<double> price;
  std::optional<std::string> taxRateId;
  std::optional<std::string> exemptionCode;
  std::optional<double> stock;
  std::optional<double> minStock;
  std::optional<bool> active;
  std::optional<std::vector<ExtraTax>> extraTaxes;
};
// Every field of the item as a full save (no id, no stock: stock moves only by movements).
ItemChanges fullChanges(const Item& item);

// "Físico", "Digital", "Serviço".
std::string_view itemKindLabel(ItemKind kind);
// P, D, S.
char codePrefix(ItemKind kind);

// ---- Service ----

struct ItemPaging {
  long page = 0;  // from 0
  long pageSize = 25;
  std::string sort = "code";  // code, name, kind, unit, price, stock, active; anything else: code
  bool desc = false;
};

struct ItemPage {
  std::vector<Item> rows;
  std::size_t total = 0;
};

struct ItemStats {
  long long total = 0;
  long long active = 0;
};

class ItemService {
 public:
  virtual ~ItemService() = default;

  // One page of the company's items; `kind` empty means all kinds. The search matches code or
  // name, ignoring case.
  virtual ItemPage page(core::Context& ctx, const std::string& search, std::optional<ItemKind> kind,
                        const ItemPaging& paging) = 0;
  virtual ItemStats stats(core::Context& ctx) = 0;
  // Every matching item (all with an empty search), in the order they were added.
  virtual std::vector<Item> list(core::Context& ctx, const std::string& search = {}) = 0;
  // AppError not_found "Produto não encontrado.".
  virtual Item get(core::Context& ctx, const std::string& id) = 0;
  // The items of these ids, each once, in the order first asked; unknown ids are left out.
  // Answered at once (the till asks on every tap). Called inside another area's store
  // transaction, it reads what that transaction sees.
  virtual std::vector<Item> getMany(core::Context& ctx, const std::vector<std::string>& ids) = 0;
  // AppError duplicate "Já existe um produto com este código." (code ignoring case), validation.
  virtual Item create(core::Context& ctx, const Item& item) = 0;
  virtual Item update(core::Context& ctx, const std::string& id, const ItemChanges& changes) = 0;
  // Adds every item of `batch` or none (the spreadsheet import's batches): each gets the id
  // "i-imp-" and a random UUID. The first refusal (the checks of `create`, or duplicate
  // "Já existe um produto com o código {code}.") leaves nothing.
  virtual std::vector<Item> createMany(core::Context& ctx, const std::vector<Item>& batch) = 0;
};

// What the product screen does on "Guardar": `update` when `id` is set, else `create`; a
// duplicate automatic code is replaced by the next free one for the kind and created once more.
Item saveItem(core::Context& ctx, ItemService& service, const std::optional<std::string>& id, const Item& item);

// Similar catalogue entries for a name being typed (the suggestion service's `items`).
struct ItemSuggestion {
  std::string name;
  std::string taxRateId;
  std::optional<std::string> exemptionCode;
  std::string unit;
  ItemKind kind = ItemKind::product;
  std::optional<double> price;
  std::optional<double> score;
};

class SuggestionService {
 public:
  virtual ~SuggestionService() = default;
  // At most 5; empty for a text shorter than 3 characters after trimming.
  virtual std::vector<ItemSuggestion> items(core::Context& ctx, const std::string& name) = 0;
};

// ---- Store (inside the caller's transaction) ----

// Writes one item row of the company as given (id included). For the demo data generator.
void insertItem(store::Db& db, const std::string& tenantId, const Item& item);
const store::MigrationSet& itemsSchema();

// ---- Rules ----

// Trimmed, one of P, S, D in any case followed by 4 or more digits.
bool isAutomaticCode(std::string_view code);
// The prefix of the kind, then one above the largest number among the codes that read as that
// prefix and digits (any case, trimmed), at least 4 digits: P0001, P0007, p12 give P0013.
std::string nextItemCode(ItemKind kind, std::span<const std::string> codes);
// Jaccard index of the padded character trigrams of the two names, lower-cased.
double nameSimilarity(std::string_view a, std::string_view b);

// A product that lines ask for beyond its stock: `wanted` is the sum of their quantities, `stock`
// what the item holds (0 when absent).
struct StockShortfall {
  const Item* item = nullptr;
  double stock = 0;
  double wanted = 0;
};
// Per product item of `items` named by the lines (quantities that are not numbers left out), in
// the order the lines first name them, those whose stock is below what the lines ask for.
// Services and digital items keep no stock and never fall short.
std::vector<StockShortfall> stockShortfalls(const std::vector<documents::DocumentLine>& lines,
                                            const std::vector<Item>& items);

// Complete: an exemption code, a rate or an amount.
bool extraTaxComplete(const ExtraTax& tax);

// The form's price pair: price × (1 + rate/100), and a typed price with VAT back to the price
// without it, both rounded to cents (100 at 14 % shows 114; 228 typed stores 200).
double priceWithVat(double price, double rate);
double priceWithoutVat(double priceWithVat, double rate);

// The further-tax editor's choices. A new type clears code, rate, amount and exemption (CEOC
// starts at rate 0); a stamp-duty row sets the code and its rate, or its amount when it has no
// rate; an IEC row sets the code and its rate and clears the amount.
ExtraTax withType(ExtraTax tax, ExtraTaxType type);
ExtraTax withStampDuty(ExtraTax tax, const StampDutyRow& row);
ExtraTax withIecTariff(ExtraTax tax, const IecTariffRow& row);

// ---- Reference tables of the further taxes ----

struct IecTariffRow {
  std::string_view code;  // 8 digits as 0000.00.00
  std::string_view description;
  std::string_view unit;
  double rate = 0;  // percent
};
extern const std::array<IecTariffRow, 117> iecTariff;
const IecTariffRow* findIecTariff(std::string_view code);

struct StampDutyRow {
  std::string_view code;  // "12.3.1.1"
  std::string_view description;
  std::optional<double> rate;    // percent
  std::optional<double> amount;  // kwanza
  // Group headings have neither and cannot be chosen.
  bool choosable() const { return rate.has_value() || amount.has_value(); }
};
extern const std::array<StampDutyRow, 108> stampDutyTable;
const StampDutyRow* findStampDuty(std::string_view code);

struct TaxExemption {
  std::string_view code;
  std::string_view mention;
  std::string_view detail;
};
extern const std::array<TaxExemption, 3> stampDutyExemptions;  // S01 to S03
extern const std::array<TaxExemption, 16> iecExemptions;       // I01 to I16
const TaxExemption* findTaxExemption(std::string_view code);   // either list

// "Imposto de Selo", "IEC", "CEOC".
std::string_view extraTaxTypeLabel(ExtraTaxType type);
// The form's type picker: "Imposto de Selo", "Imposto Especial de Consumo", "Contribuição Especial (CEOC)".
std::string_view extraTaxTypeChoiceLabel(ExtraTaxType type);
// "Imposto de Selo, verba 4 (100,00 Kz/un.)", "IEC 2203.00.00 (4%)", "CEOC (isento …)".
std::string extraTaxLabel(const ExtraTax& tax);
// The distinct exemption codes of the further-tax groups, first appearance first, each as
// "{code} {mention}" (the bare code when unknown).
std::vector<std::string> exemptionMentions(const documents::Totals& totals);

// ---- JSON (client shape) ----

nlohmann::json toJson(const Item& item);
// Extra taxes keep the documents' JSON shape: an item's become a line's as they are.
using documents::extraTaxFromJson;
using documents::toJson;

}  // namespace nimbora::products
