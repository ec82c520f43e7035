// The product service over the local store, the checks of a product, and the similar names.
#include "client/products/items_local.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/coll.h>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/core/random.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/products/items_store.hpp"
#include "client/companies/company_store.hpp"

namespace nimbora::products {

namespace {

using namespace std::chrono_literals;

// Upper bound of the page size clamp in `page`; the lower bound is 1.
constexpr long kMaxPageSize = 1000;

core::AppError notFound() { return core::AppError("Produto não encontrado.", core::codes::notFound); }
core::AppError duplicateCode() {
  return core::AppError("Já existe um produto com este código.", core::codes::duplicate);
}
core::AppError invalid(std::string message) { return core::AppError(std::move(message), core::codes::validation); }

// Characters as a person counts them (code points), not bytes.
std::size_t characters(std::string_view s) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "Ação" is 6 bytes but 4
  // characters.
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// True for 0, 3 or 12; false for 2.5, -1, NaN and infinity.
bool wholeAtLeastZero(double v) { return std::isfinite(v) && v >= 0 && std::floor(v) == v; }

// One collator for the process; ICU collators are not thread-safe for compare, so each thread
// keeps its own clone.
const icu::Collator* collator() {
  // Built once per thread on first use; if ICU fails the pointer stays null and compareText falls
  // back to byte order. Numeric collation sorts "P2" before "P10".
  thread_local std::unique_ptr<icu::Collator> c = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale("pt"), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return made;
  }();
  return c.get();
}

int compareText(const std::string& a, const std::string& b) {
  if (const auto* c = collator()) {
    UErrorCode status = U_ZERO_ERROR;
    const auto r = c->compareUTF8(a, b, status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  // Reached when there is no collator or compareUTF8 reports an error: plain byte comparison, so
  // "Zebra" sorts before "abacate".
  return a < b ? -1 : a > b ? 1 : 0;
}

// -1, 0, 1 for two sort values: numbers numerically, anything else as text.
int compareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// The acting user's company, its demo data set seeded first.
std::string tenantOf(const core::Context& ctx, store::DemoStore* demo) {
  // Seeding before the caller's read means a demo company's first listing already shows its data.
  std::string id = documents::currentActor(ctx).tenantId;
  if (demo) demo->ensureCompanyData(id, ctx.now());
  return id;
}

// Probes upwards from the clock's millisecond: if "i-1700" is taken the new id is "i-1701".
std::string newItemId(store::Db& db, const std::string& tenantId, core::TimePoint now) {
  long long ms = core::epochMs(now);
  // Two products made in the same millisecond get consecutive ids.
  while (itemIdTaken(db, tenantId, "i-" + std::to_string(ms))) ++ms;
  return "i-" + std::to_string(ms);
}

}  // namespace

// An unknown rate id, or no company, falls back to documents::kDefaultVatRate, and checkedItem
// judges the exemption by that value.
double vatRateOf(const companies::Company* company, const std::string& taxRateId) {
  if (company) {
    for (const auto& r : company->tax.taxRates)
      if (r.id == taxRateId) return r.rate;
  }
  return documents::kDefaultVatRate;
}

// Trims code, name and unit before checking, so a code of spaces is refused as empty; throws a
// validation AppError at the first failed rule. create and createMany pass two arguments, while
// update passes false after its own stock check.
Item checkedItem(Item item, const companies::Company* company, bool checkStock) {
  item.code = core::jsTrim(item.code);
  item.name = core::jsTrim(item.name);
  item.unit = core::jsTrim(item.unit);
  if (item.code.empty()) throw invalid("Indique o código.");
  if (characters(item.name) < 2) throw invalid("Indique a designação.");
  if (item.unit.empty()) throw invalid("Indique a unidade.");
  if (!std::isfinite(item.price) || item.price < 0) throw invalid("Preço inválido.");
  // Each tax must be complete, with a rate within 0 to 100 and a finite non-negative amount; an
  // empty exemption code is dropped, and an empty list becomes absent.
  if (item.extraTaxes) {
    if (item.extraTaxes->size() > kMaxExtraTaxes) throw invalid("Um produto leva no máximo 5 outros impostos.");
    for (auto& t : *item.extraTaxes) {
      if (!extraTaxComplete(t))
        throw invalid("Escolha a verba ou o produto da tabela de cada imposto, ou indique a isenção.");
      if (t.rate && (!std::isfinite(*t.rate) || *t.rate < 0 || *t.rate > 100)) throw invalid("Taxa inválida.");
      if (t.amount && (!std::isfinite(*t.amount) || *t.amount < 0)) throw invalid("Valor inválido.");
      if (t.exemptionCode && t.exemptionCode->empty()) t.exemptionCode.reset();
    }
    if (item.extraTaxes->empty()) item.extraTaxes.reset();
  }
  // A 0 % rate needs an exemption code that documents::findExemptionCode knows; any other rate
  // drops the code the form may still send.
  if (vatRateOf(company, item.taxRateId) == 0) {
    if (!item.exemptionCode || core::isBlank(*item.exemptionCode)) throw invalid("Escolha o motivo de isenção.");
    if (!documents::findExemptionCode(*item.exemptionCode)) throw invalid("Escolha o motivo de isenção.");
  } else {
    item.exemptionCode.reset();
  }
  // Only products keep stock figures; a service or digital item loses them whatever was sent.
  if (item.kind == ItemKind::product) {
    const char* message = "Indique um número inteiro igual ou superior a 0.";
    if (checkStock && item.stock && !wholeAtLeastZero(*item.stock)) throw invalid(message);
    if (checkStock && item.minStock && !wholeAtLeastZero(*item.minStock)) throw invalid(message);
  } else {
    item.stock.reset();
    item.minStock.reset();
  }
  return item;
}

// Returns true only when a sorts strictly before b; equal keys give false, which the stable sort
// relies on.
bool itemLess(const Item& a, const Item& b, const std::string& sort) {
  int r = 0;
  if (sort == "price") {
    r = compareNumbers(a.price, b.price);
  } else if (sort == "stock") {
    // Items without stock (services, digital) come first.
    if (a.stock && b.stock) r = compareNumbers(*a.stock, *b.stock);
    else r = a.stock ? 1 : b.stock ? -1 : 0;
  } else if (sort == "active") {
    // Inactive items (0) sort before active ones (1).
    r = compareNumbers(a.active ? 1 : 0, b.active ? 1 : 0);
  } else if (sort == "name") {
    r = compareText(a.name, b.name);
  } else if (sort == "kind") {
    // Kinds are compared by their line-kind code text, not by their enum order.
    r = compareText(std::string(documents::lineKindCode(a.kind)), std::string(documents::lineKindCode(b.kind)));
  } else if (sort == "unit") {
    r = compareText(a.unit, b.unit);
  } else {
    r = compareText(a.code, b.code);
  }
  return r < 0;
}

// Loads every matching row, then sorts and slices in memory.
ItemPage LocalItemService::page(core::Context& ctx, const std::string& search, std::optional<ItemKind> kind,
                                const ItemPaging& paging) {
  const std::string tenant = tenantOf(ctx, demo_);
  ctx.demoDelay();
  auto rows = store_.read([&](store::Db& db) { return loadItems(db, tenant, search, kind); });
  // Any sort key outside this list falls back to code, e.g. "created" sorts by code.
  static const std::vector<std::string> sortable{"code", "name", "kind", "unit", "price", "stock", "active"};
  const std::string sort =
      std::find(sortable.begin(), sortable.end(), paging.sort) != sortable.end() ? paging.sort : "code";
  // Stable, so equal keys keep the order in which products were added; desc reverses the order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Item& a, const Item& b) {
    // Descending swaps the arguments rather than reversing the result, so ties keep the added
    // order in both directions.
    return paging.desc ? itemLess(b, a, sort) : itemLess(a, b, sort);
  });
  ItemPage out;
  // The total counts every match, even when the asked page is past the end.
  out.total = rows.size();
  // pageSize 0 becomes 1 and 5000 becomes 1000.
  const long size = std::clamp(paging.pageSize, 1L, kMaxPageSize);
  if (paging.page < 0) return out;
  // Page 2 at size 25 gives start 50 and end min(total, 75); with 60 rows it holds the last 10.
  const auto start = static_cast<std::size_t>(paging.page) * static_cast<std::size_t>(size);
  if (start >= rows.size()) return out;
  const auto end = std::min(rows.size(), start + static_cast<std::size_t>(size));
  // Move iterators, since rows is local and dropped afterwards.
  out.rows.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(start)),
                  std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
  return out;
}

