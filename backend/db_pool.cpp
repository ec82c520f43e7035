/*
 * Hands out PostgreSQL sessions to request threads and runs each unit of work in a transaction on
 * one of them. run leases a session, begins, sets the request's user id, calls the work and
 * commits or rolls back, then gives the session back. lease and giveBack share idle_, open_ and
 * the condition variable under mutex_; open_ counts the sessions that exist, idle or leased, and
 * is kept at or below size_.
 */
#include "backend/db_pool.hpp"

#include <soci/postgresql/soci-postgresql.h>

#include "backend/api_error.hpp"
#include "backend/pq.hpp"

namespace nimbora::backend {

namespace {

constexpr std::chrono::seconds kLeaseWait{10};

}  // namespace

struct DbPool::Session {
  explicit Session(const std::string& conninfo) : sql(soci::postgresql, conninfo) {}
  soci::session sql;
  // Reaches the libpq connection inside SOCI's postgresql back-end, so pq:: calls and SOCI share
  // one session.
  PGconn* conn() { return static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_; }
};

DbPool::DbPool(std::string conninfo, std::size_t size, std::chrono::milliseconds statementTimeout)
    : conninfo_(pq::keywordConninfo(conninfo)), size_(size == 0 ? 1 : size), statementTimeout_(statementTimeout) {
  auto first = connect();
  auto rows = pq::query(first->conn(), "SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user");
  // No row, or a NULL answer, counts as a refusal.
  if (rows.rows.empty() || rows.rows[0][0].value_or("t") != "f") {
    throw std::runtime_error(
        "NIMBORA_DATABASE_URL liga como um papel que ignora a segurança por linha (superutilizador ou BYPASSRLS); "
        "use o papel nimbora_api");
  }
  std::lock_guard lock(mutex_);
  ++open_;
  idle_.push_back(std::move(first));
}

DbPool::~DbPool() = default;

std::unique_ptr<DbPool::Session> DbPool::connect() {
  std::unique_ptr<Session> s;
  try {
    s = std::make_unique<Session>(conninfo_);
  } catch (const soci::soci_error& e) {
    // libpq's text names the host and the role, never the password.
    throw pq::Error("08001", std::string("não foi possível ligar à base de dados: ") + e.get_error_message());
  }
  pq::exec(s->conn(), "SET application_name = 'nimbora-backend'");
  // PostgreSQL reads a bare number as milliseconds; 0 turns the timeout off.
  pq::exec(s->conn(), "SET statement_timeout = " + std::to_string(statementTimeout_.count()));
  // Times read through SOCI carry no zone: read them in UTC, as the rule code writes them.
  pq::exec(s->conn(), "SET TimeZone = 'UTC'");
  return s;
}

std::unique_ptr<DbPool::Session> DbPool::lease() {
  std::unique_lock lock(mutex_);
  // Waits up to 10 seconds for an idle session or room for a new one, then answers 503.
  if (!free_.wait_for(lock, kLeaseWait, [&] { return !idle_.empty() || open_ < size_; })) {
    throw ApiError(503, "08004", "Base de dados ocupada. Tente de novo.");
  }
  if (!idle_.empty()) {
    auto s = std::move(idle_.back());
    idle_.pop_back();
    return s;
  }
  // The slot is reserved before unlocking, so concurrent leases cannot open more than size_
  // sessions while this one connects.
  ++open_;
  lock.unlock();
  try {
    return connect();
  } catch (...) {
    // A failed connect frees its slot and wakes one waiter, which may then try to connect itself.
    lock.lock();
    --open_;
    free_.notify_one();
    throw;
  }
}

void DbPool::giveBack(std::unique_ptr<Session> s) {
  std::lock_guard lock(mutex_);
  // Only a connected session outside any transaction is reused; any other is destroyed when s goes
  // out of scope, and its slot is freed.
  if (s && PQstatus(s->conn()) == CONNECTION_OK && PQtransactionStatus(s->conn()) == PQTRANS_IDLE) {
    idle_.push_back(std::move(s));
  } else {
    --open_;  // a broken session is dropped; the next lease opens a new one
  }
  free_.notify_one();
}

void DbPool::run(const std::optional<std::string>& userId, const std::function<void(Transaction&)>& f) {
  auto s = lease();
  {
    std::lock_guard lock(mutex_);
    ++begun_;
  }
  try {
    pq::exec(s->conn(), "BEGIN");
    // The third argument true makes the setting local to this transaction; no user is sent as an
    // empty string.
    pq::query(s->conn(), "SELECT set_config('request.user_id', $1, true)", {userId.value_or("")});
    Transaction tx{s->sql, s->conn()};
    f(tx);
    pq::exec(s->conn(), "COMMIT");
  } catch (...) {
    // Rolls back only when the session is still connected and inside a transaction; if ROLLBACK
    // fails, giveBack finds the session not idle and drops it.
    if (PQstatus(s->conn()) == CONNECTION_OK && PQtransactionStatus(s->conn()) != PQTRANS_IDLE) {
      try {
        pq::exec(s->conn(), "ROLLBACK");
      } catch (...) {
        // The session is dropped below if it is no longer usable.
      }
    }
    giveBack(std::move(s));
    throw;
  }
  giveBack(std::move(s));
}

std::uint64_t DbPool::transactionsBegun() const {
  std::lock_guard lock(mutex_);
  return begun_;
}

}  // namespace nimbora::backend
