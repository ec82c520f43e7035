// The point of sale's tables and the session summary read from the documents. Portable SQL with
// bound parameters: the same statements run on the backend's PostgreSQL.
#include <cstdint>

#include "client/documents/engine.hpp"
#include "client/pos/cash.hpp"

namespace nimbora::pos {

const store::MigrationSet& posSchema() {
  static const store::MigrationSet set{
      "pos",
      {
          store::sqlStep(
              1, "sessões de caixa e vendas do ponto de venda",
              {
                  "CREATE TABLE cash_sessions ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " id TEXT NOT NULL,"
                  " opened_at TEXT NOT NULL,"
                  " opening_float DOUBLE PRECISION NOT NULL CHECK (opening_float >= 0),"
                  " opened_by TEXT,"
                  " opened_by_name TEXT NOT NULL,"
                  " closed_at TEXT,"
                  " counted_cash DOUBLE PRECISION CHECK (counted_cash >= 0),"
                  " expected_cash DOUBLE PRECISION,"
                  " PRIMARY KEY (tenant_id, id),"
                  // Closing writes the three together; an open session has none of them.
                  " CHECK ((closed_at IS NULL AND counted_cash IS NULL AND expected_cash IS NULL) OR"
                  " (closed_at IS NOT NULL AND counted_cash IS NOT NULL AND expected_cash IS NOT NULL)))",
                  // At most one open till per company, whatever process or request opens it.
                  "CREATE UNIQUE INDEX cash_sessions_open ON cash_sessions (tenant_id) WHERE closed_at IS NULL",
                  "CREATE INDEX cash_sessions_opened ON cash_sessions (tenant_id, opened_at)",
                  // The sale key the page sends with "Concluir venda", stored with the document in
                  // the issuing transaction: the same key never issues a second document.
                  "CREATE TABLE pos_sales ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " sale_key TEXT NOT NULL,"
                  " document_id TEXT NOT NULL REFERENCES documents (id),"
                  " created_at TEXT NOT NULL,"
                  " PRIMARY KEY (tenant_id, sale_key))",
                  // A session's sales by creation time, read from the index alone: without it the
                  // summary of every sale would walk all of a company's FR documents.
                  "CREATE INDEX documents_pos_sales ON documents (tenant_id, created_at, status, payment_method, total)"
                  " WHERE type = 'FR' OR type = 'TV'",
              }),
      }};
  return set;
}

namespace {

CashSession sessionFromRow(const soci::row& row) {
  CashSession s;
  s.id = store::text(row, "id");
  s.openedAt = store::text(row, "opened_at");
  s.openingFloat = store::number(row, "opening_float");
  s.openedBy = store::text(row, "opened_by_name");
  s.closedAt = store::optionalText(row, "closed_at");
  if (row.get_indicator("counted_cash") != soci::i_null) s.countedCash = store::number(row, "counted_cash");
  if (row.get_indicator("expected_cash") != soci::i_null) s.expectedCash = store::number(row, "expected_cash");
  return s;
}

}  // namespace

std::optional<CashSession> openSession(store::Db& db, const std::string& tenantId) {
  soci::rowset<soci::row> rows =
      (db.prepare << "SELECT id, opened_at, opening_float, opened_by_name, closed_at, counted_cash, expected_cash"
                     " FROM cash_sessions WHERE tenant_id = :t AND closed_at IS NULL",
       soci::use(tenantId, "t"));
  for (const auto& row : rows) return sessionFromRow(row);
  return std::nullopt;
}

SessionSummary summarizeSales(const std::vector<SaleFigure>& sales, double openingFloat) {
  SessionSummary out;
  for (const auto& sale : sales) {
    const std::string method = sale.method && !sale.method->empty() ? *sale.method : "Outro";
    MethodTotal* group = nullptr;
    for (auto& g : out.byMethod)
      if (g.method == method) group = &g;
    if (!group) group = &out.byMethod.emplace_back(MethodTotal{method, 0, 0});
    group->total += sale.total;
    group->count += 1;
    out.total += sale.total;
    out.count += 1;
  }
  // Sums of cents drift by a few ulps; what is shown and compared at closing is in cents.
  for (auto& g : out.byMethod) {
    g.total = documents::roundMoney(g.total);
    if (g.method == kCashMethod) out.cash = g.total;
  }
  out.total = documents::roundMoney(out.total);
  out.expectedCash = documents::roundMoney(openingFloat + out.cash);
  return out;
}

SessionSummary summarize(store::Db& db, const std::string& tenantId, const CashSession& session) {
  // The type test is written as the partial index's condition so that the index serves it.
  std::string sql =
      "SELECT payment_method, total FROM documents WHERE tenant_id = :t AND (type = 'FR' OR type = 'TV')"
      " AND created_at >= :from";
  const std::string to = session.closedAt.value_or("");
  if (session.closedAt) sql += " AND created_at <= :to";
  sql += " AND status <> 'draft' AND status <> 'void' ORDER BY created_at";
  std::vector<SaleFigure> sales;
  soci::row row;
  soci::statement st = session.closedAt
                           ? (db.prepare << sql, soci::use(tenantId, "t"), soci::use(session.openedAt, "from"),
                              soci::use(to, "to"), soci::into(row))
                           : (db.prepare << sql, soci::use(tenantId, "t"), soci::use(session.openedAt, "from"),
                              soci::into(row));
  st.execute();
  while (st.fetch()) sales.push_back({store::optionalText(row, "payment_method"), store::number(row, "total")});
  return summarizeSales(sales, session.openingFloat);
}

}  // namespace nimbora::pos