ItemStats LocalItemService::stats(core::Context& ctx) {
  const std::string tenant = tenantOf(ctx, demo_);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return countItems(db, tenant); });
}

std::vector<Item> LocalItemService::list(core::Context& ctx, const std::string& search) {
  const std::string tenant = tenantOf(ctx, demo_);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadItems(db, tenant, search); });
}

Item LocalItemService::get(core::Context& ctx, const std::string& id) {
  const std::string tenant = tenantOf(ctx, demo_);
  ctx.demoDelay();
  auto found = store_.read([&](store::Db& db) { return findItem(db, tenant, id); });
  if (!found) throw notFound();
  return std::move(*found);
}

// Neither seeds nor calls demoDelay, so it performs no write and no wait inside a transaction it
// may join.
std::vector<Item> LocalItemService::getMany(core::Context& ctx, const std::vector<std::string>& ids) {
  // The ids come from an earlier read, which seeded the demo data set: nothing to write here,
  // where the caller's transaction may be the one this read joins.
  const std::string tenant = documents::currentActor(ctx).tenantId;
  return store_.read([&](store::Db& db) {
    std::vector<Item> out;
    for (const auto& id : ids) {
      // Skips ids already taken, so ["a", "b", "a"] answers a then b; the linear scan is quadratic
      // in the number of ids.
      if (std::any_of(out.begin(), out.end(), [&](const Item& i) { return i.id == id; })) continue;
      if (auto item = findItem(db, tenant, id)) out.push_back(std::move(*item));
    }
    return out;
  });
}

