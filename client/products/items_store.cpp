// The `items` table: one row per product of a company. Codes are unique per company ignoring
// case (code_key holds the lower-cased code); search_text holds "code name" lower-cased, what the
// list's free text looks in; seq keeps the order in which products were added.
#include <soci/soci.h>

#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/products/items_store.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::products {

namespace {

using nlohmann::json;

// These names must stay in step with the columns that itemFromRow reads by name. code_key,
// search_text and seq are derived or ordering columns and are never read back into an Item.
constexpr const char* kColumns =
    "id, code, name, kind, unit, price, tax_rate_id, exemption_code, stock, min_stock, active, extra_taxes";

// An empty list is stored as NULL. itemFromRow then leaves extraTaxes unset, the same shape toJson
// gives for an item without further taxes.
std::optional<std::string> extraTaxesText(const std::optional<std::vector<ExtraTax>>& taxes) {
  if (!taxes || taxes->empty()) return std::nullopt;
  json list = json::array();
  for (const auto& t : *taxes) list.push_back(toJson(t));
  return store::jsonText(list);
}

// What an insert and an update write of an item: each column with its bound parameter.
struct ItemColumns {
  store::SqlParams params;
  std::vector<std::pair<std::string, std::string>> columns;  // column, ":pN"
};

// code_key and search_text are recomputed from code and name on every write, so the unique-code
// index and the free-text search always match the stored values. tenant_id, id and seq are added
// by the caller.
ItemColumns itemColumns(const Item& item) {
  ItemColumns out;
  auto& p = out.params;
  out.columns = {
      {"code", p.text(item.code)},
      {"code_key", p.text(documents::lowerText(item.code))},
      {"name", p.text(item.name)},
      {"kind", p.text(std::string(documents::lineKindCode(item.kind)))},
      {"unit", p.text(item.unit)},
      {"price", p.real(item.price)},
      {"tax_rate_id", p.text(item.taxRateId)},
      {"exemption_code", p.optText(item.exemptionCode)},
      {"stock", p.optReal(item.stock)},
      {"min_stock", p.optReal(item.minStock)},
      {"active", p.integer(item.active ? 1 : 0)},
      {"search_text", p.text(itemSearchText(item.code, item.name))},
      {"extra_taxes", p.optText(extraTaxesText(item.extraTaxes))},
  };
  return out;
}

}  // namespace

// The unique index on (tenant_id, code_key) makes a second product whose code differs only in case
// fail at the store. Deleting a company removes its products through the cascade.
const store::MigrationSet& itemsSchema() {
  static const store::MigrationSet set{
      "items",
      {
          store::sqlStep(1, "produtos e serviços",
                         {
                             "CREATE TABLE items ("
                             " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                             " id TEXT NOT NULL,"
                             " code TEXT NOT NULL,"
                             " code_key TEXT NOT NULL,"
                             " name TEXT NOT NULL,"
                             " kind TEXT NOT NULL CHECK (kind = 'product' OR kind = 'digital' OR kind = 'service'),"
                             " unit TEXT NOT NULL DEFAULT 'Un',"
                             " price DOUBLE PRECISION NOT NULL DEFAULT 0,"
                             " tax_rate_id TEXT NOT NULL DEFAULT '',"
                             " exemption_code TEXT,"
                             " stock DOUBLE PRECISION,"
                             " min_stock DOUBLE PRECISION,"
                             " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
                             " search_text TEXT NOT NULL DEFAULT '',"
                             " seq BIGINT NOT NULL,"
                             " extra_taxes TEXT,"
                             " PRIMARY KEY (tenant_id, id))",
                             "CREATE UNIQUE INDEX items_code_key ON items (tenant_id, code_key)",
                             "CREATE INDEX items_seq ON items (tenant_id, seq)",
                         }),
      }};
  return set;
}

// The code and name are joined by one space and lower-cased. For example "P0001" and "Cafe" give
// "p0001 cafe".
std::string itemSearchText(std::string_view code, std::string_view name) {
  return documents::lowerText(std::string(code) + " " + std::string(name));
}

Item itemFromRow(const soci::row& row) {
  Item it;
  it.id = store::text(row, "id");
  it.code = store::text(row, "code");
  it.name = store::text(row, "name");
  // An unknown kind code is read as a physical product. A NULL unit reads as "Un", and NULL stock
  // or minimum stock stay unset rather than 0.
  it.kind = documents::lineKindFromCode(store::text(row, "kind")).value_or(ItemKind::product);
  it.unit = store::text(row, "unit", "Un");
  it.price = store::number(row, "price");
  it.taxRateId = store::text(row, "tax_rate_id");
  it.exemptionCode = store::optionalText(row, "exemption_code");
  if (row.get_indicator("stock") != soci::i_null) it.stock = store::number(row, "stock");
  if (row.get_indicator("min_stock") != soci::i_null) it.minStock = store::number(row, "min_stock");
  it.active = store::flag(row, "active", true);
  if (auto text = store::optionalText(row, "extra_taxes")) {
    const json list = store::jsonColumn(*text, json::array());
    // A column that does not hold a non-empty array leaves extraTaxes unset.
    if (list.is_array() && !list.empty()) {
      std::vector<ExtraTax> taxes;
      for (const auto& t : list) taxes.push_back(extraTaxFromJson(t));
      it.extraTaxes = std::move(taxes);
    }
  }
  return it;
}

