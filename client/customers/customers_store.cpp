/*
 * Keeps customers in the SQL table created by customersSchema and converts between Customer
 * records and rows. Inserts and updates write the same trimmed and upper-cased forms as the
 * service, plus two keys built with foldText: sort_name, which sets the list order, and
 * search_text, which search matches. Listing combines a tenant filter, an optional escaped LIKE on
 * search_text and one sort column with id as tie-breaker, and adds each page row's open balance
 * from documents through a correlated subquery. Each query gathers its bound values in a Params
 * object and hands it with the SQL to exec, eachRow or countOf. The JSON pair uses the same
 * defaults as the table.
 */
#include "client/customers/customers_store.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "client/core/text.hpp"
#include "client/documents/document_store.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::customers {

namespace {

using Params = store::SqlParams;
using store::countOf;
using store::eachRow;
using store::exec;

// The read column list shared by every SELECT and by fromRow. tenant_id and the two derived keys
// are left out, because Customer has no fields for them.
constexpr const char* kColumns =
    "id, name, nif, email, phone, address, city, country, payment_terms_days, credit_limit, vat_withholding_pct,"
    " withholds, notes, created_at";

// Open receivables: the payable types still pending or partly paid.
constexpr const char* kOpenDocuments =
    "(d.type = 'FT' OR d.type = 'ND' OR d.type = 'FA' OR d.type = 'AC' OR d.type = 'FG' OR d.type = 'GF')"
    " AND (d.status = 'pending' OR d.status = 'partial')";

// The open balance of the customer row `alias`. The open test sits inside the sum, not in the
// WHERE: there it gave SQLite (without statistics) the type and status index, three equality
// columns against the customer index's two, which reads every open document of the company for
// each customer. Now only the customer index can serve the lookup (a handful of rows).
std::string balanceOf(const std::string& alias) {
  // The CASE has no ELSE, so documents that are not open contribute NULL and sum skips them. A
  // customer with no open document gets NULL rather than 0.
  return std::string("(SELECT sum(CASE WHEN ") + kOpenDocuments +
         " THEN d.total - d.paid END) FROM documents d WHERE d.tenant_id = " + alias + ".tenant_id AND d.customer_id = " +
         alias + ".id)";
}

// Rounds to cents: 10.126 becomes 1012.6, which rounds to 1013 and comes back as 10.13.
double round2(double v) { return std::round(v * 100) / 100; }

// Reverses the written form: a zero VAT share and a NULL withholds read back as none, a missing
// country becomes 'AO', and created_at keeps only its first ten characters.
Customer fromRow(const soci::row& row) {
  Customer c;
  c.id = store::text(row, "id");
  c.name = store::text(row, "name");
  c.nif = store::optionalText(row, "nif");
  c.email = store::text(row, "email");
  c.phone = store::text(row, "phone");
  c.address = store::text(row, "address");
  c.city = store::text(row, "city");
  c.country = store::text(row, "country", "AO");
  c.paymentTermsDays = static_cast<int>(store::integer(row, "payment_terms_days"));
  c.creditLimit = store::number(row, "credit_limit");
  const double vat = store::number(row, "vat_withholding_pct");
  if (vat != 0) c.vatWithholdingPct = vat;
  if (row.get_indicator("withholds") != soci::i_null) c.withholds = store::flag(row, "withholds");
  c.notes = store::optionalText(row, "notes");
  c.createdAt = store::text(row, "created_at").substr(0, 10);
  return c;
}

// The same trim, upper-case and blank-to-none rule as the service's written, applied again so
// every stored NIF has this form whatever the caller passed. The unique index and nifTaken compare
// this exact text.
std::optional<std::string> storedNif(const std::optional<std::string>& nif) {
  if (!nif) return std::nullopt;
  std::string s = core::jsTrim(*nif);
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (s.empty()) return std::nullopt;
  return s;
}

// Blank or missing notes become NULL.
std::optional<std::string> storedNotes(const std::optional<std::string>& notes) {
  if (!notes) return std::nullopt;
  std::string s = core::jsTrim(*notes);
  if (s.empty()) return std::nullopt;
  return s;
}

// The values of every written column, in kColumns order plus the two derived keys.
std::string values(Params& p, const std::string& tenantId, const Customer& c) {
  // searchKey gets the stored NIF, so search matches the NIF as it sits in the table.
  const auto nif = storedNif(c.nif);
  Customer keyed = c;
  keyed.nif = nif;
  // The tenant id comes second, matching the column list in insertCustomer rather than kColumns.
  return p.text(c.id) + ", " + p.text(tenantId) + ", " + p.text(core::jsTrim(c.name)) + ", " + p.optText(nif) + ", " +
         p.text(core::jsTrim(c.email)) + ", " + p.text(core::jsTrim(c.phone)) + ", " +
         p.text(core::jsTrim(c.address)) + ", " + p.text(core::jsTrim(c.city)) + ", " +
         p.text(core::jsTrim(c.country)) + ", " + p.integer(c.paymentTermsDays) + ", " + p.real(c.creditLimit) +
         ", " + p.real(c.vatWithholdingPct.value_or(0)) + ", " +
         p.optInteger(c.withholds ? std::optional<long long>(*c.withholds ? 1 : 0) : std::nullopt) + ", " +
         p.optText(storedNotes(c.notes)) + ", " + p.text(c.createdAt) + ", " + p.text(sortKey(core::jsTrim(c.name))) +
         ", " + p.text(searchKey(keyed));
}

}  // namespace