// The permission check comes first, and seeding happens before the write call, not inside it.
Item LocalItemService::create(core::Context& ctx, const Item& input) {
  const auto actor = documents::requireActor(ctx, core::perm::itemsWrite);
  if (demo_) demo_->ensureCompanyData(actor.tenantId, ctx.now());
  ctx.demoDelay();
  return store_.write([&](store::Db& db) {
    const auto company = companies::findTenant(db, actor.tenantId);
    Item item = checkedItem(input, company ? &*company : nullptr);
    // Validation and the code check run in the same write call as the insert, against the same db
    // handle.
    if (itemIdWithCode(db, actor.tenantId, item.code)) throw duplicateCode();
    // The id is assigned only after every check has passed.
    item.id = newItemId(db, actor.tenantId, ctx.now());
    insertItem(db, actor.tenantId, item);
    return item;
  });
}

Item LocalItemService::update(core::Context& ctx, const std::string& id, const ItemChanges& c) {
  const auto actor = documents::requireActor(ctx, core::perm::itemsWrite);
  if (demo_) demo_->ensureCompanyData(actor.tenantId, ctx.now());
  ctx.demoDelay();
  return store_.write([&](store::Db& db) {
    auto stored = findItem(db, actor.tenantId, id);
    if (!stored) throw notFound();
    // Changes are merged onto a copy of the stored row and the merged result is validated as a
    // whole.
    Item item = *stored;
    if (c.code) item.code = *c.code;
    if (c.name) item.name = *c.name;
    if (c.kind) item.kind = *c.kind;
    if (c.unit) item.unit = *c.unit;
    if (c.price) item.price = *c.price;
    if (c.taxRateId) item.taxRateId = *c.taxRateId;
    if (c.exemptionCode) {
      // An empty text clears the exemption; absent leaves it as stored.
      if (c.exemptionCode->empty()) item.exemptionCode.reset();
      else item.exemptionCode = *c.exemptionCode;
    }
    if (c.stock) item.stock = *c.stock;
    if (c.minStock) item.minStock = *c.minStock;
    if (c.active) item.active = *c.active;
    // A full save (it carries the name) replaces the further taxes, clearing them when absent;
    // a partial change keeps them.
    if (c.extraTaxes) item.extraTaxes = *c.extraTaxes;
    else if (c.name) item.extraTaxes.reset();
    const auto company = companies::findTenant(db, actor.tenantId);
    const char* message = "Indique um número inteiro igual ou superior a 0.";
    // Only the sent stock values are checked, and only products are refused: a service sent stock
    // 2.5 passes, then checkedItem drops it. Stored figures are not checked again (checkStock
    // false).
    if ((c.stock && !wholeAtLeastZero(*c.stock)) || (c.minStock && !wholeAtLeastZero(*c.minStock))) {
      if (item.kind == ItemKind::product) throw invalid(message);
    }
    item = checkedItem(std::move(item), company ? &*company : nullptr, false);
    // The item keeping its own code finds itself and passes; only another id with the code
    // refuses.
    if (auto other = itemIdWithCode(db, actor.tenantId, item.code); other && *other != id) throw duplicateCode();
    replaceItem(db, actor.tenantId, item);
    return item;
  });
}

