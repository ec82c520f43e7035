#pragma once
// libpq for what SOCI does not give: scripts of several statements (migrations), set-up work,
// and the REST layer's statements, whose errors must keep PostgreSQL's SQL state, detail and
// hint. Values always go as parameters ($1, $2, … as text, typed by the server from context).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>

namespace nimbora::backend::pq {

// A failed statement, as PostgreSQL reported it.
class Error : public std::runtime_error {
 public:
  Error(std::string sqlState, const std::string& message, std::string detail = {}, std::string hint = {})
      : std::runtime_error(message), sqlState_(std::move(sqlState)), detail_(std::move(detail)), hint_(std::move(hint)) {}
  const std::string& sqlState() const { return sqlState_; }
  const std::string& detail() const { return detail_; }
  const std::string& hint() const { return hint_; }

 private:
  std::string sqlState_, detail_, hint_;
};

using Value = std::optional<std::string>;  // nullopt is SQL NULL
using Row = std::vector<Value>;

struct Rows {
  std::vector<Row> rows;
};

// On a connection someone else owns (a pooled SOCI session's).
void exec(PGconn* conn, const std::string& sql);
Rows query(PGconn* conn, const std::string& sql, const std::vector<Value>& params = {});

class Connection {
 public:
  // Throws Error when the connection cannot be made.
  explicit Connection(const std::string& conninfo);
  void exec(const std::string& sql) { pq::exec(native(), sql); }
  Rows query(const std::string& sql, const std::vector<Value>& params = {}) { return pq::query(native(), sql, params); }
  PGconn* native() const { return conn_.get(); }

 private:
  struct Close {
    void operator()(PGconn* c) const { PQfinish(c); }
  };
  std::unique_ptr<PGconn, Close> conn_;
};

// `conninfo` (a postgresql:// URL or key=value text) as key=value text with every value quoted:
// SOCI reads the text itself before libpq does and takes a URL apart wrongly. A text libpq cannot
// parse throws Error, whose message does not repeat the text (it may hold a password).
std::string keywordConninfo(const std::string& conninfo);

// An SQL identifier quoted for the statement text. Only for names the program holds itself
// (the schema's own, from the catalog), never for request text.
std::string quoteIdentifier(const std::string& name);

}  // namespace nimbora::backend::pq
