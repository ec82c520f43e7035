#include "client/documents/document_store.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include "client/companies/company_store.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::documents {

namespace {

using nlohmann::json;

using Params = store::SqlParams;
using store::eachRow;
using store::exec;

// ---- Series rows ----

constexpr const char* kSeriesColumns =
    "id, type, code, year, next_number, active, source, establishment, contingency, first_number, last_number,"
    " requested_at, simulated, origin, agt_status";

std::optional<DocumentSeries> seriesFromRow(const soci::row& row) {
  auto type = documentTypeFromCode(store::text(row, "type"));
  if (!type) return std::nullopt;
  DocumentSeries s;
  s.id = store::text(row, "id");
  s.type = *type;
  s.code = store::text(row, "code");
  s.year = static_cast<int>(store::integer(row, "year"));
  s.nextNumber = store::integer(row, "next_number", 1);
  s.active = store::flag(row, "active", true);
  s.source = store::text(row, "source") == "internal" ? SeriesSource::internal : SeriesSource::agt;
  s.establishment = store::optionalText(row, "establishment");
  s.contingency = store::optionalText(row, "contingency");
  s.firstNumber = store::integer(row, "first_number", 1);
  if (row.get_indicator("last_number") != soci::i_null) s.lastNumber = store::integer(row, "last_number");
  s.requestedAt = store::optionalText(row, "requested_at");
  s.simulated = store::flag(row, "simulated");
  s.origin = store::optionalText(row, "origin")
                 .value_or(s.source == SeriesSource::internal ? "internal" : s.simulated ? "simulator" : "api");
  s.agtStatus = store::optionalText(row, "agt_status");
  return s;
}

// ---- Document rows ----

// Every column but tenant_id, in table order.
constexpr const char* kDocumentColumns =
    "id, type, series_code, year, number, full_number, status, agt_status, customer_id, customer_name,"
    " customer_nif, issue_date, due_date, currency, exchange_rate, global_discount_pct, withholding_rate,"
    " withholding_type, vat_withholding_pct, payment_method, hash, paid, total, net, tax, void_reason, voided_at,"
    " related_to, print_count, contingency, simulated, created_by, created_at, issued_at, corrects_id,"
    " rejected_document_no, search_text, agt_message, notes, withholdings, receipt_sources, lines";

// The values of kDocumentColumns for a record, as placeholders in column order.
std::vector<std::string> documentValues(Params& p, const Document& d) {
  std::optional<std::string> withholdings, sources;
  if (d.withholdings && !d.withholdings->empty()) {
    json list = json::array();
    for (const auto& e : *d.withholdings) list.push_back(toJson(e));
    withholdings = list.dump();
  }
  if (d.receiptSources) {
    json list = json::array();
    for (const auto& s : *d.receiptSources) list.push_back(toJson(s));
    sources = list.dump();
  }
  std::optional<long long> contingency;
  if (d.contingency) contingency = *d.contingency ? 1 : 0;
  return {
      p.text(d.id),
      p.text(std::string(codeOf(d.type))),
      p.text(d.series),
      p.integer(d.year),
      p.optInteger(d.number),
      p.text(d.fullNumber),
      p.text(std::string(statusCode(d.status == DocumentStatus::overdue ? DocumentStatus::pending : d.status))),
      p.text(std::string(agtStatusCode(d.agtStatus))),
      p.text(d.customerId),
      p.text(d.customerName),
      p.optText(d.customerNif),
      p.text(d.issueDate),
      p.text(d.dueDate),
      p.text(d.currency),
      p.real(d.exchangeRate),
      p.real(d.globalDiscountPct),
      p.real(d.withholdingRate),
      p.optText(d.withholdingType),
      p.optReal(d.vatWithholdingPct),
      p.optText(d.paymentMethod),
      p.optText(d.hash),
      p.real(d.paid),
      p.real(d.total),
      p.real(d.net),
      p.real(d.tax),
      p.optText(d.voidReason),
      p.optText(d.voidedAt),
      p.optText(d.relatedTo),
      p.integer(d.printCount),
      p.optInteger(contingency),
      p.integer(d.simulated ? 1 : 0),
      p.text(d.createdBy),
      p.text(d.createdAt),
      p.optText(d.issuedAt),
      p.optText(d.correctsId),
      p.optText(d.rejectedDocumentNo),
      p.text(documentSearchText(d.fullNumber, d.customerName, d.customerNif)),
      p.optText(d.agtMessage),
      p.optText(d.notes),
      p.optText(withholdings),
      p.optText(sources),
      p.text(linesToJson(d.lines).dump()),
  };
}

std::vector<std::string> splitColumns(const char* list) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* c = list; *c; ++c) {
    if (*c == ',') {
      out.push_back(core::jsTrim(cur));
      cur.clear();
    } else {
      cur += *c;
    }
  }
  out.push_back(core::jsTrim(cur));
  return out;
}

const std::vector<std::string>& documentColumnNames() {
  static const std::vector<std::string> names = splitColumns(kDocumentColumns);
  return names;
}

Document documentFromRow(const soci::row& row) {
  Document d;
  d.id = store::text(row, "id");
  d.type = documentTypeFromCode(store::text(row, "type")).value_or(DocumentType::FT);
  d.series = store::text(row, "series_code");
  d.year = static_cast<int>(store::integer(row, "year"));
  if (row.get_indicator("number") != soci::i_null) d.number = store::integer(row, "number");
  d.fullNumber = store::text(row, "full_number");
  d.status = documentStatusFromCode(store::text(row, "status")).value_or(DocumentStatus::draft);
  d.agtStatus = agtStatusFromCode(store::text(row, "agt_status")).value_or(AgtStatus::not_applicable);
  d.agtMessage = store::optionalText(row, "agt_message");
  d.customerId = store::text(row, "customer_id");
  d.customerName = store::text(row, "customer_name");
  d.customerNif = store::optionalText(row, "customer_nif");
  d.issueDate = store::text(row, "issue_date");
  d.dueDate = store::text(row, "due_date");
  d.currency = store::text(row, "currency", "AOA");
  d.exchangeRate = store::number(row, "exchange_rate", 1);
  d.lines = linesFromJson(store::jsonColumn(store::text(row, "lines"), json::array()));
  d.globalDiscountPct = store::number(row, "global_discount_pct");
  d.withholdingRate = store::number(row, "withholding_rate");
  if (d.withholdingRate > 0) d.withholdingType = store::optionalText(row, "withholding_type").value_or("II");
  if (const double v = store::number(row, "vat_withholding_pct"); v != 0) d.vatWithholdingPct = v;
  if (auto text = store::optionalText(row, "withholdings")) {
    const json list = store::jsonColumn(*text, json::array());
    if (list.is_array() && !list.empty()) {
      std::vector<WithholdingEntry> entries;
      for (const auto& e : list) {
        if (!e.is_object()) continue;
        entries.push_back({e.value("type", ""), e.value("description", ""), e.value("amount", 0.0)});
      }
      if (!entries.empty()) d.withholdings = std::move(entries);
    }
  }
  d.notes = store::optionalText(row, "notes");
  d.paymentMethod = store::optionalText(row, "payment_method");
  d.hash = store::optionalText(row, "hash");
  d.paid = store::number(row, "paid");
  d.total = store::number(row, "total");
  d.net = store::number(row, "net");
  d.tax = store::number(row, "tax");
  d.voidReason = store::optionalText(row, "void_reason");
  d.voidedAt = store::optionalText(row, "voided_at");
  d.relatedTo = store::optionalText(row, "related_to");
  if (auto text = store::optionalText(row, "receipt_sources")) {
    const json list = store::jsonColumn(*text, json::array());
    std::vector<ReceiptSource> sources;
    if (list.is_array()) {
      for (const auto& s : list) {
        if (s.is_object()) sources.push_back({s.value("documentId", ""), s.value("amount", 0.0)});
      }
    }
    d.receiptSources = std::move(sources);
  }
  d.printCount = static_cast<int>(store::integer(row, "print_count"));
  if (store::flag(row, "contingency")) d.contingency = true;
  d.simulated = store::flag(row, "simulated");
  d.createdBy = store::text(row, "created_by");
  d.createdAt = store::text(row, "created_at");
  d.issuedAt = store::optionalText(row, "issued_at");
  d.correctsId = store::optionalText(row, "corrects_id");
  d.rejectedDocumentNo = store::optionalText(row, "rejected_document_no");
  return d;
}

