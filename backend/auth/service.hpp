#pragma once
// The auth service behind /auth/v1: sign-up with e-mail confirmation, password and refresh-token
// grants, sign-out, recovery, the current user, TOTP factors and the health address. Stateless
// between requests: everything lives in PostgreSQL's `auth` schema, so any number of backend
// processes can serve one database.
#include <functional>
#include <optional>
#include <string>

#include <soci/soci.h>

#include "backend/auth/mail.hpp"
#include "backend/auth/settings.hpp"
#include "client/core/clock.hpp"
#include "client/web/http.hpp"

namespace nimbora::backend::auth {

// Runs the function inside one transaction on a connection of the backend's pool, committing
// when it returns and rolling back when it throws.
using Transact = std::function<void(const std::function<void(soci::session&)>&)>;

// A Transact over a SOCI connection pool.
Transact poolTransact(soci::connection_pool& pool);

// Who a request comes from, as its bearer token says.
struct RequestUser {
  std::string userId;
  std::string sessionId;
  std::string aal;
};

struct SessionPolicyAnswer {
  double idleMinutes = 30;
  double maxHours = 12;
  bool expired = false;
};

class AuthService {
 public:
  // Checks the settings (throws std::invalid_argument naming a missing one).
  AuthService(Transact transact, MailSender& mail, const core::Clock& clock, AuthSettings settings);

  // Answers a request whose path starts with "/auth/v1".
  web::Response handle(const web::Request& request) const;

  // The signed-in user of a REST or RPC call: a valid access token whose session still exists.
  // Nothing for a missing, forged or expired token or a signed-out session.
  std::optional<RequestUser> requestUser(const web::Request& request) const;

  // touch_session: records activity and answers the policy; `expired` once the session passed
  // its maximum age or was idle longer than allowed (it is then ended).
  SessionPolicyAnswer touchSession(const std::string& sessionId) const;
  // The same inside a transaction the caller holds (a server function's).
  SessionPolicyAnswer touchSession(soci::session& db, const std::string& sessionId) const;

  const AuthSettings& settings() const { return settings_; }

 private:
  struct Call;
  web::Response route(Call& call) const;

  Transact transact_;
  MailSender& mail_;
  const core::Clock& clock_;
  AuthSettings settings_;
};

}  // namespace nimbora::backend::auth
