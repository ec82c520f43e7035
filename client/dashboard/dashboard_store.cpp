#include "client/dashboard/dashboard_store.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "client/core/format.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::dashboard {

using store::SqlParams;
using Params = store::SqlParams;

namespace {

// Sales documents: invoices of every kind and credit notes, neither draft nor void, but not the
// credit notes that correct an advance invoice (the advance never counted as a sale).
std::string salesWhere(Params& p, const std::string& tenantId) {
  return "d.tenant_id = " + p.text(tenantId) +
         " AND d.type IN ('FT', 'FR', 'ND', 'TV', 'FG', 'GF', 'AF', 'NC') AND d.status NOT IN ('draft', 'void')"
         " AND NOT (d.type = 'NC' AND d.related_to IS NOT NULL AND EXISTS (SELECT 1 FROM documents r"
         " WHERE r.tenant_id = d.tenant_id AND r.id = d.related_to AND r.type = 'FA'))";
}

// Kwanza, signed: credit notes count against the sales.
constexpr const char* kSignedRate = "(CASE WHEN d.type = 'NC' THEN -1 ELSE 1 END) * d.exchange_rate";

std::vector<documents::Document> documentsByIds(store::Db& db, const std::string& tenantId,
                                                const std::vector<std::string>& ids, const std::string& today) {
  std::vector<documents::Document> out;
  for (const auto& id : ids) {
    if (auto d = documents::findDocument(db, tenantId, id)) out.push_back(documents::withOverdue(std::move(*d), today));
  }
  return out;
}

std::vector<std::string> idsOf(store::Db& db, const std::string& sql, Params& p) {
  std::vector<std::string> ids;
  store::eachRow(db, sql, p, [&](const soci::row& row) { ids.push_back(store::text(row, "id")); });
  return ids;
}

}  // namespace

const store::MigrationSet& dashboardSchema() {
  static const store::MigrationSet set{
      "dashboard",
      {
          // The latest documents and transactions are read newest created first; without this
          // index that order means sorting the company's every document.
          store::sqlStep(1, "índice dos documentos por criação",
                         {"CREATE INDEX IF NOT EXISTS documents_created ON documents (tenant_id, created_at, status, type)"}),
      }};
  return set;
}

