// The "Atenção" findings, in their fixed order: overdue invoices, possible duplicates, unusually
// low prices, customers past their credit limit, products at their minimum stock, documents AGT
// rejected and old drafts.
#include <map>

#include "client/core/format.hpp"
#include "client/dashboard/dashboard_store.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::dashboard {

using Params = store::SqlParams;

namespace {

constexpr const char* kLive = " AND d.status NOT IN ('draft', 'void')";

void overdueRule(store::Db& db, const std::string& tenantId, const std::string& today, std::vector<Insight>& out) {
  Params p;
  const std::string sql =
      "SELECT d.full_number AS full_number, d.exchange_rate * (d.total - d.paid) AS owed FROM documents d"
      " WHERE d.tenant_id = " + p.text(tenantId) + " AND d.type IN ('FT', 'ND', 'FA', 'AC', 'FG', 'GF')"
      " AND (d.status = 'overdue' OR (d.status IN ('pending', 'partial') AND d.due_date <> '' AND d.due_date < " +
      p.text(today) + ")) ORDER BY d.due_date, d.created_at";
  Insight in{"overdue", Severity::warning, 0, "/documentos", "", "", {}};
  double owed = 0;
  store::eachRow(db, sql, p, [&](const soci::row& row) {
    ++in.count;
    owed += store::number(row, "owed");
    if (in.refs.size() < 5) in.refs.push_back(store::text(row, "full_number"));
  });
  if (!in.count) return;
  in.title = plural(in.count, "fatura vencida", "faturas vencidas") + " por receber";
  in.detail = "Total em atraso: " + core::formatMoney(owed) + ". Envie um lembrete ao cliente ou registe o recibo.";
  out.push_back(std::move(in));
}

void duplicateRule(store::Db& db, const std::string& tenantId, const std::string& today, std::vector<Insight>& out) {
  Params p;
  const std::string where = "d.tenant_id = " + p.text(tenantId) + " AND d.type IN ('FT', 'FR', 'TV', 'FG', 'GF')" +
                            kLive + " AND d.issue_date >= " + p.text(addDays(today, -30)) +
                            " AND d.total > 0 AND d.customer_nif IS NOT NULL AND d.customer_nif <> ''"
                            " AND d.customer_nif <> " + p.text(std::string(consumerNif));
  struct Group {
    std::string customer, day, currency;
    double total;
  };
  std::vector<Group> groups;
  store::eachRow(db,
                 "SELECT d.customer_id AS customer, d.total AS total, d.issue_date AS day, min(d.currency) AS currency"
                 " FROM documents d WHERE " + where +
                     " GROUP BY d.customer_id, d.total, d.issue_date HAVING count(*) > 1"
                     " ORDER BY d.issue_date DESC, d.customer_id, d.total LIMIT 3",
                 p, [&](const soci::row& row) {
                   groups.push_back({store::text(row, "customer"), store::text(row, "day"), store::text(row, "currency"),
                                     store::number(row, "total")});
                 });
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
void lowPriceRule(store::Db& db, const std::string& tenantId, const std::string& today, std::vector<Insight>& out) {
  Params p;
  const std::string recent = addDays(today, -30);
  const std::string sql =
      "SELECT d.full_number AS full_number, d.issue_date AS day, json_extract(l.value, '$.itemId') AS item,"
      " d.exchange_rate * json_extract(l.value, '$.unitPrice') AS price, json_extract(l.value, '$.description') AS descr"
      " FROM documents d, json_each(d.lines) l WHERE d.tenant_id = " + p.text(tenantId) +
      " AND d.type IN ('FT', 'FR', 'TV', 'FG', 'GF')" + kLive + " AND d.issue_date >= " + p.text(addDays(today, -180)) +
      " AND coalesce(json_extract(l.value, '$.itemId'), '') <> '' AND json_extract(l.value, '$.unitPrice') > 0"
      " ORDER BY d.issue_date DESC, d.created_at DESC, l.key";
  struct Line {
    std::string number, item, description;
    double price;
  };
  std::map<std::string, std::vector<double>> prices;
  std::vector<Line> candidates;
  store::eachRow(db, sql, p, [&](const soci::row& row) {
    const std::string item = store::text(row, "item");
    const double price = store::number(row, "price");
    prices[item].push_back(price);
    if (store::text(row, "day") >= recent)
      candidates.push_back({store::text(row, "full_number"), item, store::text(row, "descr"), price});
  });
  int found = 0;
  for (const auto& c : candidates) {
    if (found == 3) break;
    const auto& all = prices[c.item];
    if (all.size() < 3) continue;
    const double usual = median(all);
    if (c.price >= usual / 2) continue;
    ++found;
    out.push_back({"low_price", Severity::info, 1, "/documentos", "Preço invulgarmente baixo: " + c.description,
                   c.number + " vendeu a " + core::formatMoney(c.price) + " (o habitual é " + core::formatMoney(usual) +
                       "). Confirme se foi intencional.",
                   {c.number}});
  }
}

void creditLimitRule(store::Db& db, const std::string& tenantId, std::vector<Insight>& out) {
  Params p;
  const std::string sql =
      "SELECT c.name AS name, c.credit_limit AS credit_limit, (SELECT sum(d.exchange_rate * (d.total - d.paid))"
      " FROM documents d WHERE d.tenant_id = c.tenant_id AND d.customer_id = c.id"
      " AND d.status IN ('pending', 'partial', 'overdue')) AS owed FROM customers c WHERE c.tenant_id = " +
      p.text(tenantId) + " AND c.credit_limit > 0 ORDER BY c.sort_name, c.id";
  store::eachRow(db, sql, p, [&](const soci::row& row) {
    const double owed = store::number(row, "owed");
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
  Insight in{"low_stock", Severity::warning, 0, "/inventario", "", "Reponha antes de esgotar.", {}};
  store::eachRow(db,
                 "SELECT name FROM items WHERE tenant_id = " + p.text(tenantId) +
                     " AND kind = 'product' AND min_stock > 0 AND coalesce(stock, 0) <= min_stock ORDER BY seq",
                 p, [&](const soci::row& row) {
                   ++in.count;
                   if (in.refs.size() < 5) in.refs.push_back(store::text(row, "name"));
                 });
  if (!in.count) return;
  in.title = plural(in.count, "produto", "produtos") + " com stock no mínimo";
  out.push_back(std::move(in));
}

void agtErrorRule(store::Db& db, const std::string& tenantId, std::vector<Insight>& out) {
  Params p;
  Insight in{"agt_error", Severity::danger, 0, "/agt", "", "Veja o motivo em Fiscal → AGT e corrija.", {}};
  store::eachRow(db,
                 "SELECT d.full_number AS full_number FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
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
  const long long n = store::countOf(db,
                                     "SELECT count(*) FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
                                         " AND d.status = 'draft' AND d.created_at < " + p.text(weekAgo),
                                     p);
  if (!n) return;
  out.push_back({"old_drafts", Severity::info, n, "/documentos", plural(n, "rascunho", "rascunhos") + " com mais de uma semana",
                 "Emita-os ou apague-os para manter a lista limpa.", {}});
}

}  // namespace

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
