// The dashboard's own tables: figures per month (and per day where the page shows days) kept in
// step with the documents table by triggers, so that the start page of a company with years of
// documents reads a few hundred rows instead of every document. Triggers rather than the store's
// write functions: every way a document reaches the table (issue, edit of a draft, payment, void,
// the demo data, a restore) moves them, and nothing in the documents area has to know they
// exist. These are the local store's own (SQLite); the hosted database answers the same figures
// from its own queries.
//
// Amounts are whole cents of kwanza (each document's at its exchange rate, credit notes
// negative), so that adding a document and taking it away again leaves exactly what was there.
// A table recreated by a later documents step loses its triggers: such a step must run
// rebuildSummaries after creating them again.
#include <string>
#include <vector>

#include "client/dashboard/dashboard_store.hpp"

namespace nimbora::dashboard {

namespace {

// The text with {r} naming the row; with no name, the bare columns (an index's condition).
std::string bound(std::string text, const std::string& row) {
  const std::string from = row.empty() ? "{r}." : "{r}";
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + row.size()))
    text.replace(at, from.size(), row);
  return text;
}

std::string cents(const std::string& amount) { return "CAST(round((" + amount + ") * 100) AS INTEGER)"; }

// What counts where, over a document row named {r}.
const std::string kLive = "{r}.status <> 'draft' AND {r}.status <> 'void'";
// Invoices of every kind and credit notes, but not a credit note that corrects an advance
// invoice (the advance never counted as a sale).
const std::string kSale =
    "({r}.type = 'FT' OR {r}.type = 'FR' OR {r}.type = 'ND' OR {r}.type = 'TV' OR {r}.type = 'FG' OR {r}.type = 'GF'"
    " OR {r}.type = 'AF' OR {r}.type = 'NC') AND " + kLive +
    " AND NOT ({r}.type = 'NC' AND {r}.related_to IS NOT NULL AND EXISTS (SELECT 1 FROM documents fa"
    " WHERE fa.id = {r}.related_to AND fa.tenant_id = {r}.tenant_id AND fa.type = 'FA'))";
const std::string kPaidOnIssue = "({r}.type = 'FR' OR {r}.type = 'TV')";
const std::string kHasNif = "{r}.customer_nif IS NOT NULL AND {r}.customer_nif <> ''";
const std::string kSigned = "(CASE WHEN {r}.type = 'NC' THEN -1 ELSE 1 END) * {r}.exchange_rate";
const std::string kMonth = "substr({r}.issue_date, 1, 7)";
// The stored tax is VAT plus any extra tax; a document with extra taxes gets its VAT from the
// engine when read (dashboard_extra_vat lists them).
const std::string kExtraTaxes = "{r}.lines LIKE '%\"extraTaxes\"%'";
const std::string kReceivable =
    "({r}.type = 'FT' OR {r}.type = 'ND' OR {r}.type = 'FA' OR {r}.type = 'AC' OR {r}.type = 'FG' OR {r}.type = 'GF')";
const std::string kUnpaid = "({r}.status = 'pending' OR {r}.status = 'partial')";
const std::string kOwed = cents("{r}.exchange_rate * ({r}.total - {r}.paid)");
// Lines of invoices whose unit prices the low-price finding compares.
const std::string kPriced = "({r}.type = 'FT' OR {r}.type = 'FR' OR {r}.type = 'TV' OR {r}.type = 'FG' OR {r}.type = 'GF')"
                            " AND " + kLive +
                            " AND coalesce(l.value ->> 'itemId', '') <> '' AND l.value ->> 'unitPrice' > 0";
const std::string kPrice = "{r}.exchange_rate * (l.value ->> 'unitPrice')";
const std::string kLines = "json_each({r}.lines) l";

struct Column {
  std::string name;
  std::string expr;  // over {r} (and l, a line, for tables read from the lines)
};

