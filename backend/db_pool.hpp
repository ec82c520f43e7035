#pragma once
// PostgreSQL sessions (SOCI's postgresql back-end) shared by the request threads. Each piece of
// request work runs in one transaction whose first statement sets `request.user_id` for that
// transaction only (set_config(…, true), as SET LOCAL): the row-level policies read it, so a
// session handed to the next request carries nothing of the last one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <libpq-fe.h>
#include <soci/soci.h>

namespace nimbora::backend {

struct Transaction {
  soci::session& sql;  // for rule code through SOCI
  PGconn* conn;        // the same connection, for statements that need PostgreSQL's error fields
};

class DbPool {
 public:
  // Connects once at once, so that a wrong URL fails at start, and refuses a login role that is
  // a superuser or bypasses row-level security (pq::Error / std::runtime_error).
  DbPool(std::string conninfo, std::size_t size, std::chrono::milliseconds statementTimeout);
  ~DbPool();
  DbPool(const DbPool&) = delete;
  DbPool& operator=(const DbPool&) = delete;

  // `f` runs in one transaction for `userId` (nullopt: no user); it commits when `f` returns and
  // rolls back when it throws, and the exception propagates.
  template <class F>
  auto transaction(const std::optional<std::string>& userId, F&& f) -> std::invoke_result_t<F&, Transaction&> {
    using R = std::invoke_result_t<F&, Transaction&>;
    if constexpr (std::is_void_v<R>) {
      run(userId, [&](Transaction& tx) { f(tx); });
    } else {
      std::optional<R> out;
      run(userId, [&](Transaction& tx) { out.emplace(f(tx)); });
      return std::move(*out);
    }
  }

  // How many transactions were begun (the tests check that refused requests ran none).
  std::uint64_t transactionsBegun() const;

 private:
  struct Session;
  void run(const std::optional<std::string>& userId, const std::function<void(Transaction&)>& f);
  std::unique_ptr<Session> connect();
  std::unique_ptr<Session> lease();
  void giveBack(std::unique_ptr<Session> s);

  const std::string conninfo_;
  const std::size_t size_;
  const std::chrono::milliseconds statementTimeout_;
  mutable std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Session>> idle_;
  std::size_t open_ = 0;
  std::uint64_t begun_ = 0;
};

}  // namespace nimbora::backend