std::vector<Item> LocalItemService::createMany(core::Context& ctx, const std::vector<Item>& batch) {
  const auto actor = documents::requireActor(ctx, core::perm::itemsWrite);
  if (demo_) demo_->ensureCompanyData(actor.tenantId, ctx.now());
  ctx.demoDelay();
  // Items are checked and inserted one by one in one write call; the first refusal throws out of
  // it, and the interface promises nothing is then added.
  return store_.write([&](store::Db& db) {
    const auto company = companies::findTenant(db, actor.tenantId);
    std::vector<Item> out;
    out.reserve(batch.size());
    for (const auto& input : batch) {
      Item item = checkedItem(input, company ? &*company : nullptr);
      // The lookup uses the same handle as the earlier inserts, so two rows with one code in a
      // batch refuse the second.
      if (itemIdWithCode(db, actor.tenantId, item.code))
        throw core::AppError("Já existe um produto com o código " + item.code + ".", core::codes::duplicate);
      // Random ids rather than the millisecond probe, so a large batch does not collide with
      // itself.
      item.id = "i-imp-" + core::randomUuid();
      insertItem(db, actor.tenantId, item);
      out.push_back(std::move(item));
    }
    return out;
  });
}

std::vector<ItemSuggestion> LocalSuggestionService::items(core::Context& ctx, const std::string& name) {
  const std::string typed = core::jsTrim(name);
  // Under 3 characters after trimming answers empty before any read or delay.
  if (characters(typed) < 3) return {};
  const std::string tenant = tenantOf(ctx, demo_);
  ctx.demoDelay();
  const auto all = store_.read([&](store::Db& db) { return loadItems(db, tenant, {}); });
  std::vector<ItemSuggestion> out;
  for (const auto& it : all) {
    // Rounded to two decimals: similarity 0.456 becomes 45.6, then 46, then 0.46.
    const double score = core::jsRound(nameSimilarity(it.name, typed) * 100) / 100;
    // A score of exactly 0.2 is left out.
    if (score <= 0.2) continue;
    out.push_back({it.name, it.taxRateId, it.exemptionCode, it.unit, it.kind, it.price, score});
  }
  // Every score is set just above, so the dereference holds; equal scores keep the added order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return *a.score > *b.score; });
  if (out.size() > 5) out.resize(5);
  return out;
}

Item saveItem(core::Context& ctx, ItemService& service, const std::optional<std::string>& id, const Item& item) {
  // An existing item is saved as a full change with no retry; its duplicate refusal reaches the
  // caller.
  if (id) return service.update(ctx, *id, fullChanges(item));
  try {
    return service.create(ctx, item);
  } catch (const core::AppError& e) {
    // Any other error, or a duplicate of a typed (non-automatic) code, is rethrown unchanged.
    if (e.code() != core::codes::duplicate || !isAutomaticCode(item.code)) throw;
  }
  std::vector<std::string> codes;
  // An empty search lists every item, so the next code sees the whole catalogue: P0001, P0007 and
  // p12 give P0013.
  for (const auto& it : service.list(ctx)) codes.push_back(it.code);
  Item retry = item;
  retry.code = nextItemCode(item.kind, codes);
  // Retried once; a second refusal reaches the caller.
  return service.create(ctx, retry);
}

}  // namespace nimbora::products