// One table: its key (after tenant_id), the sums it keeps, and which rows (or lines) add to them.
struct Table {
  std::string name;
  std::vector<Column> keys;
  std::vector<Column> sums;  // aggregates
  std::string from;          // what a row is joined with: its lines, or the months it counts in
  std::string where;
  bool sales = true;  // moved by the sale columns; otherwise by the payment columns
};

const std::vector<Table>& tables() {
  static const std::vector<Table> all{
      {"dashboard_months",
       {{"month", kMonth}, {"type", "{r}.type"}},
       {{"n", "count(*)"},
        {"net_cents", "sum(" + cents(kSigned + " * {r}.net") + ")"},
        {"total_cents", "sum(" + cents("{r}.exchange_rate * {r}.total") + ")"},
        {"vat_cents", "sum(CASE WHEN " + kExtraTaxes + " THEN 0 ELSE " + cents(kSigned + " * {r}.tax") + " END)"},
        {"nif_net_cents", "sum(CASE WHEN " + kHasNif + " THEN " + cents(kSigned + " * {r}.net") + " ELSE 0 END)"}},
       "",
       kSale},
      {"dashboard_extra_vat", {{"month", kMonth}, {"document_id", "{r}.id"}}, {{"n", "count(*)"}}, "",
       kSale + " AND " + kExtraTaxes},
      {"dashboard_days",
       {{"issue_date", "{r}.issue_date"}},
       {{"n", "count(*)"}, {"total_cents", "sum(" + cents("{r}.exchange_rate * {r}.total") + ")"}},
       "",
       kSale + " AND " + kPaidOnIssue},
      {"dashboard_methods",
       {{"month", kMonth}, {"method", "coalesce(nullif({r}.payment_method, ''), 'Outro')"}},
       {{"n", "count(*)"}, {"total_cents", "sum(" + cents("{r}.exchange_rate * {r}.total") + ")"}},
       "",
       kSale + " AND " + kPaidOnIssue},
      // Per customer over each twelve months a document counts in (keyed by the last of them), so
      // that the best customers of a year are the first rows of an index.
      {"dashboard_customer_years",
       {{"last_month", "strftime('%Y-%m', {r}.issue_date, 'start of month', '+' || w.value || ' months')"},
        {"customer_id", "{r}.customer_id"}},
       {{"n", "count(*)"}, {"net_cents", "sum(" + cents(kSigned + " * {r}.net") + ")"}},
       "json_each('[0,1,2,3,4,5,6,7,8,9,10,11]') w",
       kSale + " AND " + kHasNif + " AND strftime('%Y-%m', {r}.issue_date) IS NOT NULL"},
      {"dashboard_products",
       {{"month", kMonth}, {"name", "coalesce(l.value ->> 'description', '')"}},
       {{"n", "count(*)"},
        {"quantity_micro", "sum(CAST(round(coalesce(l.value ->> 'quantity', 0) * 1000000) AS INTEGER))"},
        {"amount_cents", "sum(" +
                             cents("{r}.exchange_rate * coalesce(l.value ->> 'quantity', 0) * coalesce(l.value ->> 'unitPrice', 0)"
                                   " * (1 - coalesce(l.value ->> 'discountPct', 0) / 100.0)") +
                             ")"}},
       kLines,
       kSale + " AND {r}.type <> 'NC'"},
      {"dashboard_item_months",
       {{"month", kMonth}, {"item_id", "l.value ->> 'itemId'"}, {"price", kPrice}},
       {{"n", "count(*)"}},
       kLines,
       kPriced},
      {"dashboard_item_days",
       {{"item_id", "l.value ->> 'itemId'"}, {"issue_date", "{r}.issue_date"}, {"price", kPrice}},
       {{"n", "count(*)"}},
       kLines,
       kPriced},
      // By due date: what is owed now and what is late is a range of it.
      {"dashboard_due",
       {{"due_date", "{r}.due_date"}},
       {{"open_n", "sum(CASE WHEN {r}.total - {r}.paid > 0.005 THEN 1 ELSE 0 END)"},
        {"open_cents", "sum(CASE WHEN {r}.total - {r}.paid > 0.005 THEN " + kOwed + " ELSE 0 END)"},
        {"unpaid_n", "sum(CASE WHEN " + kUnpaid + " AND {r}.due_date <> '' THEN 1 ELSE 0 END)"},
        {"unpaid_cents", "sum(CASE WHEN " + kUnpaid + " AND {r}.due_date <> '' THEN " + kOwed + " ELSE 0 END)"}},
       "",
       kReceivable + " AND " + kLive + " AND ({r}.total - {r}.paid > 0.005 OR (" + kUnpaid + " AND {r}.due_date <> ''))",
       false},
      // What each customer still owes on unpaid documents of any kind (the credit limits).
      {"dashboard_customer_open",
       {{"customer_id", "{r}.customer_id"}},
       {{"n", "count(*)"}, {"owed_cents", "sum(" + kOwed + ")"}},
       "",
       kUnpaid,
       false},
  };
  return all;
}