std::vector<Document> selectDocuments(store::Db& db, const std::string& where, Params& params,
                                      const std::string& tail = {}) {
  std::vector<Document> out;
  eachRow(db, std::string("SELECT ") + kDocumentColumns + " FROM documents WHERE " + where + tail, params,
          [&](const soci::row& row) { out.push_back(documentFromRow(row)); });
  return out;
}

std::string typeList(Params& p, const TypeSet& set) {
  return p.list(set, [](DocumentType t) { return codeOf(t); });
}

// ---- Filters ----

// LIKE pattern of a term, its wildcards taken literally.
std::string likePattern(std::string_view term) {
  std::string out = "%";
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// The FTS5 string of a phrase: the trigram index matches it anywhere inside search_text.
std::string ftsPhrase(std::string_view term) {
  std::string out = "\"";
  for (char c : term) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The three statuses that the date splits (pending and partial past their due date read as
// overdue): a filter that takes all three or none of them does not depend on the date, and its
// stored statuses are known.
bool dateSplits(const std::vector<DocumentStatus>& statuses) {
  const auto has = [&](DocumentStatus s) { return std::find(statuses.begin(), statuses.end(), s) != statuses.end(); };
  const bool pending = has(DocumentStatus::pending), partial = has(DocumentStatus::partial),
             overdue = has(DocumentStatus::overdue);
  return !(pending == partial && partial == overdue);
}

// The stored statuses a date-independent status filter reads.
std::vector<DocumentStatus> storedStatuses(const std::vector<DocumentStatus>& statuses) {
  std::vector<DocumentStatus> out;
  for (DocumentStatus s : statuses) {
    if (s != DocumentStatus::overdue && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

// The trigrams of a term (three characters each; the term is already in lower case).
std::vector<std::string> trigramsOf(std::string_view term) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < term.size(); ++i) {
    if ((static_cast<unsigned char>(term[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(term.size());
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 3 < starts.size(); ++i) {
    std::string t(term.substr(starts[i], starts[i + 3] - starts[i]));
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

// A search term and what the trigram index is asked for it, worked out once per read.
struct Search {
  std::string term;              // lower case; empty: no search
  bool indexed = false;          // three characters or more: the trigram index answers
  std::optional<std::string> match;  // the MATCH expression; none when nothing can match
};

// The index is asked for every trigram of the term that is rare (found in fewer documents than
// a probe reads), or for two common ones when the term has no rare one: a phrase, or an AND of
// trigrams as common as "cli", makes FTS5 merge lists as long as the table. The LIKE beside it
// decides what matches.
Search searchOf(store::Db& db, const DocumentFilter& f) {
  Search out;
  out.term = lowerText(core::jsTrim(f.query));
  out.indexed = core::utf8Length(out.term) >= 3;
  if (!out.indexed) return out;
  constexpr long long kProbe = 1024;
  std::vector<std::pair<long long, std::string>> counted;
  for (const auto& t : trigramsOf(out.term)) {
    long long docs = 0;
    const std::string phrase = ftsPhrase(t);
    db << "SELECT count(*) FROM (SELECT rowid FROM documents_search WHERE documents_search MATCH :m LIMIT " +
              std::to_string(kProbe) + ")",
        soci::use(phrase), soci::into(docs);
    if (docs == 0) return out;  // a trigram found nowhere: no match
    counted.emplace_back(docs, phrase);
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string match;
  for (std::size_t i = 0; i < counted.size(); ++i) {
    if (i >= 2 && counted[i].first >= kProbe) break;
    match += (match.empty() ? "" : " AND ") + counted[i].second;
  }
  out.match = std::move(match);
  return out;
}

std::string filterWhere(Params& p, const std::string& tenantId, const DocumentFilter& f, const std::string& today,
                        const Search& search) {
  const std::string& term = search.term;
  const bool indexedSearch = search.indexed;
  // A search reads its few rows by rowid from the trigram index: without statistics SQLite
  // would rather walk the company's listing index and test each row, so the company term is
  // kept from every index (unary +).
  std::string where = std::string(indexedSearch ? "+tenant_id = " : "tenant_id = ") + p.text(tenantId);
  if (!f.types.empty()) {
    where += " AND type IN (" + p.list(f.types, [](DocumentType t) { return codeOf(t); }) + ")";
  }
  if (f.customerId) where += " AND customer_id = " + p.text(*f.customerId);
  if (f.series) where += " AND series_code = " + p.text(*f.series);
  if (f.from) where += " AND issue_date >= " + p.text(*f.from);
  if (f.to) where += " AND issue_date <= " + p.text(*f.to);
  if (!term.empty()) {
    // From three characters the trigram index finds the rows; LIKE then keeps exactly what it
    // always matched. Shorter terms match most rows anyway and are tested row by row.
    if (indexedSearch) {
      if (!search.match) return where + " AND 0 = 1";
      where += " AND rowid IN (SELECT rowid FROM documents_search WHERE documents_search MATCH " +
               p.text(*search.match) + ")";
    }
    where += " AND search_text LIKE " + p.text(likePattern(term)) + " ESCAPE '\\'";
  }
  if (!f.statuses.empty() && !dateSplits(f.statuses)) {
    where += " AND status IN (" +
             p.list(storedStatuses(f.statuses), [](DocumentStatus s) { return statusCode(s); }) + ")";
  } else if (!f.statuses.empty()) {
    std::string any;
    for (DocumentStatus s : f.statuses) {
      std::string cond;
      switch (s) {
        case DocumentStatus::overdue:
          cond = "(status IN ('pending', 'partial') AND due_date < " + p.text(today) + " AND type IN (" +
                 typeList(p, payableTypes) + "))";
          break;
        case DocumentStatus::pending:
        case DocumentStatus::partial:
          cond = "(status = " + p.text(std::string(statusCode(s))) + " AND (due_date >= " + p.text(today) +
                 " OR type NOT IN (" + typeList(p, payableTypes) + ")))";
          break;
        default:
          cond = "status = " + p.text(std::string(statusCode(s)));
          break;
      }
      any += (any.empty() ? "" : " OR ") + cond;
    }
    where += " AND (" + any + ")";
  }
  return where;
}

// `CASE {expr} WHEN 'a' THEN 0 WHEN 'b' THEN 1 … END`: the codes' alphabetical rank, so that a
// sort by a code column orders the same in every database whatever its collation.
std::string codeRank(Params& p, const std::string& expr, std::vector<std::string_view> codes) {
  std::sort(codes.begin(), codes.end());
  std::string out = "CASE " + expr;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    out += " WHEN " + p.text(std::string(codes[i])) + " THEN " + std::to_string(i);
  }
  return out + " END";
}

// ORDER BY of a page. Columns sort with creation time, then id, in the same direction, so an
// index walks them in order. Status (as read: overdue derived) sorts by its codes, ties keeping
// the list's order (newest first): that order is used as such only where a narrowed list sorts
// its few matches, the rest reads one status at a time (statusPage), as AGT status always does.
// The column a sort reads: none for the code ranks, the issue date for what is not a column.
std::string sortColumn(const std::optional<DocumentSort>& sort) {
  static const std::unordered_map<std::string, std::string> columns = {
      {"fullNumber", "full_number"}, {"type", "type"},          {"customerName", "customer_name"},
      {"issueDate", "issue_date"},   {"dueDate", "due_date"},   {"series", "series_code"},
      {"total", "total"},
  };
  if (!sort) return "issue_date";
  if (sort->id == "status" || sort->id == "agtStatus") return {};
  const auto it = columns.find(sort->id);
  return it == columns.end() ? "issue_date" : it->second;
}

std::string pageOrder(Params& p, const std::optional<DocumentSort>& sort, const std::string& today) {
  const std::string dir = sort ? (sort->desc ? " DESC" : " ASC") : " DESC";
  if (sort && sort->id == "status") {
    std::vector<std::string_view> codes;
    for (const auto& s : documentStatuses) codes.push_back(s.code);
    const std::string asRead = "CASE WHEN status IN ('pending', 'partial') AND due_date < " + p.text(today) +
                               " AND type IN (" + typeList(p, payableTypes) + ") THEN 'overdue' ELSE status END";
    return codeRank(p, asRead, std::move(codes)) + dir + ", issue_date DESC, created_at DESC, id DESC";
  }
  return sortColumn(sort) + dir + ", created_at" + dir + ", id" + dir;
}

// ---- Tallies ----

struct TallyKey {
  DocumentType type;
  DocumentStatus status;
  long long cents;
};

// A tally moves by whole cents, exactly. Saturated so that no amount, however absurd (a draft,
// an old row), wraps around: a sum that reaches these magnitudes is taken from the rows instead.
constexpr double kMaxTallyCents = 4e18;
long long centsOf(double amount) {
  const double cents = amount * 100;
  if (std::isnan(cents)) return 0;
  return std::llround(std::clamp(cents, -kMaxTallyCents, kMaxTallyCents));
}

DocumentStatus storedStatus(DocumentStatus s) { return s == DocumentStatus::overdue ? DocumentStatus::pending : s; }

void addTally(store::Db& db, const std::string& tenantId, const TallyKey& k, long long sign) {
  Params p;
  exec(db,
       "INSERT INTO document_tallies (tenant_id, type, status, n, total_cents) VALUES (" + p.text(tenantId) + ", " +
           p.text(std::string(codeOf(k.type))) + ", " + p.text(std::string(statusCode(storedStatus(k.status)))) + ", " +
           p.integer(sign) + ", " + p.integer(sign * k.cents) +
           ") ON CONFLICT (tenant_id, type, status) DO UPDATE SET n = document_tallies.n + excluded.n,"
           " total_cents = document_tallies.total_cents + excluded.total_cents",
       p);
}

// The key of the stored row, before it changes.
std::optional<TallyKey> storedKey(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  std::optional<TallyKey> out;
  eachRow(db,
          "SELECT type, status, total FROM documents WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id),
          p, [&](const soci::row& row) {
            out = TallyKey{documentTypeFromCode(store::text(row, "type")).value_or(DocumentType::FT),
                           documentStatusFromCode(store::text(row, "status")).value_or(DocumentStatus::draft),
                           centsOf(store::number(row, "total"))};
          });
  return out;
}

void moveTally(store::Db& db, const std::string& tenantId, const std::optional<TallyKey>& from, const TallyKey& to) {
  if (from && from->type == to.type && storedStatus(from->status) == storedStatus(to.status) && from->cents == to.cents) {
    return;
  }
  if (from) addTally(db, tenantId, *from, -1);
  addTally(db, tenantId, to, 1);
}

// A filter the tallies answer: types and the statuses that do not depend on the date.
bool talliesAnswer(const DocumentFilter& f) {
  if (f.customerId || f.series || f.from || f.to || !core::jsTrim(f.query).empty()) return false;
  return !dateSplits(f.statuses);
}

// A filter the day counts answer: the tallies' filters within a range of issue dates.
bool daysAnswer(const DocumentFilter& f) {
  return !f.customerId && !f.series && core::jsTrim(f.query).empty() && !dateSplits(f.statuses);
}

// The matching documents per issue date, in the page's date order; `each(date, n)` returns false
// to stop.
template <class F>
void eachDayCount(store::Db& db, const std::string& tenantId, const DocumentFilter& f, bool desc, F&& each) {
  Params p;
  std::string sql = "SELECT issue_date, sum(n) AS n FROM document_days WHERE tenant_id = " + p.text(tenantId);
  if (!f.types.empty()) sql += " AND type IN (" + p.list(f.types, [](DocumentType t) { return codeOf(t); }) + ")";
  if (!f.statuses.empty()) {
    sql += " AND status IN (" + p.list(storedStatuses(f.statuses), [](DocumentStatus s) { return statusCode(s); }) + ")";
  }
  if (f.from) sql += " AND issue_date >= " + p.text(*f.from);
  if (f.to) sql += " AND issue_date <= " + p.text(*f.to);
  sql += std::string(" GROUP BY issue_date ORDER BY issue_date") + (desc ? " DESC" : " ASC");
  std::string date;
  long long n = 0;
  soci::details::prepare_temp_type prep = (db.prepare << sql, soci::into(date), soci::into(n));
  p.bind(prep);
  soci::statement st(prep);
  st.execute();
  while (st.fetch()) {
    if (!each(date, n)) break;
  }
}

bool listed(const std::vector<DocumentType>& types, DocumentType t) {
  return types.empty() || std::find(types.begin(), types.end(), t) != types.end();
}
bool listed(const std::vector<DocumentStatus>& statuses, DocumentStatus s) {
  return statuses.empty() || std::find(statuses.begin(), statuses.end(), s) != statuses.end();
}

}  // namespace

// ---- Series ----

std::vector<DocumentSeries> loadSeries(store::Db& db, const std::string& tenantId) {
  std::vector<DocumentSeries> out;
  Params p;
  eachRow(db,
          std::string("SELECT ") + kSeriesColumns + " FROM document_series WHERE tenant_id = " + p.text(tenantId) +
              " ORDER BY created_at, year, type, code",
          p, [&](const soci::row& row) {
            if (auto s = seriesFromRow(row)) out.push_back(std::move(*s));
          });
  return out;
}

std::vector<std::string> loadSeriesCodes(store::Db& db, const std::string& tenantId) {
  std::vector<std::string> out;
  Params p;
  eachRow(db, "SELECT DISTINCT code FROM document_series WHERE tenant_id = " + p.text(tenantId) + " ORDER BY code", p,
          [&](const soci::row& row) { out.push_back(store::text(row, "code")); });
  return out;
}

std::vector<DocumentSeries> loadSeries(store::Db& db, const std::string& tenantId, DocumentType type, int year) {
  std::vector<DocumentSeries> out;
  Params p;
  eachRow(db,
          std::string("SELECT ") + kSeriesColumns + " FROM document_series WHERE tenant_id = " + p.text(tenantId) +
              " AND type = " + p.text(std::string(codeOf(type))) + " AND year = " + p.integer(year) +
              " ORDER BY code",  // the order of the series' unique index: no sorting
          p, [&](const soci::row& row) {
            if (auto s = seriesFromRow(row)) out.push_back(std::move(*s));
          });
  return out;
}

void insertSeries(store::Db& db, const std::string& tenantId, const DocumentSeries& s, const std::string& createdAt) {
  Params p;
  const std::string sql =
      std::string("INSERT INTO document_series (tenant_id, ") + kSeriesColumns + ", created_at) VALUES (" +
      p.text(tenantId) + ", " + p.text(s.id) + ", " + p.text(std::string(codeOf(s.type))) + ", " + p.text(s.code) +
      ", " + p.integer(s.year) + ", " + p.integer(s.nextNumber) + ", " + p.integer(s.active ? 1 : 0) + ", " +
      p.text(std::string(seriesSourceCode(s.source))) + ", " + p.optText(s.establishment) + ", " +
      p.optText(s.contingency) + ", " + p.integer(s.firstNumber) + ", " + p.optInteger(s.lastNumber) + ", " +
      p.optText(s.requestedAt) + ", " + p.integer(s.simulated ? 1 : 0) + ", " + p.text(s.origin) + ", " +
      p.optText(s.agtStatus) + ", " + p.text(createdAt) + ")";
  exec(db, sql, p);
}

void deleteSeries(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  exec(db, "DELETE FROM document_series WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id), p);
}

bool updateSeriesActive(store::Db& db, const std::string& tenantId, const std::string& id, bool active) {
  Params p;
  const std::string where = " WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id);
  long long found = 0;
  {
    soci::details::prepare_temp_type prep = (db.prepare << "SELECT count(*) FROM document_series" + where,
                                             soci::into(found));
    p.bind(prep);
    soci::statement st(prep);
    st.execute(true);
  }
  if (!found) return false;
  Params u;
  exec(db,
       "UPDATE document_series SET active = " + u.integer(active ? 1 : 0) + " WHERE tenant_id = " + u.text(tenantId) +
           " AND id = " + u.text(id),
       u);
  return true;
}

void deactivateSimulatedSeries(store::Db& db, const std::string& tenantId, DocumentType type, int year) {
  Params p;
  exec(db,
       "UPDATE document_series SET active = 0 WHERE tenant_id = " + p.text(tenantId) +
           " AND type = " + p.text(std::string(codeOf(type))) + " AND year = " + p.integer(year) + " AND simulated = 1",
       p);
}

void advanceSeries(store::Db& db, const std::string& tenantId, const std::string& id, long long next) {
  Params p;
  const std::string n = p.integer(next);
  exec(db,
       "UPDATE document_series SET next_number = " + n + " WHERE tenant_id = " + p.text(tenantId) +
           " AND id = " + p.text(id) + " AND next_number < " + p.integer(next),
       p);
}

// ---- Company ----

namespace {

std::optional<CompanyFacts> companyFactsOf(std::optional<companies::Company> company) {
  if (!company) return std::nullopt;
  CompanyFacts f;
  f.taxCode = company->tax.taxCode;
  f.cashVat = company->tax.cashVat;
  f.establishments = company->establishments;
  f.record = std::move(*company);
  return f;
}

}  // namespace

std::optional<CompanyFacts> loadCompanyFacts(store::Db& db, const std::string& tenantId) {
  return companyFactsOf(companies::findTenant(db, tenantId));
}

std::optional<CompanyFacts> loadIssueCompanyFacts(store::Db& db, const std::string& tenantId) {
  return companyFactsOf(companies::findTenantForIssue(db, tenantId));
}

// ---- Documents ----

std::optional<Document> findDocument(store::Db& db, const std::string& tenantId, const std::string& id) {
  Params p;
  auto rows = selectDocuments(db, "tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id), p);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<Document> findDocumentByIssueKey(store::Db& db, const std::string& tenantId, const std::string& key) {
  Params p;
  auto rows = selectDocuments(db, "tenant_id = " + p.text(tenantId) + " AND issue_key = " + p.text(key), p);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void setIssueKey(store::Db& db, const std::string& tenantId, const std::string& id, const std::string& key) {
  Params p;
  exec(db, "UPDATE documents SET issue_key = " + p.text(key) + " WHERE tenant_id = " + p.text(tenantId) +
               " AND id = " + p.text(id),
       p);
}

void insertDocument(store::Db& db, const std::string& tenantId, const Document& doc,
                    const std::optional<std::string>& issueKey) {
  addTally(db, tenantId, {doc.type, doc.status, centsOf(doc.total)}, 1);
  Params p;
  const std::string tenant = p.text(tenantId);
  std::string values;
  for (const auto& v : documentValues(p, doc)) values += (values.empty() ? "" : ", ") + v;
  values += ", " + p.optText(issueKey);
  exec(db, std::string("INSERT INTO documents (tenant_id, ") + kDocumentColumns + ", issue_key) VALUES (" + tenant +
               ", " + values + ")",
       p);
}

void replaceDocument(store::Db& db, const std::string& tenantId, const Document& doc) {
  moveTally(db, tenantId, storedKey(db, tenantId, doc.id), {doc.type, doc.status, centsOf(doc.total)});
  Params p;
  const auto values = documentValues(p, doc);
  const auto& names = documentColumnNames();
  std::string sets;
  for (std::size_t i = 1; i < names.size(); ++i) sets += (sets.empty() ? "" : ", ") + names[i] + " = " + values[i];
  exec(db,
       "UPDATE documents SET " + sets + " WHERE tenant_id = " + p.text(tenantId) + " AND id = " + values[0], p);
}

void updateDocumentState(store::Db& db, const std::string& tenantId, const Document& d) {
  if (auto before = storedKey(db, tenantId, d.id)) moveTally(db, tenantId, before, {before->type, d.status, before->cents});
  Params p;
  const std::string status =
      std::string(statusCode(d.status == DocumentStatus::overdue ? DocumentStatus::pending : d.status));
  exec(db,
       "UPDATE documents SET status = " + p.text(status) + ", paid = " + p.real(d.paid) +
           ", payment_method = " + p.optText(d.paymentMethod) + ", void_reason = " + p.optText(d.voidReason) +
           ", voided_at = " + p.optText(d.voidedAt) + ", print_count = " + p.integer(d.printCount) +
           ", agt_status = " + p.text(std::string(agtStatusCode(d.agtStatus))) +
           ", agt_message = " + p.optText(d.agtMessage) + " WHERE tenant_id = " + p.text(tenantId) +
           " AND id = " + p.text(d.id),
       p);
}

void deleteDocument(store::Db& db, const std::string& tenantId, const std::string& id) {
  if (auto before = storedKey(db, tenantId, id)) addTally(db, tenantId, *before, -1);
  Params p;
  exec(db, "DELETE FROM documents WHERE tenant_id = " + p.text(tenantId) + " AND id = " + p.text(id), p);
}

SeriesPosition seriesPosition(store::Db& db, const std::string& tenantId, DocumentType type,
                              const std::string& seriesCode, int year, const std::string& exceptId) {
  Params p;
  const std::string tenant = p.text(tenantId), typeCode = p.text(std::string(codeOf(type))), code = p.text(seriesCode);
  // One round trip, both on the number index. Dates follow numbers within a series (the rule
  // this position serves), so the latest date is that of the highest year and number; drafts
  // have no number.
  const std::string sql = "SELECT (SELECT max(number) FROM documents WHERE tenant_id = " + tenant + " AND type = " +
                          typeCode + " AND series_code = " + code + " AND year = " + p.integer(year) +
                          ") AS highest, (SELECT issue_date FROM documents WHERE tenant_id = " + p.text(tenantId) +
                          " AND type = " + p.text(std::string(codeOf(type))) + " AND series_code = " +
                          p.text(seriesCode) + " AND number IS NOT NULL AND id <> " + p.text(exceptId) +
                          " ORDER BY year DESC, number DESC LIMIT 1) AS latest";
  SeriesPosition out;
  eachRow(db, sql, p, [&](const soci::row& row) {
    out.highest = store::integer(row, "highest", 0);
    out.latestDate = store::optionalText(row, "latest");
  });
  return out;
}

double creditedTotal(store::Db& db, const std::string& tenantId, const std::string& documentId,
                     const std::string& exceptId) {
  Params p;
  double sum = 0;
  eachRow(db,
          "SELECT total FROM documents WHERE tenant_id = " + p.text(tenantId) + " AND related_to = " +
              p.text(documentId) + " AND type = 'NC' AND status NOT IN ('void', 'draft') AND id <> " + p.text(exceptId) +
              " ORDER BY issue_date, created_at, id",
          p, [&](const soci::row& row) { sum += store::number(row, "total"); });
  return sum;
}

bool hasLiveNotes(store::Db& db, const std::string& tenantId, const std::string& documentId) {
  Params p;
  bool found = false;
  eachRow(db,
          "SELECT id FROM documents WHERE tenant_id = " + p.text(tenantId) + " AND related_to = " +
              p.text(documentId) + " AND type IN ('NC', 'ND') AND status NOT IN ('void', 'draft') LIMIT 1",
          p, [&](const soci::row&) { found = true; });
  return found;
}

std::vector<Document> liveReceiptsFor(store::Db& db, const std::string& tenantId, const std::string& documentId) {
  Params p;
  // A receipt names every document it settles in its sources; ids are quoted there.
  const std::string where = "tenant_id = " + p.text(tenantId) + " AND type IN (" + typeList(p, receiptTypes) +
                            ") AND status <> 'void' AND (related_to = " + p.text(documentId) +
                            " OR receipt_sources LIKE " + p.text(likePattern("\"" + documentId + "\"")) +
                            " ESCAPE '\\')";
  auto rows = selectDocuments(db, where, p, " ORDER BY issue_date, created_at, id");
  // The pattern could match the id as some other quoted value; keep only real settlements.
  std::erase_if(rows, [&](const Document& r) {
    if (r.relatedTo && *r.relatedTo == documentId) return false;
    if (!r.receiptSources) return true;
    return std::none_of(r.receiptSources->begin(), r.receiptSources->end(),
                        [&](const ReceiptSource& s) { return s.documentId == documentId; });
  });
  return rows;
}

std::vector<Document> relatedDocuments(store::Db& db, const std::string& tenantId, const Document& doc) {
  Params p;
  std::string where = "tenant_id = " + p.text(tenantId) + " AND id <> " + p.text(doc.id) + " AND (related_to = " +
                      p.text(doc.id);
  if (doc.relatedTo) where += " OR id = " + p.text(*doc.relatedTo);
  where += ")";
  std::vector<Document> out{doc};
  for (auto& d : selectDocuments(db, where, p, " ORDER BY issue_date, created_at, id")) out.push_back(std::move(d));
  return out;
}

std::optional<double> latestExchangeRate(store::Db& db, const std::string& tenantId, const std::string& currency) {
  Params p;
  std::optional<double> out;
  eachRow(db,
          "SELECT exchange_rate FROM documents WHERE tenant_id = " + p.text(tenantId) + " AND currency = " +
              p.text(currency) +
              " AND status <> 'draft' AND exchange_rate > 0"
              " ORDER BY COALESCE(issued_at, created_at) DESC LIMIT 1",
          p, [&](const soci::row& row) { out = store::number(row, "exchange_rate"); });
  return out;
}

std::vector<Tally> loadTallies(store::Db& db, const std::string& tenantId) {
  Params p;
  std::vector<Tally> out;
  eachRow(db,
          // A sum past the 64-bit range is stored as a real number: read it as one.
          "SELECT type, status, n, CAST(total_cents AS DOUBLE PRECISION) AS total_cents FROM document_tallies"
          " WHERE tenant_id = " + p.text(tenantId) + " AND n <> 0 ORDER BY type, status",
          p, [&](const soci::row& row) {
            auto type = documentTypeFromCode(store::text(row, "type"));
            auto status = documentStatusFromCode(store::text(row, "status"));
            if (type && status) out.push_back({*type, *status, store::integer(row, "n"), store::number(row, "total_cents")});
          });
  return out;
}

std::vector<Tally> countTallies(store::Db& db, const std::string& tenantId) {
  Params p;
  std::map<std::pair<std::string, std::string>, Tally> sums;
  eachRow(db, "SELECT type, status, total FROM documents WHERE tenant_id = " + p.text(tenantId), p,
          [&](const soci::row& row) {
            const std::string type = store::text(row, "type"), status = store::text(row, "status");
            auto& t = sums[{type, status}];
            t.type = documentTypeFromCode(type).value_or(DocumentType::FT);
            t.status = documentStatusFromCode(status).value_or(DocumentStatus::draft);
            t.count += 1;
            t.totalCents += static_cast<double>(centsOf(store::number(row, "total")));
          });
  std::vector<Tally> out;
  for (auto& [key, t] : sums) out.push_back(t);
  return out;
}

std::vector<Document> listDocuments(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                                    const std::string& todayUtc, std::size_t limit) {
  Params p;
  const std::string where = filterWhere(p, tenantId, filter, todayUtc, searchOf(db, filter));
  return selectDocuments(db, where, p,
                         " ORDER BY issue_date DESC, created_at DESC, id DESC LIMIT " + p.integer(static_cast<long long>(limit)));
}

namespace {

// Past this many rows a page by date starts from the day counts: stepping over index entries
// costs about a tenth of a microsecond each, the day counts a few hundred rows however deep.
constexpr long long kDaySkipFrom = 2000;

long long countMatching(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                        const std::string& todayUtc, const Search& search) {
  if (talliesAnswer(filter)) {
    long long count = 0;
    for (const auto& t : loadTallies(db, tenantId)) {
      if (listed(filter.types, t.type) && listed(filter.statuses, t.status)) count += t.count;
    }
    return count;
  }
  if (daysAnswer(filter)) {
    long long count = 0;
    eachDayCount(db, tenantId, filter, true, [&](const std::string&, long long n) {
      count += n;
      return true;
    });
    return count;
  }
  Params p;
  return store::countOf(db, "SELECT count(*) FROM documents WHERE " + filterWhere(p, tenantId, filter, todayUtc, search),
                        p);
}

// A deep page by date starts from the day counts: moves `offset` past the whole days before the
// page and gives the condition that starts the list at the page's day ("" when it cannot).
std::string daySkip(Params& p, store::Db& db, const std::string& tenantId, const DocumentFilter& filter, bool desc,
                    long long& offset) {
  if (offset < kDaySkipFrom || !daysAnswer(filter)) return {};
  long long before = 0;
  std::optional<std::string> day;
  eachDayCount(db, tenantId, filter, desc, [&](const std::string& date, long long n) {
    if (before + n > offset) {
      day = date;
      return false;
    }
    before += n;
    return true;
  });
  if (!day) return {};
  offset -= before;
  return std::string(" AND issue_date ") + (desc ? "<= " : ">= ") + p.text(*day);
}

// The statement that reads `limit` ids from `offset` on, sorted on indexed columns alone.
std::string idsSqlAt(Params& p, store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                     const std::optional<DocumentSort>& sort, long long offset, long long limit,
                     const std::string& todayUtc, const Search& search) {
  std::string where = filterWhere(p, tenantId, filter, todayUtc, search);
  if (sortColumn(sort) == "issue_date") where += daySkip(p, db, tenantId, filter, !sort || sort->desc, offset);
  return "SELECT id FROM documents WHERE " + where + " ORDER BY " + pageOrder(p, sort, todayUtc) + " LIMIT " +
         p.integer(limit) + " OFFSET " + p.integer(offset);
}

// ---- The status sort, one status at a time ----
//
// Sorted by status, a page is a run of whole segments (one status each, newest first within),
// so it is read segment by segment from the status index: whole segments, and whole days within
// the segment where the page starts, are stepped over by the tallies and day counts. Sorting
// every row by the status as read would cost the whole list on every page.

bool splitStatus(DocumentStatus s) {
  return s == DocumentStatus::pending || s == DocumentStatus::partial || s == DocumentStatus::overdue;
}

bool statusSegmented(const DocumentFilter& f, const std::optional<DocumentSort>& sort) {
  return sort && sort->id == "status" && daysAnswer(f);
}

bool agtSegmented(const std::optional<DocumentSort>& sort) { return sort && sort->id == "agtStatus"; }

// The documents of `f` whose stored status is one of `stored` (the tallies while no date range
// narrows them, else the day counts).
long long storedCount(store::Db& db, const std::string& tenantId, DocumentFilter f, std::vector<DocumentStatus> stored) {
  f.statuses = std::move(stored);
  long long count = 0;
  if (!f.from && !f.to) {
    for (const auto& t : loadTallies(db, tenantId)) {
      if (listed(f.types, t.type) && listed(f.statuses, t.status)) count += t.count;
    }
    return count;
  }
  eachDayCount(db, tenantId, f, true, [&](const std::string&, long long n) {
    count += n;
    return true;
  });
  return count;
}

// The payable types of a filter (where unpaid documents may be overdue), and its other types.
std::pair<std::vector<DocumentType>, std::vector<DocumentType>> payableSplit(const DocumentFilter& f) {
  std::pair<std::vector<DocumentType>, std::vector<DocumentType>> out;
  for (const auto& info : documentTypes) {
    if (!listed(f.types, info.type)) continue;
    (payableTypes.contains(info.type) ? out.first : out.second).push_back(info.type);
  }
  return out;
}

// Documents per issue date, newest first, of a status the date splits (overdue, or pending or
// partial and not overdue). The day counts hold stored statuses; what differs from them is the
// unpaid payable documents not yet due, few in any company (only the most recent), read per day
// through the type and status index.
std::vector<std::pair<std::string, long long>> splitDays(store::Db& db, const std::string& tenantId,
                                                         const DocumentFilter& f, DocumentStatus s,
                                                         const std::string& today) {
  std::map<std::string, long long, std::greater<>> days;
  const auto add = [&](std::vector<DocumentStatus> stored, const std::vector<DocumentType>& types, long long sign) {
    if (types.empty()) return;
    DocumentFilter g = f;
    g.types = types;
    g.statuses = std::move(stored);
    eachDayCount(db, tenantId, g, true, [&](const std::string& date, long long n) {
      days[date] += sign * n;
      return true;
    });
  };
  const auto addNotDue = [&](const std::vector<DocumentStatus>& stored, const std::vector<DocumentType>& types,
                             long long sign) {
    if (types.empty()) return;
    Params p;
    // Counted here: a GROUP BY would have SQLite walk an index in date order over every row.
    std::string sql = "SELECT issue_date FROM documents WHERE tenant_id = " + p.text(tenantId) +
                      " AND type IN (" + p.list(types, [](DocumentType t) { return codeOf(t); }) + ") AND status IN (" +
                      p.list(stored, [](DocumentStatus st) { return statusCode(st); }) + ") AND due_date >= " +
                      p.text(today);
    if (f.from) sql += " AND issue_date >= " + p.text(*f.from);
    if (f.to) sql += " AND issue_date <= " + p.text(*f.to);
    eachRow(db, sql, p, [&](const soci::row& row) { days[store::text(row, "issue_date")] += sign; });
  };
  const auto [payable, other] = payableSplit(f);
  if (s == DocumentStatus::overdue) {
    add({DocumentStatus::pending, DocumentStatus::partial}, payable, 1);
    addNotDue({DocumentStatus::pending, DocumentStatus::partial}, payable, -1);
  } else {
    add({s}, other, 1);
    addNotDue({s}, payable, 1);
  }
  std::vector<std::pair<std::string, long long>> out;
  for (auto& [date, n] : days) {
    if (n > 0) out.emplace_back(date, n);
  }
  return out;
}

// A segment's condition, for the status index: each stored status is one range of it in date
// order; the other terms stay off every index (unary +) so that none of them tempts SQLite into
// collecting the whole segment to sort it.
std::string segmentWhere(Params& p, const std::string& tenantId, const DocumentFilter& filter, DocumentStatus stored,
                         std::optional<bool> overdue, const std::string& today) {
  DocumentFilter rest = filter;
  rest.statuses.clear();
  rest.types.clear();
  std::string where = filterWhere(p, tenantId, rest, today, {}) + " AND status = " + p.text(std::string(statusCode(stored)));
  if (!filter.types.empty()) {
    where += " AND +type IN (" + p.list(filter.types, [](DocumentType t) { return codeOf(t); }) + ")";
  }
  if (!overdue) return where;
  const std::string payable = typeList(p, payableTypes);
  if (*overdue) return where + " AND +due_date < " + p.text(today) + " AND +type IN (" + payable + ")";
  return where + " AND (+due_date >= " + p.text(today) + " OR +type NOT IN (" + payable + "))";
}

// Reads a status-sorted page segment by segment, in order: `run(sql, params)` reads one
// segment's ids and says how many it gave. Segments before the page are stepped over by their
// counts, and so are whole days within the segment where the page starts.
template <class Run>
void statusPage(store::Db& db, const std::string& tenantId, const DocumentFilter& filter, const DocumentPaging& paging,
                const std::string& today, Run&& run) {
  std::vector<DocumentStatus> order;
  for (const auto& info : documentStatuses) order.push_back(info.status);
  std::sort(order.begin(), order.end(), [](DocumentStatus a, DocumentStatus b) { return statusCode(a) < statusCode(b); });
  if (paging.sort->desc) std::reverse(order.begin(), order.end());

  long long offset = static_cast<long long>(paging.page) * paging.pageSize, wanted = paging.pageSize;
  const std::string newestFirst = " ORDER BY issue_date DESC, created_at DESC, id DESC LIMIT ";
  for (DocumentStatus s : order) {
    if (wanted <= 0) break;
    if (!listed(filter.statuses, s)) continue;
    Params p;
    std::string sql;
    if (splitStatus(s)) {
      // Whole days before the page are stepped over by their counts.
      std::optional<std::string> day;
      if (offset > 0) {
        long long before = 0;
        for (const auto& [date, n] : splitDays(db, tenantId, filter, s, today)) {
          if (before + n > offset) {
            day = date;
            break;
          }
          before += n;
        }
        offset -= before;
        if (!day) continue;  // the page starts past this segment
      }
      const auto from = [&] { return day ? " AND issue_date <= " + p.text(*day) : std::string(); };
      if (s == DocumentStatus::overdue) {
        // Overdue pending and overdue partial documents, two ranges merged in date order.
        const std::string columns = "SELECT id, issue_date, created_at FROM documents WHERE ";
        sql = columns + segmentWhere(p, tenantId, filter, DocumentStatus::pending, true, today) + from() +
              " UNION ALL " + columns + segmentWhere(p, tenantId, filter, DocumentStatus::partial, true, today) + from();
      } else {
        sql = "SELECT id FROM documents WHERE " + segmentWhere(p, tenantId, filter, s, false, today) + from();
      }
    } else {
      if (offset > 0) {
        const long long count = storedCount(db, tenantId, filter, {s});
        if (offset >= count) {
          offset -= count;
          continue;
        }
      }
      DocumentFilter segment = filter;
      segment.statuses = {s};
      sql = "SELECT id FROM documents WHERE " + segmentWhere(p, tenantId, filter, s, std::nullopt, today) +
            daySkip(p, db, tenantId, segment, true, offset);
    }
    sql += newestFirst + p.integer(wanted) + " OFFSET " + p.integer(offset);
    wanted -= run(sql, p);
    offset = 0;
  }
}

// By AGT status, the same walk over the AGT status index (no counts are kept per AGT status).
template <class Run>
void agtPage(store::Db& db, const std::string& tenantId, const DocumentFilter& filter, const DocumentPaging& paging,
             const std::string& today, const Search& search, Run&& run) {
  std::vector<std::string_view> order;
  for (const auto& info : agtStatuses) order.push_back(info.code);
  std::sort(order.begin(), order.end());
  if (paging.sort->desc) std::reverse(order.begin(), order.end());
  long long offset = static_cast<long long>(paging.page) * paging.pageSize, wanted = paging.pageSize;
  for (std::string_view code : order) {
    if (wanted <= 0) break;
    Params p;
    const std::string where = filterWhere(p, tenantId, filter, today, search) + " AND agt_status = " + p.text(std::string(code));
    if (offset > 0) {
      // Counted only as far as the page's start: enough to know whether the page starts past it.
      Params q;
      const long long count = store::countOf(
          db, "SELECT count(*) FROM (SELECT 1 FROM documents WHERE " + filterWhere(q, tenantId, filter, today, search) +
                  " AND agt_status = " + q.text(std::string(code)) + " LIMIT " + q.integer(offset) + ")", q);
      if (offset > count) {
        offset -= count;
        continue;
      }
    }
    wanted -= run("SELECT id FROM documents WHERE " + where + " ORDER BY issue_date DESC, created_at DESC, id DESC LIMIT " +
                      p.integer(wanted) + " OFFSET " + p.integer(offset),
                  p);
    offset = 0;
  }
}

}  // namespace

DocumentPage pageDocuments(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                           const DocumentPaging& paging, const std::string& todayUtc) {
  DocumentPage out;
  const Search search = searchOf(db, filter);
  out.total = static_cast<std::size_t>(countMatching(db, tenantId, filter, todayUtc, search));
  if (paging.page < 0 || paging.pageSize < 1) return out;
  const long long offset = static_cast<long long>(paging.page) * paging.pageSize;
  if (offset >= static_cast<long long>(out.total)) return out;

  // The page's ids first, then those rows whole.
  std::vector<std::string> ids;
  const auto readIds = [&](const std::string& sql, Params& p) {
    const std::size_t before = ids.size();
    eachRow(db, sql, p, [&](const soci::row& row) { ids.push_back(store::text(row, "id")); });
    return static_cast<long long>(ids.size() - before);
  };
  if (statusSegmented(filter, paging.sort)) {
    statusPage(db, tenantId, filter, paging, todayUtc, readIds);
  } else if (agtSegmented(paging.sort)) {
    agtPage(db, tenantId, filter, paging, todayUtc, search, readIds);
  } else {
    Params p;
    readIds(idsSqlAt(p, db, tenantId, filter, paging.sort, offset, paging.pageSize, todayUtc, search), p);
  }
  if (ids.empty()) return out;
  Params p;
  // By primary key: with a plain "tenant_id = ?" beside the id list, SQLite walks the company's
  // whole listing index instead (hundreds of milliseconds at 100 000 documents). The company
  // check stays, as an expression no index serves.
  const std::string where = "id IN (" + p.list(ids, [](const std::string& s) -> const std::string& { return s; }) +
                            ") AND tenant_id || '' = " + p.text(tenantId);
  auto rows = selectDocuments(db, where, p);
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < ids.size(); ++i) at[ids[i]] = i;
  std::sort(rows.begin(), rows.end(), [&](const Document& a, const Document& b) { return at[a.id] < at[b.id]; });
  out.rows = std::move(rows);
  return out;
}

std::vector<std::string> pagePlan(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                                  const DocumentPaging& paging, const std::string& todayUtc) {
  std::vector<std::string> out;
  const Search search = searchOf(db, filter);
  const auto explain = [&](const std::string& sql, Params& p) {
    eachRow(db, "EXPLAIN QUERY PLAN " + sql, p, [&](const soci::row& row) { out.push_back(store::text(row, "detail")); });
  };
  if (!talliesAnswer(filter) && !daysAnswer(filter)) {
    Params p;
    explain("SELECT count(*) FROM documents WHERE " + filterWhere(p, tenantId, filter, todayUtc, search), p);
  }
  // Every segment the page may read, as if each gave nothing.
  const auto explainSegment = [&](const std::string& sql, Params& p) {
    explain(sql, p);
    return 0LL;
  };
  if (statusSegmented(filter, paging.sort)) {
    statusPage(db, tenantId, filter, paging, todayUtc, explainSegment);
    return out;
  }
  if (agtSegmented(paging.sort)) {
    agtPage(db, tenantId, filter, paging, todayUtc, search, explainSegment);
    return out;
  }
  Params p;
  const long long offset = static_cast<long long>(paging.page) * paging.pageSize;
  explain(idsSqlAt(p, db, tenantId, filter, paging.sort, offset, paging.pageSize, todayUtc, search), p);
  return out;
}

double sumInvoiced(store::Db& db, const std::string& tenantId, const DocumentFilter& filter,
                   const std::string& todayUtc) {
  if (talliesAnswer(filter)) {
    // Exact while every tally and the sum stay within a double's whole numbers; past that (or
    // where a saturated tally stands for more) the rows are summed.
    constexpr double kExact = 9007199254740992.0;  // 2^53
    double cents = 0;
    bool exact = true;
    for (const auto& t : loadTallies(db, tenantId)) {
      if (!revenueTypes.contains(t.type) || t.status == DocumentStatus::draft || t.status == DocumentStatus::void_) continue;
      if (!listed(filter.types, t.type) || !listed(filter.statuses, t.status)) continue;
      cents += t.totalCents;
      exact = exact && std::abs(t.totalCents) < kExact && std::abs(cents) < kExact;
    }
    if (exact) return cents / 100;
  }
  Params p;
  const std::string where = filterWhere(p, tenantId, filter, todayUtc, searchOf(db, filter)) +
                            " AND status NOT IN ('draft', 'void') AND type IN (" + typeList(p, revenueTypes) + ")";
  double sum = 0;
  soci::indicator ind = soci::i_ok;
  soci::details::prepare_temp_type prep = (db.prepare << "SELECT sum(total) FROM documents WHERE " + where,
                                           soci::into(sum, ind));
  p.bind(prep);
  soci::statement st(prep);
  st.execute(true);
  return ind == soci::i_ok ? roundMoney(sum) : 0.0;
}

// ---- Events ----

namespace {
constexpr std::pair<DocumentEventKind, std::string_view> kEventKinds[] = {
    {DocumentEventKind::print, "print"}, {DocumentEventKind::email, "email"}, {DocumentEventKind::whatsapp, "whatsapp"},
    {DocumentEventKind::link, "link"},   {DocumentEventKind::view, "view"}};
}  // namespace

std::string_view eventKindCode(DocumentEventKind kind) {
  for (const auto& [k, code] : kEventKinds)
    if (k == kind) return code;
  return "print";
}

std::optional<DocumentEventKind> eventKindFromCode(std::string_view code) {
  for (const auto& [k, c] : kEventKinds)
    if (c == code) return k;
  return std::nullopt;
}

void logDocumentEvent(store::Db& db, const std::string& tenantId, const DocumentEvent& e) {
  Params p;
  exec(db,
       "INSERT INTO document_events (id, tenant_id, document_id, kind, detail, at, by_user, by_name) VALUES (" +
           p.text(e.id) + ", " + p.text(tenantId) + ", " + p.text(e.documentId) + ", " +
           p.text(std::string(eventKindCode(e.kind))) + ", " + p.text(e.detail.dump()) + ", " + p.text(e.at) + ", " +
           p.optText(e.byUser) + ", " + p.optText(e.byName) + ")",
       p);
}

std::vector<DocumentEvent> documentEvents(store::Db& db, const std::string& tenantId, const std::string& documentId) {
  Params p;
  std::vector<DocumentEvent> out;
  eachRow(db,
          "SELECT id, document_id, kind, detail, at, by_user, by_name FROM document_events WHERE tenant_id = " +
              p.text(tenantId) + " AND document_id = " + p.text(documentId) + " ORDER BY at DESC, id DESC",
          p, [&](const soci::row& row) {
            const auto kind = eventKindFromCode(store::text(row, "kind"));
            if (!kind) return;
            DocumentEvent e;
            e.id = store::text(row, "id");
            e.documentId = store::text(row, "document_id");
            e.kind = *kind;
            e.detail = store::jsonColumn(store::text(row, "detail"), json::object());
            e.at = store::text(row, "at");
            e.byUser = store::optionalText(row, "by_user");
            e.byName = store::optionalText(row, "by_name");
            out.push_back(std::move(e));
          });
  return out;
}

std::string randomUuid() {
  // Ids need to be unique, not secret: a per-thread generator seeded once from the system's.
  thread_local std::mt19937_64 engine = [] {
    std::uint64_t seed[2];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed), sizeof seed) != 1) {
      throw std::runtime_error("o gerador aleatório do sistema falhou");
    }
    std::seed_seq sequence{seed[0], seed[0] >> 32, seed[1], seed[1] >> 32};
    return std::mt19937_64(sequence);
  }();
  // Version 7: the time in milliseconds first, so new ids land at the end of the id index
  // instead of on a random page of it.
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const std::uint64_t r1 = engine(), r2 = engine();
  unsigned char b[16];
  for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
  for (int i = 6; i < 8; ++i) b[i] = static_cast<unsigned char>(r1 >> (8 * i));
  for (int i = 8; i < 16; ++i) b[i] = static_cast<unsigned char>(r2 >> (8 * (i - 8)));
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x70);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

}  // namespace nimbora::documents
