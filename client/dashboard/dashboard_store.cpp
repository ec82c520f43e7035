/*
 * Computes the start page's figures for one company, mostly from the dashboard tables that
 * triggers on documents keep in whole cents, and turns them back into kwanza. computeSummary lays
 * out the zeroed twelve-month and fourteen-day buckets from today's date. It then fills them and
 * the other figures in separate blocks, each with its own Params bound to its one statement. Only
 * the extra-tax VAT, the customers' names and the document lists read the documents table itself,
 * and largestDebtors sums open balances from documents directly.
 */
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
  // The same condition that picks the sale rows of the dashboard tables, so a name found here
  // comes from a document counted in them.
  return "d.tenant_id = " + p.text(tenantId) +
         " AND d.type IN ('FT', 'FR', 'ND', 'TV', 'FG', 'GF', 'AF', 'NC') AND d.status NOT IN ('draft', 'void')"
         " AND NOT (d.type = 'NC' AND d.related_to IS NOT NULL AND EXISTS (SELECT 1 FROM documents r"
         " WHERE r.tenant_id = d.tenant_id AND r.id = d.related_to AND r.type = 'FA'))";
}

// Loads the ids in the order given, so the list keeps the query's newest-first order. An id that
// findDocument no longer returns is skipped, and each document found passes through withOverdue
// with today.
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

namespace {

// The summary tables keep whole cents: 12345 becomes 123.45.
double kwanza(long long cents) { return static_cast<double>(cents) / 100; }

}  // namespace