// Lower-cases ASCII and turns accented Latin letters whose UTF-8 form starts with 0xC3 into plain
// letters: 'Ângela' folds to 'angela' and 'São Tomé' to 'sao tome'. Bytes above 127 that are not
// matched pass through unchanged.
std::string foldText(std::string_view text) {
  static constexpr std::string_view from = "àáâãäçèéêëìíîïñòóôõöùúûüýÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ";
  static constexpr std::string_view to = "aaaaaceeeeiiiinooooouuuuyaaaaaceeeeiiiinooooouuuuy";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch == 0xC3 && i + 1 < text.size()) {
      const std::string_view pair = text.substr(i, 2);
      const auto at = from.find(pair);
      // Each letter in from is two bytes, so a match counts only at an even offset; an odd one
      // would straddle two letters. to[at / 2] is the plain letter in the same place.
      if (at != std::string_view::npos && at % 2 == 0) {
        out += to[at / 2];
        ++i;
        continue;
      }
    }
    out += static_cast<char>(std::tolower(ch));
  }
  return out;
}

namespace {

// "%term%" with LIKE's own wildcards escaped.
std::string likePattern(const std::string& term) {
  // '!' is the escape named by searchWhere's ESCAPE '!', so '50%' becomes '%50!%%' and matches a
  // literal percent sign.
  std::string out = "%";
  for (char ch : term) {
    if (ch == '%' || ch == '_' || ch == '!') out += '!';
    out += ch;
  }
  return out + "%";
}

std::string searchWhere(Params& p, const std::string& tenantId, const std::string& search) {
  std::string where = "tenant_id = " + p.text(tenantId);
  // The term is folded the same way as search_text, so neither case nor accents matter. A blank
  // search filters by tenant only.
  const std::string term = foldSearch(search);
  if (!term.empty()) where += " AND search_text LIKE " + p.text(likePattern(term)) + " ESCAPE '!'";
  return where;
}

std::string orderBy(const std::optional<CustomerSort>& sort) {
  // Missing or unknown sort ids fall back to the folded name. Every column here has an index led
  // by tenant_id.
  std::string column = "sort_name";
  if (sort) {
    if (sort->id == "nif") column = "nif";
    else if (sort->id == "city") column = "city";
    else if (sort->id == "phone") column = "phone";
    else if (sort->id == "email") column = "email";
    else if (sort->id == "paymentTermsDays") column = "payment_terms_days";
  }
  const std::string dir = sort && sort->desc ? " DESC" : " ASC";
  // id breaks ties in the same direction, which makes the order total so a row cannot move between
  // pages: city descending gives 'city DESC, id DESC'.
  return column + dir + ", id" + dir;
}

}  // namespace

