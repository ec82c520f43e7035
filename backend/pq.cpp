/*
 * Wraps libpq so that failures become pq::Error carrying the server's SQL state, message, detail
 * and hint. exec sends its text as it is, so the text may hold several statements. query sends one
 * statement with text parameters and copies every cell into a string, with NULL as nullopt. Both
 * use check to judge a result, and Result frees that result on every path. Connection owns a
 * PGconn, while keywordConninfo and quoteIdentifier build text for connection strings and for
 * statements.
 */
#include "backend/pq.hpp"

namespace nimbora::backend::pq {

namespace {

struct ClearResult {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// Gives an empty string when there is no result or the server sent no such field.
std::string field(const PGresult* r, int code) {
  const char* v = r ? PQresultErrorField(r, code) : nullptr;
  return v ? v : "";
}

void check(PGconn* conn, const Result& r) {
  // A null result is handled as a fatal error, and its message then comes from the connection.
  const auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
  std::string state = field(r.get(), PG_DIAG_SQLSTATE);
  std::string message = field(r.get(), PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) {
    // The connection's message ends in a newline, which is trimmed so the error reads as one line.
    message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  }
  // No state means no answer from the server: the connection is gone.
  throw Error(state.empty() ? "08006" : state, message, field(r.get(), PG_DIAG_MESSAGE_DETAIL),
              field(r.get(), PG_DIAG_MESSAGE_HINT));
}

}  // namespace

void exec(PGconn* conn, const std::string& sql) {
  Result r(PQexec(conn, sql.c_str()));
  check(conn, r);
}

Rows query(PGconn* conn, const std::string& sql, const std::vector<Value>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) {
    // Parameters travel as C strings: one with a NUL would arrive cut short.
    if (p && p->find('\0') != std::string::npos) throw Error("22021", "Um valor contém um carácter nulo.");
    values.push_back(p ? p->c_str() : nullptr);
  }
  // With a null type array the server infers each parameter's type; the final 0 asks for results
  // as text.
  Result r(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  check(conn, r);
  Rows out;
  const int n = PQntuples(r.get()), cols = PQnfields(r.get());
  out.rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& row = out.rows.emplace_back();
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
      if (PQgetisnull(r.get(), i, c)) {
        row.emplace_back(std::nullopt);
      } else {
        // Copies by the reported length rather than up to a NUL.
        row.emplace_back(std::string(PQgetvalue(r.get(), i, c), static_cast<size_t>(PQgetlength(r.get(), i, c))));
      }
    }
  }
  return out;
}

Connection::Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
  // PQconnectdb returns null only when it could not allocate; every other failure shows in
  // PQstatus.
  if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
    std::string message = conn_ ? PQerrorMessage(conn_.get()) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw Error("08001", message);
  }
}

std::string keywordConninfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    if (error) PQfreemem(error);
    throw Error("08001", "o endereço da base de dados não é válido");
  }
  std::string out;
  // The options array ends at an entry with a null keyword, and options with no value are left
  // out. For example, the password it's becomes password='it\'s'.
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    out += (out.empty() ? "" : " ") + std::string(o->keyword) + "='";
    for (const char* c = o->val; *c; ++c) {
      if (*c == '\\' || *c == '\'') out += '\\';
      out += *c;
    }
    out += "'";
  }
  PQconninfoFree(options);
  return out;
}

std::string quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    // Doubles each double quote, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace nimbora::backend::pq