Summary computeSummary(store::Db& db, const std::string& tenantId, const std::string& today) {
  Summary s;
  s.sales = twelveMonths(today);
  s.daily = fourteenDays(today);
  const std::string month = monthKeyOf(today);
  const std::string previous = addMonths(month, -1);
  // For today 2024-05-20, firstMonth is "2023-06", month "2024-05" and previous "2024-04".
  // monthStart "2024-05-01" and nextMonthStart "2024-06-01" bound this month's issue dates, the
  // second one exclusive.
  const std::string firstMonth = s.sales.front().key;
  const std::string monthStart = month + "-01";
  const std::string nextMonthStart = addMonths(month, 1) + "-01";

  // Every month of the company, a row per type: a few hundred rows in all.
  long long customersCents = 0;
  {
    Params p;
    std::map<std::string, long long> byMonth;
    long long lifetime = 0, ticketCents = 0, vatCents = 0;
    store::eachRow(db,
                   "SELECT month, type, n, net_cents, total_cents, vat_cents, nif_net_cents FROM dashboard_months"
                   " WHERE tenant_id = " + p.text(tenantId),
                   p, [&](const soci::row& row) {
                     const std::string key = store::text(row, "month");
                     const std::string type = store::text(row, "type");
                     const long long n = store::integer(row, "n");
                     const long long net = store::integer(row, "net_cents");
                     // Lifetime and per-month revenue are net amounts, with credit notes negative,
                     // summed across the month's rows of every type.
                     lifetime += net;
                     byMonth[key] += net;
                     // Month keys are "YYYY-MM", so string order is date order and this keeps the
                     // twelve months shown. Their net with a tax number is the whole that each
                     // best customer's share is measured against.
                     if (key >= firstMonth && key <= month) customersCents += store::integer(row, "nif_net_cents");
                     // Everything below counts only the current month.
                     if (key != month) return;
                     vatCents += store::integer(row, "vat_cents");
                     // Invoice counts take FT, FR and TV. The average ticket takes only FR and TV,
                     // the documents paid on issue: their total at the exchange rate over their
                     // count.
                     if (type == "FT" || type == "FR" || type == "TV") s.invoicesThisMonth += n;
                     if (type == "FR" || type == "TV") {
                       s.frThisMonth += n;
                       ticketCents += store::integer(row, "total_cents");
                     }
                   });
    // operator[] gives 0 for a month with no rows, and the bars are rounded to whole kwanza.
    for (auto& m : s.sales) m.total = std::round(kwanza(byMonth[m.key]));
    s.monthRevenue = kwanza(byMonth[month]);
    s.previousMonthRevenue = kwanza(byMonth[previous]);
    s.lifetimeRevenue = kwanza(lifetime);
    // A month with no paid-on-issue sales leaves the ticket at 0.
    s.averageTicket = s.frThisMonth ? kwanza(ticketCents) / static_cast<double>(s.frThisMonth) : 0;
    s.vatDue = kwanza(vatCents);
  }

  // The VAT of the month's documents with extra taxes (their stored tax is more than VAT).
  {
    Params p;
    // vat_cents counted documents with extra taxes as 0, so their VAT is worked out again from the
    // lines by the engine. Rows whose document was taken away again stay in the table with n at 0,
    // hence the n > 0 filter.
    store::eachRow(db,
                   "SELECT d.type AS type, d.exchange_rate AS rate, d.lines AS lines, d.global_discount_pct AS gd,"
                   " d.withholding_rate AS wr FROM dashboard_extra_vat x JOIN documents d ON d.id = x.document_id"
                   " WHERE x.tenant_id = " + p.text(tenantId) + " AND x.month = " + p.text(month) + " AND x.n > 0",
                   p, [&](const soci::row& row) {
                     const auto lines = documents::linesFromJson(store::jsonColumn(store::text(row, "lines"), nlohmann::json::array()));
                     const auto totals = documents::computeTotals(lines, store::number(row, "gd"), store::number(row, "wr"));
                     const double sign = store::text(row, "type") == "NC" ? -1 : 1;
                     // Rounded to cents like the summary tables, with credit notes negative: VAT
                     // of 14.006 at rate 1 is 1400.6 cents, rounded to 1401, so 14.01 is added.
                     s.vatDue += kwanza(std::llround(sign * store::number(row, "rate", 1) * totals.vat * 100));
                   });
  }

  // Paid sales of the last 14 days and the month's payment methods (FR and TV only).
  {
    Params p;
    std::map<std::string, long long> byDay;
    // dashboard_days has one row per tenant and day, so assignment is enough. The range runs from
    // the first of the fourteen days up to today, and a day without sales reads as 0 below.
    store::eachRow(db,
                   "SELECT issue_date, total_cents FROM dashboard_days WHERE tenant_id = " + p.text(tenantId) +
                       " AND issue_date >= " + p.text(s.daily.front().date) + " AND issue_date <= " + p.text(today),
                   p, [&](const soci::row& row) { byDay[store::text(row, "issue_date")] = store::integer(row, "total_cents"); });
    for (auto& d : s.daily) d.total = std::round(kwanza(byDay[d.date]));
  }
  {
    Params p;
    long long sum = 0;
    store::eachRow(db,
                   "SELECT method, total_cents FROM dashboard_methods WHERE tenant_id = " + p.text(tenantId) +
                       " AND month = " + p.text(month) + " AND n > 0 ORDER BY method",
                   p, [&](const soci::row& row) {
                     const long long total = store::integer(row, "total_cents");
                     s.methods.push_back({store::text(row, "method"), kwanza(total), 0});
                     sum += total;
                   });
    // Shares are percentages of the month's paid-on-issue total, computed before sorting. The rows
    // were read in method order, so the stable sort by total keeps methods with equal totals
    // alphabetical.
    for (auto& m : s.methods) m.share = shareOf(m.total, kwanza(sum));
    std::stable_sort(s.methods.begin(), s.methods.end(), [](const auto& a, const auto& b) { return a.total > b.total; });
  }

  // The month's best-selling lines by description (credit notes left out).
  {
    Params p;
    store::eachRow(db,
                   "SELECT name, quantity_micro, amount_cents FROM dashboard_products WHERE tenant_id = " +
                       p.text(tenantId) + " AND month = " + p.text(month) +
                       " AND n > 0 ORDER BY amount_cents DESC, name LIMIT 5",
                   p, [&](const soci::row& row) {
                     // The five largest by line amount after discount, ties by name. Quantities
                     // are kept in millionths, so 1500000 reads as 1.5 units.
                     s.topProducts.push_back({store::text(row, "name"),
                                              static_cast<double>(store::integer(row, "quantity_micro")) / 1e6,
                                              kwanza(store::integer(row, "amount_cents"))});
                   });
  }

  // Receivables: what is still owed on documents paid by receipt, by due date.
  {
    Params p;
    // Late means a due date before today in ISO string order, so an empty due date is never late.
    // dashboard_due is keyed by due date, so these sums read one row per date rather than every
    // open document.
    const std::string sql = "SELECT sum(open_n) AS n, sum(open_cents) AS owed, sum(CASE WHEN due_date <> '' AND due_date < " +
                            p.text(today) + " THEN open_n ELSE 0 END) AS late_n, sum(CASE WHEN due_date <> '' AND due_date < " +
                            p.text(today) + " THEN open_cents ELSE 0 END) AS late FROM dashboard_due WHERE tenant_id = " +
                            p.text(tenantId);
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      s.receivableCount = store::integer(row, "n");
      s.receivable = kwanza(store::integer(row, "owed"));
      s.overdueCount = store::integer(row, "late_n");
      s.overdue = kwanza(store::integer(row, "late"));
    });
  }

  // The twelve months' best customers (those with a tax number).
  {
    Params p;
    std::vector<CustomerTotal> all;
    // Each document counts in the twelve rows whose last_month is its own month or one of the next
    // eleven. last_month = month therefore gives exactly the twelve months shown, already ordered
    // by the rank index.
    store::eachRow(db,
                   "SELECT customer_id, net_cents FROM dashboard_customer_years WHERE tenant_id = " + p.text(tenantId) +
                       " AND last_month = " + p.text(month) + " AND n > 0 ORDER BY net_cents DESC, customer_id LIMIT 5",
                   p, [&](const soci::row& row) {
                     all.push_back({store::text(row, "customer_id"), "", kwanza(store::integer(row, "net_cents")), 0});
                   });
    // The name from the customer's own documents (the planner would rather walk the year by date).
    const std::string twelveStart = firstMonth + "-01";
    for (auto& c : all) {
      // The share is taken of the twelve months' net sales with a tax number, summed from
      // dashboard_months above.
      c.share = shareOf(c.total, kwanza(customersCents));
      // INDEXED BY makes SQLite fail the statement, rather than pick another plan, if
      // documents_customer cannot be used. The name is the one on the customer's oldest sale
      // within the twelve months.
      Params q;
      store::eachRow(db,
                     "SELECT d.customer_name AS name FROM documents d INDEXED BY documents_customer WHERE " +
                         salesWhere(q, tenantId) +
                         " AND d.customer_id = " + q.text(c.id) + " AND d.issue_date >= " + q.text(twelveStart) +
                         " ORDER BY d.issue_date, d.created_at LIMIT 1",
                     q, [&](const soci::row& row) { c.name = store::text(row, "name"); });
    }
    s.topCustomers = std::move(all);
  }

  // Lists of documents, newest created first.
  {
    Params p;
    // Newest created first from the creation index, stopping at the fifth: the planner would
    // rather read the month by date and sort it.
    const std::string sql = "SELECT d.id AS id FROM documents d INDEXED BY documents_created WHERE d.tenant_id = " +
                            p.text(tenantId) + " AND d.type IN ('RC', 'AR', 'RG', 'FR', 'TV') AND d.status NOT IN ('draft', 'void')"
                            " AND d.issue_date >= " + p.text(monthStart) + " AND d.issue_date < " +
                            p.text(nextMonthStart) + " ORDER BY d.created_at DESC, d.id DESC LIMIT 5";
    s.recentTransactions = documentsByIds(db, tenantId, idsOf(db, sql, p), today);
  }
  {
    Params p;
    // Any type and any status except draft, so voided documents appear here too.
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
    // LIMIT 1 inside stops at the first match, so the count is 0 or 1. Any non-draft invoice of
    // any kind counts, voided ones included; credit notes are not in the list.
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
  // Reads documents directly, so amounts are unrounded kwanza at each document's rate. A customer
  // is listed when a receivable document that is neither draft nor void has more than half a cent
  // open. min picks one name among that customer's documents. The list runs from largest owed
  // down, ties by id, and stops at limit.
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