// The list's default order key, so 'Ângela' sorts together with 'angela'.
std::string sortKey(const std::string& name) { return foldText(name); }

std::string searchKey(const Customer& c) {
  // Name, NIF and city joined by spaces and then folded. A customer without a NIF leaves an empty
  // slot between two spaces.
  return foldText(core::jsTrim(c.name) + " " + c.nif.value_or("") + " " + core::jsTrim(c.city));
}

std::string foldSearch(const std::string& search) { return foldText(core::jsTrim(core::cleanSearch(search))); }

const store::MigrationSet& customersSchema() {
  // Steps are numbered, and step 2 drops and recreates two indexes made in step 1, so it relies on
  // step 1 having run. The CHECK constraints repeat validateCustomer's ranges, so the table
  // refuses the same values.
  static const store::MigrationSet set{
      "customers",
      {
          store::sqlStep(
              1, "clientes",
              {
                  "CREATE TABLE customers ("
                  " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                  " id TEXT NOT NULL,"
                  " name TEXT NOT NULL,"
                  " nif TEXT,"
                  " email TEXT NOT NULL DEFAULT '',"
                  " phone TEXT NOT NULL DEFAULT '',"
                  " address TEXT NOT NULL DEFAULT '',"
                  " city TEXT NOT NULL DEFAULT '',"
                  " country TEXT NOT NULL DEFAULT 'AO',"
                  " payment_terms_days INTEGER NOT NULL DEFAULT 0"
                  "  CHECK (payment_terms_days >= 0 AND payment_terms_days <= 365),"
                  " credit_limit DOUBLE PRECISION NOT NULL DEFAULT 0 CHECK (credit_limit >= 0),"
                  " vat_withholding_pct DOUBLE PRECISION NOT NULL DEFAULT 0"
                  "  CHECK (vat_withholding_pct = 0 OR vat_withholding_pct = 50 OR vat_withholding_pct = 100),"
                  " withholds INTEGER CHECK (withholds IN (0, 1)),"
                  " notes TEXT,"
                  " created_at TEXT NOT NULL,"
                  // Folded name (the list's order) and folded name, NIF and city (what search matches).
                  " sort_name TEXT NOT NULL DEFAULT '',"
                  " search_text TEXT NOT NULL DEFAULT '',"
                  " PRIMARY KEY (tenant_id, id))",
                  // A company never has the same NIF twice; final consumers (NULL) are not compared.
                  "CREATE UNIQUE INDEX customers_nif ON customers (tenant_id, nif)",
                  "CREATE INDEX customers_sort_name ON customers (tenant_id, sort_name, id)",
                  "CREATE INDEX customers_created ON customers (tenant_id, created_at)",
              }),
          store::sqlStep(
              2, "índices de ordenação, pesquisa e resumo dos clientes",
              {
                  // The list's default order carries the search text, so that a search and its
                  // count read this index alone and only the page's rows from the table.
                  "DROP INDEX customers_sort_name",
                  "CREATE INDEX customers_sort_name ON customers (tenant_id, sort_name, id, search_text)",
                  // The summary counts read one index whole.
                  "DROP INDEX customers_created",
                  "CREATE INDEX customers_created ON customers (tenant_id, created_at, nif, phone)",
                  // The other sortable columns of the list.
                  "CREATE INDEX customers_by_nif ON customers (tenant_id, nif, id)",
                  "CREATE INDEX customers_by_city ON customers (tenant_id, city, id)",
                  "CREATE INDEX customers_by_phone ON customers (tenant_id, phone, id)",
                  "CREATE INDEX customers_by_email ON customers (tenant_id, email, id)",
                  "CREATE INDEX customers_by_terms ON customers (tenant_id, payment_terms_days, id)",
              }),
      }};
  return set;
}