std::string createTable(const Table& t) {
  std::string cols = "tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE";
  std::string key = "tenant_id";
  for (const auto& k : t.keys) {
    cols += ", " + k.name + (k.name == "price" ? " DOUBLE PRECISION NOT NULL" : " TEXT NOT NULL");
    key += ", " + k.name;
  }
  for (const auto& s : t.sums) cols += ", " + s.name + " BIGINT NOT NULL DEFAULT 0";
  return "CREATE TABLE " + t.name + " (" + cols + ", PRIMARY KEY (" + key + ")) WITHOUT ROWID";
}

// The sums one row adds (sign 1) or takes away (sign -1), as an upsert.
std::string moveStatement(const Table& t, const std::string& row, int sign) {
  std::string names = "tenant_id", select = bound("{r}.tenant_id", row), group = select, conflict = "tenant_id", set;
  for (const auto& k : t.keys) {
    names += ", " + k.name;
    select += ", " + bound(k.expr, row);
    group += ", " + bound(k.expr, row);
    conflict += ", " + k.name;
  }
  for (const auto& s : t.sums) {
    names += ", " + s.name;
    select += ", " + std::to_string(sign) + " * " + bound(s.expr, row);
    set += (set.empty() ? "" : ", ") + s.name + " = " + s.name + " + excluded." + s.name;
  }
  return "INSERT INTO " + t.name + " (" + names + ") SELECT " + select +
         (t.from.empty() ? "" : " FROM " + bound(t.from, row)) + " WHERE " + bound(t.where, row) + " GROUP BY " +
         group + " ON CONFLICT (" + conflict + ") DO UPDATE SET " + set;
}

std::string fillStatement(const Table& t) {
  std::string names = "tenant_id", select = "d.tenant_id", group = select;
  for (const auto& k : t.keys) {
    names += ", " + k.name;
    select += ", " + bound(k.expr, "d");
    group += ", " + bound(k.expr, "d");
  }
  for (const auto& s : t.sums) {
    names += ", " + s.name;
    select += ", " + bound(s.expr, "d");
  }
  return "INSERT INTO " + t.name + " (" + names + ") SELECT " + select + " FROM documents d" +
         (t.from.empty() ? "" : ", " + bound(t.from, "d")) + " WHERE " + bound(t.where, "d") + " GROUP BY " + group;
}

// The columns a table's rows are computed from, for the update triggers.
const char* const kSaleColumns[] = {"tenant_id", "id",    "type",  "issue_date",     "customer_id", "customer_nif",
                                    "exchange_rate", "net", "total", "tax", "payment_method", "related_to", "lines"};
const char* const kOpenColumns[] = {"tenant_id", "id", "type", "customer_id", "due_date", "exchange_rate", "total", "paid"};