Summary computeSummary(store::Db& db, const std::string& tenantId, const std::string& today) {
  Summary s;
  s.sales = twelveMonths(today);
  s.daily = fourteenDays(today);
  const std::string month = monthKeyOf(today);
  const std::string previous = addMonths(month, -1);
  const std::string monthStart = month + "-01";
  const std::string twelveStart = s.sales.front().key + "-01";
  const std::string nextMonthStart = addMonths(month, 1) + "-01";

  // Per type and month of the last twelve: revenue, counts and the paid-on-issue totals.
  {
    Params p;
    const std::string sql =
        std::string("SELECT d.type AS type, substr(d.issue_date, 1, 7) AS month, count(*) AS n, sum(") + kSignedRate +
        " * d.net) AS net, sum(d.exchange_rate * d.total) AS total FROM documents d WHERE " + salesWhere(p, tenantId) +
        " AND d.issue_date >= " + p.text(twelveStart) + " AND d.issue_date < " + p.text(nextMonthStart) +
        " GROUP BY d.type, substr(d.issue_date, 1, 7)";
    std::map<std::string, double> byMonth;
    double ticketSum = 0;
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      const std::string type = store::text(row, "type");
      const std::string key = store::text(row, "month");
      const double net = store::number(row, "net");
      const long long n = store::integer(row, "n");
      byMonth[key] += net;
      if (key == month) {
        s.monthRevenue += net;
        if (type == "FT" || type == "FR" || type == "TV") s.invoicesThisMonth += n;
        if (type == "FR" || type == "TV") {
          s.frThisMonth += n;
          ticketSum += store::number(row, "total");
        }
      } else if (key == previous) {
        s.previousMonthRevenue += net;
      }
    });
    for (auto& m : s.sales) m.total = std::round(byMonth[m.key]);
    s.averageTicket = s.frThisMonth ? ticketSum / static_cast<double>(s.frThisMonth) : 0;
  }
  {
    Params p;
    const std::string sql = std::string("SELECT sum(") + kSignedRate + " * d.net) AS net FROM documents d WHERE " +
                            salesWhere(p, tenantId);
    store::eachRow(db, sql, p, [&](const soci::row& row) { s.lifetimeRevenue = store::number(row, "net"); });
  }

  // VAT of the month. The stored tax is VAT plus any extra tax, so documents whose lines carry
  // extra taxes get their VAT from the engine; the others' tax is their VAT.
  {
    Params p;
    const std::string base = "FROM documents d WHERE " + salesWhere(p, tenantId) + " AND d.issue_date >= " +
                             p.text(monthStart) + " AND d.issue_date < " + p.text(nextMonthStart);
    Params q = p;
    store::eachRow(db, std::string("SELECT sum(") + kSignedRate + " * d.tax) AS vat " + base +
                           " AND d.lines NOT LIKE '%\"extraTaxes\"%'",
                   p, [&](const soci::row& row) { s.vatDue += store::number(row, "vat"); });
    store::eachRow(db,
                   "SELECT d.type AS type, d.exchange_rate AS rate, d.lines AS lines, d.global_discount_pct AS gd,"
                   " d.withholding_rate AS wr " +
                       base + " AND d.lines LIKE '%\"extraTaxes\"%'",
                   q, [&](const soci::row& row) {
                     const auto lines = documents::linesFromJson(store::jsonColumn(store::text(row, "lines"), nlohmann::json::array()));
                     const auto totals = documents::computeTotals(lines, store::number(row, "gd"), store::number(row, "wr"));
                     const double sign = store::text(row, "type") == "NC" ? -1 : 1;
                     s.vatDue += sign * store::number(row, "rate", 1) * totals.vat;
                   });
  }

  // Paid sales of the last 14 days and the month's payment methods (FR and TV only).
  {
    Params p;
    const std::string sql = "SELECT d.issue_date AS day, sum(d.exchange_rate * d.total) AS total FROM documents d WHERE " +
                            salesWhere(p, tenantId) + " AND d.type IN ('FR', 'TV') AND d.issue_date >= " +
                            p.text(s.daily.front().date) + " AND d.issue_date <= " + p.text(today) +
                            " GROUP BY d.issue_date";
    std::map<std::string, double> byDay;
    store::eachRow(db, sql, p, [&](const soci::row& row) { byDay[store::text(row, "day")] = store::number(row, "total"); });
    for (auto& d : s.daily) d.total = std::round(byDay[d.date]);
  }
  {
    Params p;
    const std::string sql =
        "SELECT coalesce(d.payment_method, 'Outro') AS method, sum(d.exchange_rate * d.total) AS total FROM documents d"
        " WHERE " + salesWhere(p, tenantId) + " AND d.type IN ('FR', 'TV') AND d.issue_date >= " + p.text(monthStart) +
        " AND d.issue_date < " + p.text(nextMonthStart) + " GROUP BY coalesce(d.payment_method, 'Outro')";
    double sum = 0;
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      std::string method = store::text(row, "method");
      if (method.empty()) method = "Outro";
      const double total = store::number(row, "total");
      auto it = std::find_if(s.methods.begin(), s.methods.end(), [&](const auto& m) { return m.method == method; });
      if (it == s.methods.end()) s.methods.push_back({method, total, 0});
      else it->total += total;
      sum += total;
    });
    for (auto& m : s.methods) m.share = shareOf(m.total, sum);
    std::stable_sort(s.methods.begin(), s.methods.end(), [](const auto& a, const auto& b) { return a.total > b.total; });
  }

  // The month's best-selling lines by description (credit notes left out). The lines are JSON
  // text: SQLite's json_each reads them in place (the hosted database: jsonb_array_elements).
  {
    Params p;
    const std::string sql =
        "SELECT json_extract(l.value, '$.description') AS name, sum(json_extract(l.value, '$.quantity')) AS qty,"
        " sum(d.exchange_rate * json_extract(l.value, '$.quantity') * json_extract(l.value, '$.unitPrice')"
        " * (1 - coalesce(json_extract(l.value, '$.discountPct'), 0) / 100.0)) AS total"
        " FROM documents d, json_each(d.lines) l WHERE " + salesWhere(p, tenantId) + " AND d.type <> 'NC'"
        " AND d.issue_date >= " + p.text(monthStart) + " AND d.issue_date < " + p.text(nextMonthStart) +
        " GROUP BY json_extract(l.value, '$.description') ORDER BY total DESC, name LIMIT 5";
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      s.topProducts.push_back({store::text(row, "name"), store::number(row, "qty"), store::number(row, "total")});
    });
  }

  // Receivables: what is still owed on documents paid by receipt.
  {
    Params p;
    const std::string open = "FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
                             " AND d.type IN ('FT', 'ND', 'FA', 'AC', 'FG', 'GF') AND d.status NOT IN ('draft', 'void')"
                             " AND d.total - d.paid > 0.005";
    const std::string sql = "SELECT count(*) AS n, sum(d.exchange_rate * (d.total - d.paid)) AS owed,"
                            " sum(CASE WHEN d.due_date <> '' AND d.due_date < " + p.text(today) +
                            " THEN 1 ELSE 0 END) AS late_n, sum(CASE WHEN d.due_date <> '' AND d.due_date < " +
                            p.text(today) + " THEN d.exchange_rate * (d.total - d.paid) ELSE 0 END) AS late " + open;
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      s.receivableCount = store::integer(row, "n");
      s.receivable = store::number(row, "owed");
      s.overdueCount = store::integer(row, "late_n");
      s.overdue = store::number(row, "late");
    });
  }

  // The twelve months' best customers (those with a tax number).
  {
    Params p;
    const std::string sql = std::string("SELECT d.customer_id AS id, sum(") + kSignedRate +
                            " * d.net) AS total FROM documents d WHERE " + salesWhere(p, tenantId) +
                            " AND d.customer_nif IS NOT NULL AND d.customer_nif <> '' AND d.issue_date >= " +
                            p.text(twelveStart) + " AND d.issue_date < " + p.text(nextMonthStart) +
                            " GROUP BY d.customer_id";
    std::vector<CustomerTotal> all;
    double sum = 0;
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      all.push_back({store::text(row, "id"), "", store::number(row, "total"), 0});
      sum += all.back().total;
    });
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.total != b.total ? a.total > b.total : a.id < b.id;
    });
    if (all.size() > 5) all.resize(5);
    for (auto& c : all) {
      c.share = shareOf(c.total, sum);
      Params q;
      store::eachRow(db,
                     "SELECT d.customer_name AS name FROM documents d WHERE " + salesWhere(q, tenantId) +
                         " AND d.customer_id = " + q.text(c.id) + " AND d.issue_date >= " + q.text(twelveStart) +
                         " ORDER BY d.issue_date, d.created_at LIMIT 1",
                     q, [&](const soci::row& row) { c.name = store::text(row, "name"); });
    }
    s.topCustomers = std::move(all);
  }

  // Lists of documents, newest created first.
  {
    Params p;
    const std::string sql = "SELECT d.id AS id FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
                            " AND d.type IN ('RC', 'AR', 'RG', 'FR', 'TV') AND d.status NOT IN ('draft', 'void')"
                            " AND d.issue_date >= " + p.text(monthStart) + " AND d.issue_date < " +
                            p.text(nextMonthStart) + " ORDER BY d.created_at DESC, d.id DESC LIMIT 5";
    s.recentTransactions = documentsByIds(db, tenantId, idsOf(db, sql, p), today);
  }
  {
    Params p;
    const std::string sql = "SELECT d.id AS id FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
                            " AND d.status <> 'draft' ORDER BY d.created_at DESC, d.id DESC LIMIT 8";
    s.latest = documentsByIds(db, tenantId, idsOf(db, sql, p), today);
  }
  {
    Params p;
    s.itemsCount = store::countOf(db, "SELECT count(*) FROM items WHERE tenant_id = " + p.text(tenantId), p);
  }
  {
    Params p;
    s.hasIssuedInvoice =
        store::countOf(db,
                       "SELECT count(*) FROM (SELECT 1 FROM documents d WHERE d.tenant_id = " + p.text(tenantId) +
                           " AND d.type IN ('FT', 'FR', 'ND', 'TV', 'FG', 'GF', 'AF') AND d.status <> 'draft' LIMIT 1) x",
                       p) > 0;
  }
  return s;
}

std::vector<Debtor> largestDebtors(store::Db& db, const std::string& tenantId, const std::string& today,
                                   std::size_t limit) {
  Params p;
  const std::string late = p.text(today);
  const std::string sql =
      "SELECT d.customer_id AS id, min(d.customer_name) AS name, sum(d.exchange_rate * (d.total - d.paid)) AS owed,"
      " sum(CASE WHEN d.due_date <> '' AND d.due_date < " + late +
      " THEN d.exchange_rate * (d.total - d.paid) ELSE 0 END) AS late FROM documents d WHERE d.tenant_id = " +
      p.text(tenantId) +
      " AND d.type IN ('FT', 'ND', 'FA', 'AC', 'FG', 'GF') AND d.status NOT IN ('draft', 'void')"
      " AND d.total - d.paid > 0.005 GROUP BY d.customer_id ORDER BY owed DESC, id LIMIT " + p.integer(static_cast<long long>(limit));
  std::vector<Debtor> out;
  store::eachRow(db, sql, p, [&](const soci::row& row) {
    out.push_back({store::text(row, "id"), core::consumerName(store::text(row, "name")), store::number(row, "owed"),
                   store::number(row, "late")});
  });
  return out;
}

}  // namespace nimbora::dashboard