// The column list below and the order of values() must agree one to one, so adding a column means
// changing both.
void insertCustomer(store::Db& db, const std::string& tenantId, const Customer& customer) {
  Params p;
  const std::string v = values(p, tenantId, customer);
  exec(db,
       "INSERT INTO customers (id, tenant_id, name, nif, email, phone, address, city, country, payment_terms_days,"
       " credit_limit, vat_withholding_pct, withholds, notes, created_at, sort_name, search_text) VALUES (" +
           v + ")",
       p);
}

// id, tenant_id and created_at are left alone, so an update keeps the creation date. Both derived
// keys are rebuilt from the new name, NIF and city.
void replaceCustomer(store::Db& db, const std::string& tenantId, const Customer& c) {
  Params p;
  const auto nif = storedNif(c.nif);
  Customer keyed = c;
  keyed.nif = nif;
  const std::string sql =
      "UPDATE customers SET name = " + p.text(core::jsTrim(c.name)) + ", nif = " + p.optText(nif) +
      ", email = " + p.text(core::jsTrim(c.email)) + ", phone = " + p.text(core::jsTrim(c.phone)) +
      ", address = " + p.text(core::jsTrim(c.address)) + ", city = " + p.text(core::jsTrim(c.city)) +
      ", country = " + p.text(core::jsTrim(c.country)) + ", payment_terms_days = " + p.integer(c.paymentTermsDays) +
      ", credit_limit = " + p.real(c.creditLimit) + ", vat_withholding_pct = " + p.real(c.vatWithholdingPct.value_or(0)) +
      ", withholds = " + p.optInteger(c.withholds ? std::optional<long long>(*c.withholds ? 1 : 0) : std::nullopt) +
      ", notes = " + p.optText(storedNotes(c.notes)) + ", sort_name = " + p.text(sortKey(core::jsTrim(c.name))) +
      ", search_text = " + p.text(searchKey(keyed)) + " WHERE tenant_id = " + p.text(tenantId) +
      " AND id = " + p.text(c.id);
  exec(db, sql, p);
}

// Tenant and id form the primary key, so at most one row arrives.
std::optional<Customer> findCustomer(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  std::optional<Customer> out;
  eachRow(db,
          std::string("SELECT ") + kColumns + " FROM customers WHERE tenant_id = " + p.text(tenantId) +
              " AND id = " + p.text(id),
          p, [&](const soci::row& row) { out = fromRow(row); });
  return out;
}

bool customerExists(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  return countOf(db, "SELECT count(*) FROM customers WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id),
                 p) > 0;
}

// Compares the exact text, so callers pass the stored form. An empty exceptId excludes nothing,
// because generated ids are never empty.
bool nifTaken(store::Db& db, const std::string& tenantId, const std::string& nif, const std::string& exceptId) {
  Params p;
  return countOf(db,
                 "SELECT count(*) FROM customers WHERE tenant_id = " + p.text(tenantId) + " AND nif = " + p.text(nif) +
                     " AND id <> " + p.text(exceptId),
                 p) > 0;
}

namespace {

// The page first, then the open balance of its rows alone.
std::string pageSql(Params& p, const std::string& tenantId, const std::string& search,
                    const CustomerPageRequest& request) {
  // Page 2 with 25 rows per page gives offset 50. The CTE picks the page first so the balance
  // subquery runs for those rows only, and the outer ORDER BY repeats the order because the CTE's
  // order does not carry over to the outer select.
  const long long offset = static_cast<long long>(request.page) * request.pageSize;
  const std::string order = orderBy(request.sort);
  return std::string("WITH pg AS (SELECT ") + kColumns + ", tenant_id, sort_name FROM customers WHERE " +
         searchWhere(p, tenantId, search) + " ORDER BY " + order + " LIMIT " + p.integer(request.pageSize) +
         " OFFSET " + p.integer(offset) + ") SELECT pg.*, " + balanceOf("pg") + " AS balance FROM pg ORDER BY " + order;
}

}  // namespace