void insertItem(store::Db& db, const std::string& tenantId, const Item& item) {
  long long seq = 0;
  soci::indicator seqInd = soci::i_ok;
  db << "SELECT MAX(seq) FROM items WHERE tenant_id = :t", soci::use(tenantId), soci::into(seq, seqInd);
  // MAX is NULL when the company has no products yet, so its first product gets seq 1. Otherwise
  // seq is one past the current largest.
  seq = seqInd == soci::i_null ? 1 : seq + 1;

  ItemColumns c = itemColumns(item);
  // tenant_id, id and seq come first. Each shared column is then added to the names and to the
  // values in the same order, so every column meets its own placeholder.
  std::string names = "tenant_id, id, seq", values = c.params.text(tenantId) + ", " + c.params.text(item.id) + ", " +
                                                     c.params.integer(seq);
  for (const auto& [column, param] : c.columns) {
    names += ", " + column;
    values += ", " + param;
  }
  store::exec(db, "INSERT INTO items (" + names + ") VALUES (" + values + ")", c.params);
}

// Every column from itemColumns is written, so a field unset in `item` becomes NULL in the row.
// seq is left alone, so the product keeps its place in the list.
void replaceItem(store::Db& db, const std::string& tenantId, const Item& item) {
  ItemColumns c = itemColumns(item);
  std::string set;
  for (const auto& [column, param] : c.columns) set += (set.empty() ? "" : ", ") + column + " = " + param;
  store::exec(db,
              "UPDATE items SET " + set + " WHERE tenant_id = " + c.params.text(tenantId) +
                  " AND id = " + c.params.text(item.id),
              c.params);
}

std::optional<Item> findItem(store::Db& db, const std::string& tenantId, const std::string& id) {
  soci::row row;
  db << std::string("SELECT ") + kColumns + " FROM items WHERE tenant_id = :t AND id = :id", soci::use(tenantId),
      soci::use(id), soci::into(row);
  // got_data is false when no row matched, and that gives nullopt.
  if (!db.got_data()) return std::nullopt;
  return itemFromRow(row);
}

std::optional<std::string> itemIdWithCode(store::Db& db, const std::string& tenantId, const std::string& code) {
  // The same lowerText used for code_key, so the lookup matches the stored key.
  const std::string key = documents::lowerText(code);
  std::string id;
  db << "SELECT id FROM items WHERE tenant_id = :t AND code_key = :k", soci::use(tenantId), soci::use(key),
      soci::into(id);
  if (!db.got_data()) return std::nullopt;
  return id;
}

bool itemIdTaken(store::Db& db, const std::string& tenantId, const std::string& id) {
  int n = 0;
  db << "SELECT COUNT(*) FROM items WHERE tenant_id = :t AND id = :id", soci::use(tenantId), soci::use(id),
      soci::into(n);
  return n > 0;
}

std::vector<Item> loadItems(store::Db& db, const std::string& tenantId, const std::string& search,
                            std::optional<ItemKind> kind) {
  // A typed % or _ is an ordinary character: escaped for LIKE.
  std::string sql = std::string("SELECT ") + kColumns + " FROM items WHERE tenant_id = :t";
  std::string needle;
  // For example a typed "50%" becomes the pattern "%50\%%". A search that is empty after trimming
  // adds no condition at all.
  for (char c : documents::lowerText(core::jsTrim(search))) {
    if (c == '%' || c == '_' || c == '\\') needle += '\\';
    needle += c;
  }
  if (!needle.empty()) needle = "%" + needle + "%";
  const std::string kindCode = kind ? std::string(documents::lineKindCode(*kind)) : std::string();
  if (!needle.empty()) sql += " AND search_text LIKE :q ESCAPE '\\'";
  if (kind) sql += " AND kind = :k";
  sql += " ORDER BY seq, id";
  soci::row row;
  // Only the parameters that appear in the SQL are bound, under the same names :t, :q and :k as in
  // the text.
  soci::details::prepare_temp_type prep = (db.prepare << sql, soci::into(row));
  prep, soci::use(tenantId, "t");
  if (!needle.empty()) prep, soci::use(needle, "q");
  if (kind) prep, soci::use(kindCode, "k");
  soci::statement st(prep);
  st.execute();
  std::vector<Item> out;
  while (st.fetch()) out.push_back(itemFromRow(row));
  return out;
}

ItemStats countItems(store::Db& db, const std::string& tenantId) {
  ItemStats s;
  long long total = 0, active = 0;
  soci::indicator activeInd = soci::i_ok;
  db << "SELECT COUNT(*), SUM(active) FROM items WHERE tenant_id = :t", soci::use(tenantId), soci::into(total),
      soci::into(active, activeInd);
  s.total = total;
  // SUM is NULL when the company has no rows, and that counts as 0 active.
  s.active = activeInd == soci::i_null ? 0 : active;
  return s;
}

}  // namespace nimbora::products
