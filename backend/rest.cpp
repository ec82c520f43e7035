/*
 * Serves table reads and writes and function calls for the REST routes. table requires a signed-in
 * user and a known table, then picks read, insert, update or remove by HTTP method. Each of these
 * parses the query string through parseQuery and builds SQL text whose values travel only as
 * numbered parameters of a SqlBuilder. The SQL then runs in the pool's transaction for the user.
 * The Prefer and Accept headers, through write and rowsAnswer, choose whether written rows come
 * back and whether the answer is an array or a single object.
 */
#include "backend/rest.hpp"

#include <algorithm>
#include <charconv>
#include <climits>

#include <nlohmann/json.hpp>
#include <soci/postgresql/soci-postgresql.h>

#include "backend/api_error.hpp"
#include "backend/rest_query.hpp"
#include "client/core/app_error.hpp"

namespace nimbora::backend::rest {

namespace {

using nlohmann::json;

// The Prefer header's options: return=representation asks for the written rows, and count=exact
// asks for a total in Content-Range.
struct Prefer {
  bool representation = false;
  bool countExact = false;
  std::string resolution;  // "", "merge-duplicates" or "ignore-duplicates"
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Reads every Prefer header and each comma-separated option in it. Unknown options are ignored,
// and for return the last one wins.
Prefer preferOf(const web::Request& req) {
  Prefer p;
  auto [from, to] = req.headers.equal_range("Prefer");
  for (auto it = from; it != to; ++it) {
    std::string_view v = it->second;
    size_t start = 0;
    // After a trailing comma, start equals the size, which gives one empty token that matches
    // nothing.
    while (start <= v.size()) {
      size_t comma = v.find(',', start);
      std::string token = trimmed(v.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (token == "return=representation") p.representation = true;
      if (token == "return=minimal") p.representation = false;
      if (token == "count=exact") p.countExact = true;
      if (token == "resolution=merge-duplicates" || token == "resolution=ignore-duplicates") {
        p.resolution = token.substr(std::string_view("resolution=").size());
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return p;
}

bool wantsObject(const web::Request& req) {
  // A substring test, so the media type counts wherever it appears in Accept.
  return req.header("Accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

std::optional<long long> number(std::string_view s) {
  long long v = -1;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Anything but a whole run of digits fails: empty text, trailing text, overflow or a minus sign.
  if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// "Range: 0-24" (or "items=0-24"): inclusive rows, the end optional.
void applyRange(const web::Request& req, Query& q) {
  std::string range = req.header("Range");
  if (range.empty()) return;
  std::string_view r = range;
  if (r.substr(0, 6) == "items=") r.remove_prefix(6);
  auto dash = r.find('-');
  // Text without a dash, or with an empty or non-numeric start such as "-5", is a 416.
  auto first = dash == std::string_view::npos ? std::nullopt : number(r.substr(0, dash));
  if (!first) throw ApiError(416, "PGRST103", "Intervalo inválido.");
  q.offset = *first;
  // An open end such as "5-" sets only the offset. "items=10-19" gives offset 10 and 10 rows.
  if (dash + 1 < r.size()) {
    auto last = number(r.substr(dash + 1));
    if (!last || *last < *first) throw ApiError(416, "PGRST103", "Intervalo inválido.");
    // Both ends fit in a long long; their difference plus one might not.
    long long rows = *last - *first < LLONG_MAX ? *last - *first + 1 : LLONG_MAX;
    // The smaller of the query string's limit and the range's row count wins.
    q.limit = q.limit ? std::min(*q.limit, rows) : rows;
  }
}

const Table& tableOf(Context& ctx, const std::string& name) {
  const Table* t = ctx.catalog.table(name);
  // The name is cut to 64 characters in the message.
  if (!t) throw ApiError(404, "42P01", "A tabela " + name.substr(0, 64) + " não existe.");
  return *t;
}

json parseBody(const web::Request& req) {
  if (req.body.empty()) throw ApiError(400, "PGRST102", "Falta o corpo JSON do pedido.");
  // Parsing without exceptions: malformed text yields a discarded value instead of throwing.
  auto body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw ApiError(400, "PGRST102", "Corpo JSON inválido.");
  return body;
}

// The columns a write names, each checked against the table.
std::vector<const Column*> bodyColumns(const Table& table, const json& rows) {
  // Each column is collected once, in first-seen order across all rows. A key the table lacks is
  // refused before any SQL is built.
  std::vector<const Column*> out;
  for (const auto& row : rows) {
    if (!row.is_object()) throw ApiError(400, "PGRST102", "Cada linha a gravar é um objeto JSON.");
    for (const auto& [key, value] : row.items()) {
      const Column* c = table.column(key);
      if (!c) throw ApiError(400, "PGRST204", "A coluna " + key.substr(0, 64) + " não existe em " + table.name + ".");
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
  }
  if (out.empty()) throw ApiError(400, "PGRST102", "Nada a gravar: o corpo não tem colunas.");
  return out;
}

std::string name(const std::string& identifier) { return pq::quoteIdentifier(identifier); }

// Takes the first column of the first row; NULL becomes an empty string, and an empty result
// throws std::out_of_range.
std::string singleValue(const pq::Rows& rows) { return rows.rows.at(0).at(0).value_or(""); }

web::Response rowsAnswer(const web::Request& req, std::string rowsJson, int status) {
  // When an object is asked for, the array must hold exactly one row, which is answered alone;
  // otherwise the answer is a 406 with the row count in the details.
  if (!wantsObject(req)) return web::Response::json(std::move(rowsJson), status);
  auto rows = json::parse(rowsJson);
  if (rows.size() != 1) {
    throw ApiError(406, "PGRST116", "Era esperado um só registo.", std::nullopt,
                   "O resultado tem " + std::to_string(rows.size()) + " registos.");
  }
  return web::Response::json(rows[0].dump(), status);
}

web::Response read(Context& ctx, const web::Request& req, const RequestUser& user, const Table& table) {
  Query q = parseQuery(table, req.query);
  applyRange(req, q);
  const Prefer prefer = preferOf(req);
  // The page size is the query's limit capped at maxRows, or maxRows when no limit is given.
  const long long limit = std::min<long long>(q.limit.value_or(static_cast<long long>(ctx.config.maxRows)),
                                              static_cast<long long>(ctx.config.maxRows));
  SqlBuilder page;
  // One statement returns both the page as a JSON array and how many rows it holds. The inner
  // SELECT applies the filters, order, limit and offset, and the outer one aggregates, giving '[]'
  // for an empty page.
  const std::string pageSql = "SELECT coalesce(json_agg(_r), '[]'), count(*) FROM (SELECT " +
                              page.selectList(table, q.select) + " FROM " + name(table.name) + " WHERE " +
                              page.where(table, q.where) + page.orderBy(table, q.order) + " LIMIT " +
                              page.param(std::to_string(limit)) + " OFFSET " + page.param(std::to_string(q.offset)) +
                              ") AS _r";
  // The count gets its own builder because parameter numbers restart at $1 in each statement.
  SqlBuilder total;
  const std::string countSql = "SELECT count(*) FROM " + name(table.name) + " WHERE " + total.where(table, q.where);

  // The page and the optional count run in one transaction for the user, so both see the same rows
  // under row-level security.
  auto [rowsJson, shown, count] = ctx.pool.transaction(user.userId, [&](Transaction& tx) {
    auto r = pq::query(tx.conn, pageSql, page.params());
    std::optional<long long> n;
    if (prefer.countExact) n = std::stoll(singleValue(pq::query(tx.conn, countSql, total.params())));
    return std::tuple{r.rows.at(0).at(0).value_or("[]"), std::stoll(r.rows.at(0).at(1).value_or("0")), n};
  });
  web::Response resp = rowsAnswer(req, std::move(rowsJson), 200);
  // Offset 10 with 5 rows shown gives "10-14", and no rows gives "*". The total stays "*" unless
  // count=exact was asked for.
  std::string range = shown > 0 ? std::to_string(q.offset) + "-" + std::to_string(q.offset + shown - 1) : "*";
  resp.header("Content-Range", range + "/" + (count ? std::to_string(*count) : "*"));
  return resp;
}

// The statement of a write and, when asked, the rows it wrote as a JSON array.
web::Response write(Context& ctx, const web::Request& req, const RequestUser& user, const std::string& statement,
                    SqlBuilder& sql, bool representation, int status, const std::string& returning) {
  // With representation, the statement becomes a CTE whose RETURNING rows are gathered into one
  // JSON array.
  std::string text = representation ? "WITH _w AS (" + statement + " RETURNING " + returning +
                                          ") SELECT coalesce(json_agg(_w), '[]') FROM _w"
                                    : statement;
  auto rowsJson = ctx.pool.transaction(user.userId, [&](Transaction& tx) {
    auto r = pq::query(tx.conn, text, sql.params());
    return representation ? singleValue(r) : std::string();
  });
  if (!representation) {
    web::Response r;
    // With no body to send, 200 becomes 204; other statuses are kept.
    r.status = status == 200 ? 204 : status;
    return r;
  }
  return rowsAnswer(req, std::move(rowsJson), status);
}

// A run of rows naming the same columns: one INSERT each, so that a column a row leaves out
// takes its default rather than NULL.
struct InsertRun {
  std::vector<const Column*> columns;
  json rows = json::array();
};

// Groups consecutive rows that name the same columns. nlohmann::json objects iterate their keys in
// sorted order, so key order within a row does not split a run. Rows {a,b}, {b,a}, {a} give two
// runs.
std::vector<InsertRun> insertRuns(const Table& table, const json& rows) {
  std::vector<InsertRun> runs;
  for (const auto& row : rows) {
    auto columns = bodyColumns(table, json::array({row}));
    if (runs.empty() || runs.back().columns != columns) runs.push_back({std::move(columns)});
    runs.back().rows.push_back(row);
  }
  return runs;
}

web::Response insert(Context& ctx, const web::Request& req, const RequestUser& user, const Table& table) {
  // on_conflict is accepted as a parameter only here.
  Query q = parseQuery(table, req.query, {"on_conflict"});
  if (!q.where.items.empty()) throw ApiError(400, "PGRST100", "Uma inserção não leva filtros.");
  const Prefer prefer = preferOf(req);
  json body = parseBody(req);
  // A single object is treated as a list of one.
  if (body.is_object()) body = json::array({body});
  if (!body.is_array() || body.empty()) throw ApiError(400, "PGRST102", "O corpo é um objeto ou uma lista de objetos.");

  std::vector<const Column*> target = q.onConflict;
  // Without on_conflict, a resolution falls back to the primary key's columns.
  if (!prefer.resolution.empty() && target.empty()) {
    for (const auto& k : table.primaryKey) target.push_back(table.column(k));
    if (target.empty()) throw ApiError(400, "PGRST100", "Falta on_conflict: a tabela não tem chave primária.");
  }
  std::string conflict;
  for (const Column* c : target) conflict += (conflict.empty() ? "" : ", ") + name(c->name);

  struct Statement {
    std::string text;
    SqlBuilder sql;
  };
  std::vector<Statement> statements;
  for (const auto& run : insertRuns(table, body)) {
    Statement& st = statements.emplace_back();
    std::string list, values;
    for (const Column* c : run.columns) {
      list += (list.empty() ? "" : ", ") + name(c->name);
      values += (values.empty() ? "_in." : ", _in.") + name(c->name);
    }
    st.text = "INSERT INTO " + name(table.name) + " (" + list + ") SELECT " + values +
              " FROM json_populate_recordset(NULL::" + name(table.name) + ", " + st.sql.param(run.rows.dump()) + ") AS _in";
    if (!prefer.resolution.empty()) {
      std::string updates;
      // merge-duplicates updates every inserted column outside the conflict target from the
      // proposed row. When no such column is left, or for ignore-duplicates, the statement uses DO
      // NOTHING.
      if (prefer.resolution == "merge-duplicates") {
        for (const Column* c : run.columns) {
          if (std::find(target.begin(), target.end(), c) != target.end()) continue;
          updates += (updates.empty() ? "" : ", ") + name(c->name) + " = EXCLUDED." + name(c->name);
        }
      }
      st.text += " ON CONFLICT (" + conflict + ")" + (updates.empty() ? " DO NOTHING" : " DO UPDATE SET " + updates);
    }
    if (prefer.representation) {
      st.text = "WITH _w AS (" + st.text + " RETURNING " + st.sql.selectList(table, q.select) +
                ") SELECT coalesce(json_agg(_w), '[]') FROM _w";
    }
  }
  // All runs share one transaction, so a failing run undoes the earlier ones. Written rows are
  // gathered in run order.
  json written = ctx.pool.transaction(user.userId, [&](Transaction& tx) {
    json all = json::array();
    for (auto& st : statements) {
      auto r = pq::query(tx.conn, st.text, st.sql.params());
      if (prefer.representation) {
        for (auto& row : json::parse(singleValue(r))) all.push_back(std::move(row));
      }
    }
    return all;
  });
  if (!prefer.representation) {
    web::Response r;
    r.status = 201;
    return r;
  }
  // The replace handler writes invalid UTF-8 in strings as replacement characters instead of
  // throwing.
  return rowsAnswer(req, written.dump(-1, ' ', false, json::error_handler_t::replace), 201);
}

void requireFilter(const Query& q) {
  // An UPDATE or DELETE with no filter would reach every row the caller can see, so it is refused.
  if (q.where.items.empty()) {
    throw ApiError(400, "21000", "Uma alteração ou remoção precisa de pelo menos um filtro.");
  }
}

web::Response update(Context& ctx, const web::Request& req, const RequestUser& user, const Table& table) {
  Query q = parseQuery(table, req.query);
  requireFilter(q);
  json body = parseBody(req);
  if (!body.is_object()) throw ApiError(400, "PGRST102", "O corpo de uma alteração é um objeto JSON.");
  const auto columns = bodyColumns(table, json::array({body}));
  SqlBuilder sql;
  std::string statement = "UPDATE " + name(table.name) + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    statement += (i ? ", " : "") + name(columns[i]->name) + " = _v." + name(columns[i]->name);
  }
  // The body becomes one record of the table's type, and each SET takes its column from that
  // record. The WHERE parameters are numbered after the body's parameter.
  statement += " FROM json_populate_record(NULL::" + name(table.name) + ", " + sql.param(body.dump()) + ") AS _v";
  statement += " WHERE " + sql.where(table, q.where);
  return write(ctx, req, user, statement, sql, preferOf(req).representation, 200, sql.selectList(table, q.select));
}

web::Response remove(Context& ctx, const web::Request& req, const RequestUser& user, const Table& table) {
  Query q = parseQuery(table, req.query);
  requireFilter(q);
  SqlBuilder sql;
  std::string statement = "DELETE FROM " + name(table.name) + " WHERE " + sql.where(table, q.where);
  return write(ctx, req, user, statement, sql, preferOf(req).representation, 200, sql.selectList(table, q.select));
}

void requireUser(const RequestUser& user) {
  if (!user.userId) throw ApiError(401, "PGRST301", "É preciso iniciar sessão.");
}

}  // namespace

web::Response table(Context& ctx, const web::Request& req, const RequestUser& user, const std::string& tableName) {
  requireUser(user);
  const Table& t = tableOf(ctx, tableName);
  // HEAD runs the same read as GET.
  if (req.method == "GET" || req.method == "HEAD") return read(ctx, req, user, t);
  if (req.method == "POST") return insert(ctx, req, user, t);
  if (req.method == "PATCH") return update(ctx, req, user, t);
  if (req.method == "DELETE") return remove(ctx, req, user, t);
  throw ApiError(405, "PGRST117", "Método não permitido.");
}

web::Response rpc(Context& ctx, const web::Request& req, const RequestUser& user, const std::string& fn) {
  const RpcRegistry::Entry* entry = ctx.functions.find(fn);
  if (!entry) throw ApiError(404, "PGRST202", "A função " + fn.substr(0, 64) + " não existe.");
  // Functions marked signedIn refuse anonymous callers; other functions also accept the anonymous
  // role.
  if (entry->signedIn) requireUser(user);
  // An empty body means no parameters.
  json params = req.body.empty() ? json::object() : parseBody(req);
  if (!params.is_object()) throw ApiError(400, "PGRST102", "Os parâmetros são um objeto JSON.");
  for (const auto& [key, value] : params.items()) {
    if (key.rfind("p_", 0) != 0) throw ApiError(400, "PGRST102", "Parâmetro sem o prefixo p_: " + key.substr(0, 64) + ".");
  }
  json result;
  try {
    // The function runs in the caller's transaction, so an exception it throws ends that
    // transaction.
    result = ctx.pool.transaction(user.userId, [&](Transaction& tx) {
      RpcCall call{tx, user, params};
      return entry->function(call);
    });
  } catch (const core::AppError& e) {
    // The shared rules' refusals: business refusals, their code as the hint.
    throw ApiError(400, "P0001", e.message(), e.code());
  } catch (const soci::postgresql_soci_error& e) {
    // A statement of the rule code (through SOCI) failed: keep PostgreSQL's state.
    throw pq::Error(e.sqlstate(), e.get_error_message());
  }
  return web::Response::json(result.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace nimbora::backend::rest