std::vector<std::string> pagePlan(store::Db& db, const std::string& tenantId, const std::string& search,
                                  const CustomerPageRequest& request) {
  Params p;
  std::vector<std::string> out;
  // Returns SQLite's plan detail lines for the exact page query, which show which index serves it.
  eachRow(db, "EXPLAIN QUERY PLAN " + pageSql(p, tenantId, search, request), p,
          [&](const soci::row& row) { out.push_back(store::text(row, "detail")); });
  return out;
}

CustomerPage pageCustomers(store::Db& db, const std::string& tenantId, const std::string& search,
                           const CustomerPageRequest& request) {
  CustomerPage out;
  // A negative page or a size below one returns no rows, only the total.
  if (request.page < 0 || request.pageSize < 1) {
    Params p;
    out.total = static_cast<std::size_t>(countOf(db, "SELECT count(*) FROM customers WHERE " + searchWhere(p, tenantId, search), p));
    return out;
  }
  const long long offset = static_cast<long long>(request.page) * request.pageSize;
  Params p;
  const std::string sql = pageSql(p, tenantId, search, request);
  eachRow(db, sql, p, [&](const soci::row& row) {
    Customer c = fromRow(row);
    c.balance = round2(store::number(row, "balance"));
    out.rows.push_back(std::move(c));
  });
  // A short page that is not past the end tells the count without a second pass (a narrow search).
  const auto got = static_cast<long long>(out.rows.size());
  // With 25 per page: page 0 returning 7 rows gives a total of 7, and page 2 returning 10 gives
  // 60. An empty page past offset 0 might be beyond the end, and a full page may have more rows
  // after it, so both of those cases count.
  if (got < request.pageSize && (got > 0 || offset == 0)) {
    out.total = static_cast<std::size_t>(offset + got);
  } else {
    Params c;
    out.total = static_cast<std::size_t>(countOf(db, "SELECT count(*) FROM customers WHERE " + searchWhere(c, tenantId, search), c));
  }
  return out;
}

std::vector<Customer> listCustomers(store::Db& db, const std::string& tenantId, const std::string& search,
                                    bool withBalance) {
  std::vector<Customer> out;
  Params p;
  // The table is aliased c for balanceOf. Without a balance the subquery is left out and balance
  // keeps Customer's default.
  const std::string sql = std::string("SELECT ") + kColumns + (withBalance ? std::string(", ") + balanceOf("c") + " AS balance" : "") +
                          " FROM customers c WHERE " + searchWhere(p, tenantId, search) + " ORDER BY sort_name ASC, id ASC";
  eachRow(db, sql, p, [&](const soci::row& row) {
    Customer c = fromRow(row);
    if (withBalance) c.balance = round2(store::number(row, "balance"));
    out.push_back(std::move(c));
  });
  return out;
}

CustomerStats countCustomers(store::Db& db, const std::string& tenantId, const std::string& sinceDate) {
  Params p;
  CustomerStats s;
  // Only rows with a NIF are counted, so final consumers stay out of total, recent and with_phone.
  // created_at is compared with sinceDate as text.
  eachRow(db,
          "SELECT count(*) AS total,"
          " sum(CASE WHEN created_at >= " + p.text(sinceDate) + " THEN 1 ELSE 0 END) AS recent,"
          " sum(CASE WHEN phone <> '' THEN 1 ELSE 0 END) AS with_phone"
          " FROM customers WHERE tenant_id = " + p.text(tenantId) + " AND nif IS NOT NULL",
          p, [&](const soci::row& row) {
            s.total = store::integer(row, "total");
            s.recent = store::integer(row, "recent");
            s.withPhone = store::integer(row, "with_phone");
          });
  return s;
}