template <std::size_t N>
std::string updateTrigger(const std::string& name, const char* const (&columns)[N], bool sales, const std::string& extraWhen) {
  std::string of = "status", when = extraWhen;
  for (const char* c : columns) {
    of += std::string(", ") + c;
    when += std::string(" OR old.") + c + " IS NOT new." + c;
  }
  std::string body;
  for (const auto& t : tables())
    if (t.sales == sales) body += moveStatement(t, "old", -1) + "; ";
  for (const auto& t : tables())
    if (t.sales == sales) body += moveStatement(t, "new", 1) + "; ";
  return "CREATE TRIGGER " + name + " AFTER UPDATE OF " + of + " ON documents WHEN " + when + " BEGIN " + body + "END";
}

std::vector<std::string> summaryStatements() {
  std::vector<std::string> out;
  for (const auto& t : tables()) out.push_back(createTable(t));
  std::string insert, remove;
  for (const auto& t : tables()) {
    insert += moveStatement(t, "new", 1) + "; ";
    remove += moveStatement(t, "old", -1) + "; ";
  }
  out.push_back("CREATE TRIGGER dashboard_insert AFTER INSERT ON documents BEGIN " + insert + "END");
  out.push_back("CREATE TRIGGER dashboard_delete AFTER DELETE ON documents BEGIN " + remove + "END");
  // Between pending, partial and paid a sale stays a sale: only leaving or entering draft or void
  // moves it.
  out.push_back(updateTrigger("dashboard_update_sales", kSaleColumns, true,
                              "(old.status = 'draft' OR old.status = 'void') <> (new.status = 'draft' OR new.status = 'void')"));
  out.push_back(updateTrigger("dashboard_update_open", kOpenColumns, false, "old.status IS NOT new.status"));
  // Largest first, ties by customer id, as the page ranks them.
  out.push_back("CREATE INDEX dashboard_customer_years_rank ON dashboard_customer_years"
                " (tenant_id, last_month, net_cents DESC, customer_id)");
  // Overdue invoices oldest due first, and possible duplicates by day, customer and total, from
  // the few index entries that can qualify.
  out.push_back("CREATE INDEX documents_unpaid ON documents (tenant_id, due_date, created_at) WHERE " +
                bound(unpaidWhere(), ""));
  out.push_back("CREATE INDEX documents_repeated ON documents (tenant_id, issue_date, customer_id, total, currency) WHERE " +
                bound(repeatedWhere(), ""));
  return out;
}

}  // namespace

std::string unpaidWhere() { return kReceivable + " AND " + kUnpaid + " AND {r}.due_date <> ''"; }

std::string repeatedWhere() {
  return "({r}.type = 'FT' OR {r}.type = 'FR' OR {r}.type = 'TV' OR {r}.type = 'FG' OR {r}.type = 'GF') AND " + kLive +
         " AND {r}.total > 0 AND {r}.customer_nif IS NOT NULL AND {r}.customer_nif <> ''"
         " AND {r}.customer_nif <> '" + std::string(consumerNif) + "'";
}

std::string pricedLinesWhere() { return kPriced; }

std::string rowCondition(const std::string& condition, const std::string& row) { return bound(condition, row); }

void rebuildSummaries(store::Db& db) {
  for (const auto& t : tables()) {
    db << "DELETE FROM " + t.name;
    db << fillStatement(t);
  }
}

const store::MigrationSet& dashboardSchema() {
  static const store::MigrationSet set{
      "dashboard",
      {
          // The latest documents and transactions are read newest created first; without this
          // index that order means sorting the company's every document.
          store::sqlStep(1, "índice dos documentos por criação",
                         {"CREATE INDEX IF NOT EXISTS documents_created ON documents (tenant_id, created_at, status, type)"}),
          {2, "resumos do painel por mês e dia",
           [](store::Db& db) {
             for (const auto& s : summaryStatements()) db << s;
             rebuildSummaries(db);
           }},
      }};
  return set;
}

}  // namespace nimbora::dashboard
