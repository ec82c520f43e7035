// The "Atenção" findings, in their fixed order: overdue invoices, possible duplicates, unusually
// low prices, customers past their credit limit, products at their minimum stock, documents AGT
// rejected and old drafts.
#include <functional>
#include <map>
#include <set>

#include "client/core/format.hpp"
#include "client/dashboard/dashboard_store.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::dashboard {

using Params = store::SqlParams;

namespace {

// Appended to the duplicate rule's per-group query so that draft and void documents never count as
// repeats.
constexpr const char* kLive = " AND d.status NOT IN ('draft', 'void')";

double kwanza(long long cents) { return static_cast<double>(cents) / 100; }

// Count and sum from the totals by due date; the first numbers from the index of unpaid invoices.
void overdueRule(store::Db& db, const std::string& tenantId, const std::string& today, std::vector<Insight>& out) {
  // The fields are kind, severity, count, path, title, detail and refs. Count and title are filled
  // in only once the queries have found something.
  Insight in{"overdue", Severity::warning, 0, "/documentos", "", "", {}};
  long long owed = 0;
  {
    Params p;
    // The empty due_date test leaves out documents without a due date. The dates are ISO strings,
    // so text comparison with today orders them by day.
    store::eachRow(db,
                   "SELECT sum(unpaid_n) AS n, sum(unpaid_cents) AS owed FROM dashboard_due WHERE tenant_id = " +
                       p.text(tenantId) + " AND due_date <> '' AND due_date < " + p.text(today),
                   p, [&](const soci::row& row) {
                     in.count = store::integer(row, "n");
                     owed = store::integer(row, "owed");
                   });
  }
  // With no overdue invoices, no insight is added and the second query is never run.
  if (!in.count) return;
  Params p;
  // The refs are the five invoices with the oldest due dates, ties broken by creation time.
  store::eachRow(db,
                 "SELECT d.full_number AS full_number FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
                     " AND " + rowCondition(unpaidWhere(), "d") + " AND d.due_date < " + p.text(today) +
                     " ORDER BY d.due_date, d.created_at LIMIT 5",
                 p, [&](const soci::row& row) { in.refs.push_back(store::text(row, "full_number")); });
  in.title = plural(in.count, "fatura vencida", "faturas vencidas") + " por receber";
  in.detail = "Total em atraso: " + core::formatMoney(kwanza(owed)) + ". Envie um lembrete ao cliente ou registe o recibo.";
  out.push_back(std::move(in));
}

// Adds one insight for each group of invoices that share issue day, customer and total within the
// last 30 days. There are at most three groups, the most recent day first.
void duplicateRule(store::Db& db, const std::string& tenantId, const std::string& today, std::vector<Insight>& out) {
  Params p;
  struct Group {
    std::string customer, day, currency;
    double total;
  };
  std::vector<Group> groups;
  // Read from the index of the invoices that can repeat one another, in its order.
  store::eachRow(db,
                 "SELECT d.customer_id AS customer, d.total AS total, d.issue_date AS day, min(d.currency) AS currency"
                 " FROM documents d WHERE d.tenant_id = " + p.text(tenantId) + " AND " +
                     rowCondition(repeatedWhere(), "d") + " AND d.issue_date >= " + p.text(addDays(today, -30)) +
                     " GROUP BY d.issue_date, d.customer_id, d.total HAVING count(*) > 1"
                     " ORDER BY d.issue_date DESC, d.customer_id, d.total LIMIT 3",
                 p, [&](const soci::row& row) {
                   // min(currency) picks a single currency for the group, since currency is not
                   // one of the grouping columns.
                   groups.push_back({store::text(row, "customer"), store::text(row, "day"), store::text(row, "currency"),
                                     store::number(row, "total")});
                 });
  // Each group is read again document by document. The count and refs come from these rows,
  // limited to the invoice types FT, FR, TV, FG and GF that are neither draft nor void.
  for (const auto& g : groups) {
    Params q;
    Insight in{"duplicate", Severity::warning, 0, "/documentos", "", "", {}};
    std::string name;
    store::eachRow(db,
                   "SELECT d.full_number AS full_number, d.customer_name AS name FROM documents d WHERE d.tenant_id = " +
                       q.text(tenantId) + " AND d.type IN ('FT', 'FR', 'TV', 'FG', 'GF')" + kLive +
                       " AND d.customer_id = " + q.text(g.customer) + " AND d.issue_date = " + q.text(g.day) +
                       " AND d.total = " + q.real(g.total) + " ORDER BY d.created_at",
                   q, [&](const soci::row& row) {
                     ++in.count;
                     // The title uses the customer name of the earliest-created document in the
                     // group.
                     if (name.empty()) name = store::text(row, "name");
                     in.refs.push_back(store::text(row, "full_number"));
                   });
    in.title = "Possível fatura repetida para " + core::consumerName(name);
    in.detail = std::to_string(in.count) + " documentos com o mesmo valor (" + core::formatMoney(g.total, g.currency) +
                ") no mesmo dia. Se foi engano, anule ou emita nota de crédito.";
    out.push_back(std::move(in));
  }
}

// A line priced under half the product's median of the last 180 days (at least 3 prices, the
// line's own included), sold in the last 30 days. Prices are compared in kwanza.
//
// The prices are counted per product, month and price, and per product, day and price. A product
// whose lowest price in the months of the last 30 days is at least half its highest in the
// months of the last 180 cannot have such a line (the median is never above the highest price):
// only the others get their exact median from the days, and only the days with a price under
// half of it are read line by line.
void lowPriceRule(store::Db& db, const std::string& tenantId, const std::string& today, std::vector<Insight>& out) {
  // Both bounds are ISO days. Their monthKeyOf values limit the monthly prefilter, and the days
  // themselves limit the daily reads.
  const std::string recent = addDays(today, -30), window = addDays(today, -180);
  std::vector<std::string> suspects;
  {
    Params p;
    // In SQL, low is NULL for an item with no price in the recent months, so the HAVING test fails
    // and the item is not a suspect. Example: low 40 and high 200 gives 40 < 100, so the item is a
    // suspect.
    store::eachRow(db,
                   "SELECT item_id, min(CASE WHEN month >= " + p.text(monthKeyOf(recent)) +
                       " THEN price END) AS low, max(price) AS high FROM dashboard_item_months WHERE tenant_id = " +
                       p.text(tenantId) + " AND month >= " + p.text(monthKeyOf(window)) +
                       " AND n > 0 GROUP BY item_id HAVING low < high / 2",
                   p, [&](const soci::row& row) { suspects.push_back(store::text(row, "item_id")); });
  }
  std::map<std::string, double> usual;  // median by product
  // greater<> orders the days newest first, so the line-by-line scan starts with the latest sales.
  std::set<std::string, std::greater<>> days;
  for (const auto& item : suspects) {
    std::vector<std::pair<std::string, double>> lows;
    std::vector<double> prices;
    Params p;
    store::eachRow(db,
                   "SELECT issue_date, price, n FROM dashboard_item_days WHERE tenant_id = " + p.text(tenantId) +
                       " AND item_id = " + p.text(item) + " AND issue_date >= " + p.text(window) + " AND n > 0",
                   p, [&](const soci::row& row) {
                     const double price = store::number(row, "price");
                     // Each price is repeated n times, so the median weighs every sold line. For
                     // example, days with (100, n=2) and (200, n=1) give 100, 100, 200 and a
                     // median of 100.
                     prices.insert(prices.end(), static_cast<std::size_t>(store::integer(row, "n")), price);
                     const std::string day = store::text(row, "issue_date");
                     // Only the prices of the last 30 days can be flagged; older ones only feed
                     // the median.
                     if (day >= recent) lows.emplace_back(day, price);
                   });
    // Below three prices the item gets no median in usual, so its lines are never flagged further
    // down.
    if (prices.size() < 3) continue;
    const double m = median(std::move(prices));
    usual[item] = m;
    // With a median of 100, a recent day priced at 40 is kept because 40 < 50, while a day at 50
    // is not.
    for (const auto& [day, price] : lows)
      if (price < m / 2) days.insert(day);
  }
  int found = 0;
  for (const auto& day : days) {
    Params p;
    // Line prices are multiplied by the document's exchange rate, so they are compared in kwanza
    // like the medians.
    store::eachRow(db,
                   "SELECT d.full_number AS full_number, l.value ->> 'itemId' AS item, d.exchange_rate * (l.value ->> 'unitPrice')"
                   " AS price, l.value ->> 'description' AS descr FROM documents d, json_each(d.lines) l WHERE d.tenant_id = " +
                       p.text(tenantId) + " AND d.issue_date = " + p.text(day) + " AND " +
                       rowCondition(pricedLinesWhere(), "d") + " ORDER BY d.created_at DESC, l.key",
                   p, [&](const soci::row& row) {
                     // After three findings the remaining rows of this query are ignored, and the
                     // break below stops reading further days.
                     if (found == 3) return;
                     const auto it = usual.find(store::text(row, "item"));
                     const double price = store::number(row, "price");
                     // Lines of items without a median, or at least half of it, are passed over.
                     // This includes the other lines sold on a flagged day.
                     if (it == usual.end() || price >= it->second / 2) return;
                     ++found;
                     const std::string number = store::text(row, "full_number");
                     out.push_back({"low_price", Severity::info, 1, "/documentos",
                                    "Preço invulgarmente baixo: " + store::text(row, "descr"),
                                    number + " vendeu a " + core::formatMoney(price) + " (o habitual é " +
                                        core::formatMoney(it->second) + "). Confirme se foi intencional.",
                                    {number}});
                   });
    if (found == 3) break;
  }
}

// Adds one insight for each customer with a positive credit limit whose open amount exceeds it. An
// amount exactly equal to the limit is not reported.
void creditLimitRule(store::Db& db, const std::string& tenantId, std::vector<Insight>& out) {
  Params p;
  // The LEFT JOIN keeps customers who have no row in dashboard_customer_open.
  const std::string sql =
      "SELECT c.name AS name, c.credit_limit AS credit_limit, o.owed_cents AS owed FROM customers c"
      " LEFT JOIN dashboard_customer_open o ON o.tenant_id = c.tenant_id AND o.customer_id = c.id"
      " WHERE c.tenant_id = " + p.text(tenantId) + " AND c.credit_limit > 0 ORDER BY c.sort_name, c.id";
  store::eachRow(db, sql, p, [&](const soci::row& row) {
    const double owed = kwanza(store::integer(row, "owed"));
    const double limit = store::number(row, "credit_limit");
    if (owed <= limit) return;
    out.push_back({"credit_limit", Severity::warning, 1, "/clientes", store::text(row, "name") + " passou o limite de crédito",
                   "Deve " + core::formatMoney(owed) + " para um limite de " + core::formatMoney(limit) +
                       ". Peça pagamento antes de vender a crédito.",
                   {}});
  });
}

void lowStockRule(store::Db& db, const std::string& tenantId, std::vector<Insight>& out) {
  Params p;
  // The detail text is fixed; only the count and the title depend on the rows.
  Insight in{"low_stock", Severity::warning, 0, "/inventario", "", "Reponha antes de esgotar.", {}};
  // Only products with a minimum stock set are checked. A missing stock counts as 0, and a stock
  // equal to the minimum already triggers the rule.
  store::eachRow(db,
                 "SELECT name FROM items WHERE tenant_id = " + p.text(tenantId) +
                     " AND kind = 'product' AND min_stock > 0 AND coalesce(stock, 0) <= min_stock ORDER BY seq",
                 p, [&](const soci::row& row) {
                   ++in.count;
                   // Every matching product is counted, but only the first five names in seq order
                   // become refs.
                   if (in.refs.size() < 5) in.refs.push_back(store::text(row, "name"));
                 });
  if (!in.count) return;
  in.title = plural(in.count, "produto", "produtos") + " com stock no mínimo";
  out.push_back(std::move(in));
}

// The few rejected (or draft) documents from their own index: left to itself the planner walks
// every document in creation order to avoid sorting them.
void agtErrorRule(store::Db& db, const std::string& tenantId, std::vector<Insight>& out) {
  Params p;
  Insight in{"agt_error", Severity::danger, 0, "/agt", "", "Veja o motivo em Fiscal → AGT e corrija.", {}};
  // INDEXED BY makes the query use that index, or fail if it is missing. Void documents are left
  // out, and the refs are the five earliest created.
  store::eachRow(db,
                 "SELECT d.full_number AS full_number FROM documents d INDEXED BY documents_agt_status"
                 " WHERE d.tenant_id = " + p.text(tenantId) +
                     " AND d.agt_status = 'error' AND d.status <> 'void' ORDER BY d.created_at",
                 p, [&](const soci::row& row) {
                   ++in.count;
                   if (in.refs.size() < 5) in.refs.push_back(store::text(row, "full_number"));
                 });
  if (!in.count) return;
  in.title = plural(in.count, "documento rejeitado", "documentos rejeitados") + " pela AGT";
  out.push_back(std::move(in));
}

void oldDraftsRule(store::Db& db, const std::string& tenantId, const std::string& weekAgo, std::vector<Insight>& out) {
  Params p;
  // Only the count is needed, so no document numbers are read. weekAgo is compared as text with
  // created_at.
  const long long n = store::countOf(db,
                                     "SELECT count(*) FROM documents d INDEXED BY documents_status WHERE d.tenant_id = " +
                                         p.text(tenantId) + " AND d.status = 'draft' AND d.created_at < " + p.text(weekAgo),
                                     p);
  if (!n) return;
  out.push_back({"old_drafts", Severity::info, n, "/documentos", plural(n, "rascunho", "rascunhos") + " com mais de uma semana",
                 "Emita-os ou apague-os para manter a lista limpa.", {}});
}

}  // namespace

// Runs the rules in the fixed order of the "Atenção" list, each one appending to out. A rule that
// finds nothing adds nothing. The duplicate, low-price and credit-limit rules can each add several
// insights, each low-price and credit-limit one with a count of 1.
std::vector<Insight> computeInsights(store::Db& db, const std::string& tenantId, const std::string& today,
                                     const std::string& weekAgo) {
  std::vector<Insight> out;
  overdueRule(db, tenantId, today, out);
  duplicateRule(db, tenantId, today, out);
  lowPriceRule(db, tenantId, today, out);
  creditLimitRule(db, tenantId, out);
  lowStockRule(db, tenantId, out);
  agtErrorRule(db, tenantId, out);
  oldDraftsRule(db, tenantId, weekAgo, out);
  return out;
}

}  // namespace nimbora::dashboard