std::optional<Customer> oldestConsumer(store::Db& db, const std::string& tenantId) {
  Params p;
  std::optional<Customer> out;
  // The earliest customer without a NIF, ties broken by id, so repeated calls return the same
  // customer.
  eachRow(db,
          std::string("SELECT ") + kColumns + " FROM customers WHERE tenant_id = " + p.text(tenantId) +
              " AND nif IS NULL ORDER BY created_at ASC, id ASC LIMIT 1",
          p, [&](const soci::row& row) { out = fromRow(row); });
  return out;
}

std::vector<documents::Document> statementDocuments(store::Db& db, const std::string& tenantId,
                                                    const std::string& customerId) {
  documents::DocumentFilter filter;
  filter.customerId = customerId;
  // Drafts and voids are dropped here as well as in computeStatement. Sorting by issue date and
  // then id fixes the order that computeStatement's stable sort keeps on exact ties.
  auto docs = documents::listDocuments(db, tenantId, filter, "9999-12-31", static_cast<std::size_t>(core::kFetchCeiling));
  std::erase_if(docs, [](const documents::Document& d) {
    return d.status == documents::DocumentStatus::draft || d.status == documents::DocumentStatus::void_;
  });
  std::stable_sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) {
    return a.issueDate != b.issueDate ? a.issueDate < b.issueDate : a.id < b.id;
  });
  return docs;
}

// ---- JSON ----

nlohmann::json toJson(const Customer& c) {
  // nif and withholds always appear, as null when absent. vatWithholdingPct and notes are left out
  // when absent, and balance is never written.
  nlohmann::json j{{"id", c.id},
                   {"name", c.name},
                   {"nif", c.nif ? nlohmann::json(*c.nif) : nlohmann::json(nullptr)},
                   {"email", c.email},
                   {"phone", c.phone},
                   {"address", c.address},
                   {"city", c.city},
                   {"country", c.country},
                   {"paymentTermsDays", c.paymentTermsDays},
                   {"creditLimit", c.creditLimit},
                   {"withholds", c.withholds ? nlohmann::json(*c.withholds) : nlohmann::json(nullptr)},
                   {"createdAt", c.createdAt}};
  if (c.vatWithholdingPct) j["vatWithholdingPct"] = *c.vatWithholdingPct;
  if (c.notes) j["notes"] = *c.notes;
  return j;
}

Customer customerFromJson(const nlohmann::json& v) {
  Customer c;
  // Missing keys or values of the wrong type fall back to defaults instead of throwing: empty
  // text, 'AO' for country, and none for nif, withholds and notes.
  auto str = [&](const char* key) { return v.contains(key) && v[key].is_string() ? v[key].get<std::string>() : std::string(); };
  c.id = str("id");
  c.name = str("name");
  if (v.contains("nif") && v["nif"].is_string()) c.nif = v["nif"].get<std::string>();
  c.email = str("email");
  c.phone = str("phone");
  c.address = str("address");
  c.city = str("city");
  c.country = v.contains("country") && v["country"].is_string() ? v["country"].get<std::string>() : "AO";
  if (v.contains("paymentTermsDays") && v["paymentTermsDays"].is_number())
    c.paymentTermsDays = v["paymentTermsDays"].get<int>();
  if (v.contains("creditLimit") && v["creditLimit"].is_number()) c.creditLimit = v["creditLimit"].get<double>();
  // A VAT share of 0 becomes none, as in fromRow.
  if (v.contains("vatWithholdingPct") && v["vatWithholdingPct"].is_number() && v["vatWithholdingPct"].get<double>() != 0)
    c.vatWithholdingPct = v["vatWithholdingPct"].get<double>();
  if (v.contains("withholds") && v["withholds"].is_boolean()) c.withholds = v["withholds"].get<bool>();
  if (v.contains("notes") && v["notes"].is_string()) c.notes = v["notes"].get<std::string>();
  c.createdAt = str("createdAt");
  // balance is read when present, even though toJson does not write it.
  if (v.contains("balance") && v["balance"].is_number()) c.balance = v["balance"].get<double>();
  return c;
}

}  // namespace nimbora::customers
