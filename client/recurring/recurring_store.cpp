/*
 * Reads and writes recurrences in the `recurring_invoices` table and records each period that ran
 * in `recurring_runs`, one tenant per call except for `dueOwners`, which looks across tenants.
 * Every read goes through `select`, which puts the shared column list before a WHERE clause
 * supplied by the caller and turns each row into a `Recurrence` with `fromRow`. Each write starts
 * a fresh `Params`, which returns placeholder text as it collects the values to bind, and hands
 * the SQL and those values to `store::exec`. `recurringSchema` creates both tables and their
 * indexes, and their CHECK constraints back up the ranges that the rules code enforces.
 */
#include "client/recurring/recurring_store.hpp"

#include <nlohmann/json.hpp>

#include "client/store/sql_params.hpp"

namespace nimbora::recurring {

namespace {

using Params = store::SqlParams;

// Every read uses this column list. `fromRow` reads columns by name, so a column added here also
// needs a line there. `tenant_id` is left out because a `Recurrence` does not carry it.
constexpr const char* kColumns =
    "id, customer_id, customer_name, doc_type, series, lines, global_discount_pct, withholding_rate,"
    " vat_withholding_pct, withholding_type, currency, notes, payment_method, name, every_months, next_date,"
    " end_date, day_of_month, due_days, auto_issue, send_email, email_to, active, generated, last_run_at,"
    " last_document_id, last_error, created_at, created_by";

Recurrence fromRow(const soci::row& row) {
  Recurrence r;
  r.id = store::text(row, "id");
  r.customerId = store::text(row, "customer_id");
  r.customerName = store::text(row, "customer_name");
  // A doc type code that is not recognised falls back to FT, which is also the only other value
  // besides FR that the table's CHECK allows.
  r.docType = documents::documentTypeFromCode(store::text(row, "doc_type")).value_or(documents::DocumentType::FT);
  r.series = store::optionalText(row, "series");
  // The template's lines are stored as JSON text and are parsed back into document lines here.
  r.lines = documents::linesFromJson(store::jsonColumn(store::text(row, "lines"), nlohmann::json::array()));
  r.globalDiscountPct = store::number(row, "global_discount_pct");
  r.withholdingRate = store::number(row, "withholding_rate");
  r.vatWithholdingPct = store::number(row, "vat_withholding_pct");
  r.withholdingType = store::text(row, "withholding_type", "II");
  r.currency = store::text(row, "currency", "AOA");
  r.notes = store::optionalText(row, "notes");
  r.paymentMethod = store::optionalText(row, "payment_method");
  // The schedule and its options go into `settings`. The run counters and the last-run fields stay
  // on the recurrence itself.
  auto& s = r.settings;
  s.name = store::text(row, "name");
  s.everyMonths = static_cast<int>(store::integer(row, "every_months", 1));
  s.nextDate = store::text(row, "next_date");
  s.endDate = store::optionalText(row, "end_date");
  s.dueDays = static_cast<int>(store::integer(row, "due_days"));
  s.autoIssue = store::flag(row, "auto_issue", true);
  s.sendEmail = store::flag(row, "send_email");
  s.emailTo = store::optionalText(row, "email_to");
  s.active = store::flag(row, "active", true);
  r.dayOfMonth = static_cast<int>(store::integer(row, "day_of_month", 1));
  r.generated = static_cast<int>(store::integer(row, "generated"));
  r.lastRunAt = store::optionalText(row, "last_run_at");
  r.lastDocumentId = store::optionalText(row, "last_document_id");
  r.lastError = store::optionalText(row, "last_error");
  r.createdAt = store::text(row, "created_at");
  r.createdBy = store::text(row, "created_by");
  return r;
}

// `where` is raw SQL that must take its values as placeholders from this same `p`, because the
// values bound there travel with the statement.
std::vector<Recurrence> select(store::Db& db, const std::string& where, Params& p) {
  std::vector<Recurrence> out;
  store::eachRow(db, std::string("SELECT ") + kColumns + " FROM recurring_invoices WHERE " + where, p,
                 [&](const soci::row& row) { out.push_back(fromRow(row)); });
  return out;
}

}  // namespace

const store::MigrationSet& recurringSchema() {
  // Built once, as a function-local static. Dates are stored as ISO text, so `next_date <= today`
  // compares them in date order. The (active, next_date) index fits the due lookup in `dueOwners`,
  // and (tenant_id, created_at) fits the list order. The primary key of `recurring_runs` allows
  // one row per recurrence and period, and the CASCADE clauses tie runs to their recurrence and
  // tenant.
  static const store::MigrationSet set{
      "recurring",
      {
          store::sqlStep(
              1, "faturas recorrentes e as suas emissões",
              {
                  "CREATE TABLE recurring_invoices ("
                  " id TEXT PRIMARY KEY,"
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " customer_id TEXT NOT NULL,"
                  " customer_name TEXT NOT NULL DEFAULT '',"
                  " doc_type TEXT NOT NULL CHECK (doc_type = 'FT' OR doc_type = 'FR'),"
                  " series TEXT,"
                  " global_discount_pct DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " withholding_rate DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " vat_withholding_pct DOUBLE PRECISION NOT NULL DEFAULT 0,"
                  " withholding_type TEXT NOT NULL DEFAULT 'II',"
                  " currency TEXT NOT NULL DEFAULT 'AOA',"
                  " notes TEXT,"
                  " payment_method TEXT,"
                  " name TEXT NOT NULL,"
                  " every_months INTEGER NOT NULL CHECK (every_months IN (1, 2, 3, 6, 12)),"
                  " next_date TEXT NOT NULL,"
                  " end_date TEXT,"
                  " day_of_month INTEGER NOT NULL DEFAULT 1 CHECK (day_of_month BETWEEN 1 AND 31),"
                  " due_days INTEGER NOT NULL DEFAULT 0 CHECK (due_days BETWEEN 0 AND 365),"
                  " auto_issue INTEGER NOT NULL DEFAULT 1 CHECK (auto_issue IN (0, 1)),"
                  " send_email INTEGER NOT NULL DEFAULT 0 CHECK (send_email IN (0, 1)),"
                  " email_to TEXT,"
                  " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
                  " generated INTEGER NOT NULL DEFAULT 0,"
                  " last_run_at TEXT,"
                  " last_document_id TEXT,"
                  " last_error TEXT,"
                  " created_at TEXT NOT NULL,"
                  " created_by TEXT NOT NULL DEFAULT '',"
                  // Kept last: list scans never read the template's lines.
                  " lines TEXT NOT NULL DEFAULT '[]')",
                  "CREATE INDEX recurring_invoices_tenant ON recurring_invoices (tenant_id, created_at)",
                  "CREATE INDEX recurring_invoices_due ON recurring_invoices (active, next_date)",
                  // One row per period run: the key a second run of the same period runs into.
                  "CREATE TABLE recurring_runs ("
                  " recurrence_id TEXT NOT NULL REFERENCES recurring_invoices (id) ON DELETE CASCADE,"
                  " period TEXT NOT NULL,"
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " document_id TEXT NOT NULL,"
                  " ran_at TEXT NOT NULL,"
                  " PRIMARY KEY (recurrence_id, period))",
              }),
      }};
  return set;
}

std::optional<Recurrence> findRecurrence(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  // The tenant filter means an id that belongs to another tenant finds nothing and returns
  // nullopt.
  auto rows = select(db, "tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id), p);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<Recurrence> listRecurrences(store::Db& db, const std::string& tenantId) {
  Params p;
  // `id DESC` breaks ties between rows with the same `created_at`, so the order stays the same
  // from one call to the next.
  return select(db, "tenant_id = " + p.text(tenantId) + " ORDER BY created_at DESC, id DESC", p);
}

void insertRecurrence(store::Db& db, const std::string& tenantId, const Recurrence& r) {
  Params p;
  const auto& s = r.settings;
  // The values must follow the column order of the INSERT below. The lines go in as one JSON text,
  // the doc type as its code, and the flags as the integers 0 or 1 that the CHECKs require.
  const std::string values =
      p.text(r.id) + ", " + p.text(tenantId) + ", " + p.text(r.customerId) + ", " + p.text(r.customerName) + ", " +
      p.text(std::string(documents::codeOf(r.docType))) + ", " + p.optText(r.series) + ", " +
      p.text(documents::linesToJson(r.lines).dump()) + ", " + p.real(r.globalDiscountPct) + ", " +
      p.real(r.withholdingRate) + ", " + p.real(r.vatWithholdingPct) + ", " + p.text(r.withholdingType) + ", " +
      p.text(r.currency) + ", " + p.optText(r.notes) + ", " + p.optText(r.paymentMethod) + ", " + p.text(s.name) +
      ", " + p.integer(s.everyMonths) + ", " + p.text(s.nextDate) + ", " + p.optText(s.endDate) + ", " +
      p.integer(r.dayOfMonth) + ", " + p.integer(s.dueDays) + ", " + p.integer(s.autoIssue) + ", " +
      p.integer(s.sendEmail) + ", " + p.optText(s.emailTo) + ", " + p.integer(s.active) + ", " +
      p.integer(r.generated) + ", " + p.optText(r.lastRunAt) + ", " + p.optText(r.lastDocumentId) + ", " +
      p.optText(r.lastError) + ", " + p.text(r.createdAt) + ", " + p.text(r.createdBy);
  store::exec(db,
              "INSERT INTO recurring_invoices (id, tenant_id, customer_id, customer_name, doc_type, series, lines,"
              " global_discount_pct, withholding_rate, vat_withholding_pct, withholding_type, currency, notes,"
              " payment_method, name, every_months, next_date, end_date, day_of_month, due_days, auto_issue,"
              " send_email, email_to, active, generated, last_run_at, last_document_id, last_error, created_at,"
              " created_by) VALUES (" + values + ")",
              p);
}

void updateRecurrenceSettings(store::Db& db, const std::string& tenantId, const Recurrence& r) {
  Params p;
  const auto& s = r.settings;
  // The template fields, the customer and the run counters are not touched. `last_error` is
  // written exactly as `r` holds it.
  const std::string set = "name = " + p.text(s.name) + ", every_months = " + p.integer(s.everyMonths) +
                          ", next_date = " + p.text(s.nextDate) + ", end_date = " + p.optText(s.endDate) +
                          ", day_of_month = " + p.integer(r.dayOfMonth) + ", due_days = " + p.integer(s.dueDays) +
                          ", auto_issue = " + p.integer(s.autoIssue) + ", send_email = " + p.integer(s.sendEmail) +
                          ", email_to = " + p.optText(s.emailTo) + ", active = " + p.integer(s.active) +
                          ", last_error = " + p.optText(r.lastError);
  // Both the tenant and the id must match, so a row of another tenant is never changed.
  store::exec(db, "UPDATE recurring_invoices SET " + set + " WHERE tenant_id = " + p.text(tenantId) +
                      " AND id = " + p.text(r.id), p);
}

void updateRecurrenceRun(store::Db& db, const std::string& tenantId, const Recurrence& r) {
  Params p;
  // The other settings and the template are left as they are, so a run cannot overwrite changes
  // made to them.
  const std::string set = "next_date = " + p.text(r.settings.nextDate) + ", active = " + p.integer(r.settings.active) +
                          ", generated = " + p.integer(r.generated) + ", last_run_at = " + p.optText(r.lastRunAt) +
                          ", last_document_id = " + p.optText(r.lastDocumentId) +
                          ", last_error = " + p.optText(r.lastError);
  store::exec(db, "UPDATE recurring_invoices SET " + set + " WHERE tenant_id = " + p.text(tenantId) +
                      " AND id = " + p.text(r.id), p);
}

// Through the schema's ON DELETE CASCADE, the recurrence's rows in `recurring_runs` go with it.
void deleteRecurrence(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  store::exec(db, "DELETE FROM recurring_invoices WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id),
              p);
}

std::optional<std::string> findRun(store::Db& db, const std::string& tenantId, const std::string& recurrenceId,
                                   const std::string& period) {
  Params p;
  std::optional<std::string> out;
  // The primary key (recurrence_id, period) allows at most one row, so `out` is either empty or
  // holds that run's document id.
  store::eachRow(db,
                 "SELECT document_id FROM recurring_runs WHERE tenant_id = " + p.text(tenantId) +
                     " AND recurrence_id = " + p.text(recurrenceId) + " AND period = " + p.text(period),
                 p, [&](const soci::row& row) { out = store::text(row, "document_id"); });
  return out;
}

void insertRun(store::Db& db, const std::string& tenantId, const std::string& recurrenceId, const std::string& period,
               const std::string& documentId, const std::string& ranAt) {
  Params p;
  // The values follow the column order of the INSERT. A second run of the same period breaks the
  // primary key.
  const std::string values = p.text(recurrenceId) + ", " + p.text(period) + ", " + p.text(tenantId) + ", " +
                             p.text(documentId) + ", " + p.text(ranAt);
  store::exec(db, "INSERT INTO recurring_runs (recurrence_id, period, tenant_id, document_id, ran_at) VALUES (" +
                      values + ")", p);
}

std::vector<DueOwner> dueOwners(store::Db& db, const std::string& today) {
  Params p;
  std::vector<DueOwner> out;
  // Only active recurrences due on or before today count. `min(created_by)` picks one creator per
  // tenant: the smallest in text order. For example, due rows created by "u2" and "u1" give "u1".
  // Ordering by tenant keeps the output order fixed.
  store::eachRow(db,
                 "SELECT tenant_id, min(created_by) AS user_id FROM recurring_invoices WHERE active = 1 AND"
                 " next_date <= " + p.text(today) + " GROUP BY tenant_id ORDER BY tenant_id",
                 p, [&](const soci::row& row) { out.push_back({store::text(row, "tenant_id"), store::text(row, "user_id")}); });
  return out;
}

}  // namespace nimbora::recurring
