/*
 * Serves the /auth/v1 endpoints: signup, password and refresh-token grants, confirmation and
 * recovery links, reading and updating the user, logout, and TOTP factors. handle checks the
 * prefix, the publishable key and the JSON body, then route picks a handler, verifies the bearer
 * token for user endpoints and runs the handler inside one transaction through Transact, with
 * Handlers holding the session and the call's data. Handlers refuse by throwing ApiError; route
 * rolls the work back unless the error is marked to keep it. Refresh and one-time tokens are
 * stored only as SHA-256 digests.
 */
#include "backend/auth/service.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "backend/auth/crypto.hpp"
#include "backend/auth/jwt.hpp"
#include "backend/auth/qr.hpp"
#include "backend/auth/totp.hpp"
#include "client/accounts/password_rules.hpp"
#include "client/accounts/totp.hpp"
#include "client/core/app_error.hpp"

namespace nimbora::backend::auth {

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "/auth/v1";
// Passwords over this many bytes are refused before any hashing.
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxMetadataBytes = 16 * 1024;

// A refusal: the HTTP status and the body {code, error_code, msg}. The transaction rolls back,
// unless the refusal keeps what was done before it (a spent challenge, an ended session).
struct ApiError {
  // Also the numeric "code" of the body.
  int status;
  std::string errorCode;
  std::string message;
  // When set, route commits the transaction and answers the error, so deletions and counters done
  // before it persist.
  bool keep = false;
};

// Throws the default kind of refusal, which rolls back everything done in the transaction.
[[noreturn]] void refuse(int status, std::string errorCode, std::string message) {
  throw ApiError{status, std::move(errorCode), std::move(message)};
}

// Throws a refusal that keeps: route commits what was done before answering with it.
[[noreturn]] void refuseKeeping(int status, std::string errorCode, std::string message) {
  throw ApiError{status, std::move(errorCode), std::move(message), true};
}

web::Response answer(const json& body, int status = 200) {
  web::Response r = web::Response::json(body.dump(), status);
  // Bodies can carry tokens, so no answer may be cached.
  r.header("Cache-Control", "no-store");
  return r;
}

web::Response errorAnswer(const ApiError& e) {
  // code is the numeric status and error_code the machine-readable reason.
  return answer(json{{"code", e.status}, {"error_code", e.errorCode}, {"msg", e.message}}, e.status);
}

// SQL that reads a timestamptz as the ISO text browsers write.
std::string iso(const std::string& column) {
  // Formats as UTC with microseconds and a literal Z, in the same shape as the nowIso values the
  // handlers bind.
  return "to_char(" + column + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')";
}

bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Groups of 8-4-4-4-12 hexadecimal digits in either case; checking this before CAST(... AS
    // uuid) keeps malformed ids from ever reaching the cast.
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string trimLower(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string out(text.substr(b, e - b));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Emails are compared and stored in this trimmed lower-case form.
  return out;
}

// Non-space characters, "@", non-space characters, ".", non-space characters; printable ASCII
// without the characters a mail header would treat as syntax (the mail sender refuses them too).
bool validEmail(const std::string& email) {
  if (email.size() < 5 || email.size() > 254) return false;
  for (unsigned char c : email) {
    if (c <= ' ' || c >= 0x7F) return false;
  }
  if (email.find_first_of("<>,;\"\\()") != std::string::npos) return false;
  const auto at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) return false;
  const auto dot = email.find('.', at + 2);
  return dot != std::string::npos && dot + 1 < email.size();
}

std::string stringField(const json& body, const char* key) {
  const auto it = body.find(key);
  // A missing or non-string field reads as empty, so wrong types fail like absent values.
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void checkNewPassword(const std::string& password) {
  // Length is checked first, so passwordAcceptable and hashing never see over 1024 bytes.
  if (password.size() > kMaxPasswordBytes) refuse(422, "weak_password", "Password is too long");
  if (!accounts::passwordAcceptable(password)) {
    refuse(422, "weak_password", "Password should be at least 8 characters and contain letters and digits");
  }
}

// A hash to verify against when the account does not exist, so both answers take as long.
const std::string& decoyHash() {
  // Made once per process from a random password at today's cost, so verifying against it costs as
  // much as against a real hash.
  static const std::string hash = hashPassword(randomToken());
  return hash;
}

std::string origin(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  return trimLower(url.substr(0, end));
}

}  // namespace

// Shared by readDeployment and the AuthService constructor, so a bad setting is reported before
// any request.
void checkSettings(const AuthSettings& s) {
  if (s.jwtSecret.empty()) throw std::invalid_argument("falta a definição NIMBORA_JWT_SECRET");
  if (s.jwtSecret.size() < 32) throw std::invalid_argument("NIMBORA_JWT_SECRET tem de ter pelo menos 32 caracteres");
  if (origin(s.siteUrl).empty()) throw std::invalid_argument("falta a definição NIMBORA_SITE_URL (http(s)://anfitrião[:porta])");
  if (s.accessTokenTtl.count() <= 0) throw std::invalid_argument("NIMBORA_ACCESS_TOKEN_TTL tem de ser positivo");
}

Transact poolTransact(soci::connection_pool& pool) {
  // Each call borrows a pooled session and opens a transaction; it commits only if f returns, and
  // an exception leaves the uncommitted soci::transaction to roll back.
  return [&pool](const std::function<void(soci::session&)>& f) {
    soci::session db(pool);
    soci::transaction tx(db);
    f(db);
    tx.commit();
  };
}

// The request's data, gathered once so every step uses the same clock reading.
struct AuthService::Call {
  const web::Request& req;
  // Starts with "/" or is empty.
  std::string path;  // after the prefix
  core::TimePoint now;
  std::string nowIso;
  long long nowSeconds = 0;
  // Stays an empty object when the request has no body.
  json body;
};

namespace {

struct UserRow {
  // Every column is read as text; an empty confirmation or sign-in time means null.
  std::string id, email, passwordHash, confirmedAt, lastSignInAt, createdAt, updatedAt, metadata;
};

// The column order must match the into() order in loadUser.
const std::string kUserColumns = "id::text, email, encrypted_password, coalesce(" + iso("email_confirmed_at") +
                                 ", ''), coalesce(" + iso("last_sign_in_at") + ", ''), " + iso("created_at") + ", " +
                                 iso("updated_at") + ", user_metadata::text";

std::optional<UserRow> loadUser(soci::session& db, const std::string& where, const std::string& value) {
  UserRow u;
  // where is spliced into the SQL as a column name; only the value is bound.
  db << "SELECT " + kUserColumns + " FROM auth.users WHERE " + where + " = :v", soci::use(value), soci::into(u.id),
      soci::into(u.email), soci::into(u.passwordHash), soci::into(u.confirmedAt), soci::into(u.lastSignInAt),
      soci::into(u.createdAt), soci::into(u.updatedAt), soci::into(u.metadata);
  if (!db.got_data()) return std::nullopt;
  return u;
}

json nullable(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json factorsOf(soci::session& db, const std::string& userId) {
  json out = json::array();
  // Ordered by creation time, then id, so the list is stable across calls.
  soci::rowset<soci::row> rows = (db.prepare << "SELECT id::text, friendly_name, factor_type, status, " +
                                                    iso("created_at") + ", " + iso("updated_at") +
                                                    " FROM auth.mfa_factors WHERE user_id = CAST(:u AS uuid)"
                                                    " ORDER BY created_at, id",
                                  soci::use(userId));
  for (const auto& r : rows) {
    out.push_back({{"id", r.get<std::string>(0)},
                   {"friendly_name", r.get<std::string>(1)},
                   {"factor_type", r.get<std::string>(2)},
                   {"status", r.get<std::string>(3)},
                   {"created_at", r.get<std::string>(4)},
                   {"updated_at", r.get<std::string>(5)}});
  }
  return out;
}

json userJson(soci::session& db, const UserRow& u) {
  // Stored metadata that does not parse as an object is shown as {}.
  json metadata = json::parse(u.metadata, nullptr, false);
  if (!metadata.is_object()) metadata = json::object();
  return {
      {"id", u.id},
      {"aud", "authenticated"},
      {"role", "authenticated"},
      {"email", u.email},
      {"email_confirmed_at", nullable(u.confirmedAt)},
      {"confirmed_at", nullable(u.confirmedAt)},
      {"last_sign_in_at", nullable(u.lastSignInAt)},
      {"created_at", u.createdAt},
      {"updated_at", u.updatedAt},
      {"app_metadata", {{"provider", "email"}, {"providers", json::array({"email"})}}},
      {"user_metadata", metadata},
      {"identities", json::array({json{{"id", u.id},
                                       {"user_id", u.id},
                                       {"provider", "email"},
                                       {"identity_data", {{"sub", u.id}, {"email", u.email}}},
                                       {"created_at", u.createdAt},
                                       {"updated_at", u.updatedAt}}})},
      {"factors", factorsOf(db, u.id)},
  };
}

std::string newUuid(soci::session& db) {
  std::string id;
  // A database-made UUID, for answers that must look like a real new account.
  db << "SELECT gen_random_uuid()::text", soci::into(id);
  return id;
}

}  // namespace

AuthService::AuthService(Transact transact, MailSender& mail, const core::Clock& clock, AuthSettings settings)
    : transact_(std::move(transact)), mail_(mail), clock_(clock), settings_(std::move(settings)) {
  // A service built with bad settings fails here rather than on its first request.
  checkSettings(settings_);
}

web::Response AuthService::handle(const web::Request& request) const {
  Call call{request, {}, clock_.now(), {}, 0, json::object()};
  call.nowIso = core::isoTimestamp(call.now);
  // epochMs is divided down to whole seconds, the unit of the JWT iat and exp claims.
  call.nowSeconds = core::epochMs(call.now) / 1000;
  std::string_view path = request.path;
  // Paths outside the prefix get 404 without any key or body check.
  if (path.rfind(kPrefix, 0) != 0) return errorAnswer({404, "not_found", "Not found"});
  call.path = std::string(path.substr(std::string_view(kPrefix).size()));
  try {
    // The key is required only when one is configured, and the health path is exempt.
    if (!settings_.publishableKey.empty() && call.path != "/health") {
      const std::string key = request.header("apikey");
      if (key.empty()) refuse(401, "no_api_key", "No API key found in request");
      if (!constantTimeEquals(key, settings_.publishableKey)) refuse(401, "invalid_api_key", "Invalid API key");
    }
    // A body that is not a JSON object, an array included, is refused before routing.
    if (!request.body.empty()) {
      call.body = json::parse(request.body, nullptr, false);
      if (!call.body.is_object()) refuse(400, "bad_json", "Could not parse request body as JSON");
    }
    // route catches its own refusals; the catch below covers the key and body checks.
    return route(call);
  } catch (const ApiError& e) {
    return errorAnswer(e);
  }
}

namespace {

// What the handlers share: the database of the current transaction and the call.
class Handlers {
 public:
  // Holds references into the Call and the current session, so a Handlers must not outlive the
  // transaction call that builds it.
  Handlers(soci::session& db, const AuthSettings& settings, MailSender& mail, const web::Request& req,
           core::TimePoint now, const std::string& nowIso, long long nowSeconds, const json& body)
      : db_(db), s_(settings), mail_(mail), req_(req), now_(now), nowIso_(nowIso), nowSeconds_(nowSeconds),
        body_(body) {}

  web::Response signup() {
    const std::string email = trimLower(stringField(body_, "email"));
    const std::string password = stringField(body_, "password");
    if (!validEmail(email)) refuse(400, "validation_failed", "Unable to validate email address: invalid format");
    checkNewPassword(password);
    // data defaults to {}; a data value that is present but not an object is refused below.
    json metadata = body_.value("data", json::object());
    if (!metadata.is_object() || metadata.dump().size() > kMaxMetadataBytes) {
      refuse(400, "validation_failed", "User metadata must be a JSON object of at most 16 KB");
    }
    // Computed before any lookup so every branch links to the same allowed place.
    const std::string redirect = redirectTo("/verificar-email");
    if (auto existing = loadUser(db_, "email", email)) {
      if (!existing->confirmedAt.empty()) {
        // The same answer as a new account, but without identities and with nothing sent, so
        // the call does not reveal to others who holds an account.
        (void)verifyPassword(decoyHash(), password);
        // A fresh UUID from the database, with no row inserted.
        json fake = {{"id", newUuid(db_)},         {"aud", "authenticated"}, {"role", "authenticated"},
                     {"email", email},             {"created_at", nowIso_},  {"updated_at", nowIso_},
                     {"user_metadata", metadata},  {"identities", json::array()}, {"email_confirmed_at", nullptr},
                     {"confirmed_at", nullptr},    {"factors", json::array()}};
        return answer(fake);
      }
      // An unconfirmed account gets a new confirmation link replacing the old one; its password
      // and metadata are left as they were.
      sendLink(*existing, "confirmation", redirect, "signup");
      return answer(userJson(db_, *existing));
    }
    const std::string hash = hashPassword(password);
    const std::string metadataText = metadata.dump();
    std::string id;
    db_ << "INSERT INTO auth.users (email, encrypted_password, user_metadata, created_at, updated_at)"
           " VALUES (:e, :h, CAST(:m AS jsonb), CAST(:n AS timestamptz), CAST(:n2 AS timestamptz)) RETURNING id::text",
        soci::use(email), soci::use(hash), soci::use(metadataText), soci::use(nowIso_), soci::use(nowIso_),
        soci::into(id);
    // Read back so the answer carries the database's timestamps and id as text.
    const UserRow user = *loadUser(db_, "id", id);
    // If the mail cannot be sent, sendLink refuses with 500 and the new account is rolled back.
    sendLink(user, "confirmation", redirect, "signup");
    return answer(userJson(db_, user));
  }

  web::Response passwordGrant() {
    const std::string email = trimLower(stringField(body_, "email"));
    const std::string password = stringField(body_, "password");
    if (email.empty() || password.empty()) refuse(400, "validation_failed", "Missing email or password");
    const auto user = loadUser(db_, "email", email);
    // The hash is verified even when no user exists, against the decoy, so both cases take as
    // long; an over-long password fails before any hashing.
    const bool ok = password.size() <= kMaxPasswordBytes &&
                    verifyPassword(user ? user->passwordHash : decoyHash(), password);
    // Unknown email and wrong password give the same answer.
    if (!user || !ok) refuse(400, "invalid_credentials", "Invalid login credentials");
    // Tested only after the password matched, so only someone who knows the password learns the
    // account is unconfirmed.
    if (user->confirmedAt.empty()) refuse(400, "email_not_confirmed", "Email not confirmed");
    // The plain password is at hand only here, so an old-cost hash is upgraded on a successful
    // sign-in.
    if (passwordNeedsRehash(user->passwordHash)) {
      const std::string hash = hashPassword(password);
      db_ << "UPDATE auth.users SET encrypted_password = :h WHERE id = CAST(:u AS uuid)", soci::use(hash),
          soci::use(user->id);
    }
    return answer(startSession(*user, "password"));
  }

  web::Response refreshGrant() {
    const std::string token = stringField(body_, "refresh_token");
    // Length-capped before hashing, as an oversized token cannot be a real one.
    if (token.empty() || token.size() > 256) refuse(400, "validation_failed", "Missing refresh token");
    const std::string digest = tokenDigest(token);
    std::string sessionId;
    int revoked = 0;
    // FOR UPDATE locks the token row, so two refreshes with one token run one after the other and
    // the second sees it revoked.
    db_ << "SELECT session_id::text, CASE WHEN revoked THEN 1 ELSE 0 END FROM auth.refresh_tokens"
           " WHERE token_hash = :h FOR UPDATE",
        soci::use(digest), soci::into(sessionId), soci::into(revoked);
    if (!db_.got_data()) refuse(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    if (revoked) {
      // A used token came back: someone holds a copy. End the session for everyone holding one.
      db_ << "DELETE FROM auth.sessions WHERE id = CAST(:s AS uuid)", soci::use(sessionId);
      // Keeping commits the deletion, so the session stays ended even though the call is refused.
      refuseKeeping(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    std::string userId, aal, amr;
    double ageHours = 0;
    // The database computes the session's age in hours from the call's time.
    db_ << "SELECT user_id::text, aal, amr, extract(epoch FROM (CAST(:n AS timestamptz) - created_at)) / 3600.0"
           " FROM auth.sessions WHERE id = CAST(:s AS uuid)",
        soci::use(nowIso_), soci::use(sessionId), soci::into(userId), soci::into(aal), soci::into(amr),
        soci::into(ageHours);
    if (!db_.got_data()) refuse(400, "session_not_found", "Invalid Refresh Token: Session Not Found");
    // maxHours is an absolute lifetime: a session that old is deleted whatever its activity, and
    // the deletion is kept.
    if (ageHours >= s_.maxHours) {
      db_ << "DELETE FROM auth.sessions WHERE id = CAST(:s AS uuid)", soci::use(sessionId);
      refuseKeeping(400, "session_expired", "Session Expired");
    }
    // Each refresh token works once: it is revoked here and sessionJson issues a new one.
    db_ << "UPDATE auth.refresh_tokens SET revoked = true WHERE token_hash = :h", soci::use(digest);
    db_ << "UPDATE auth.sessions SET refreshed_at = CAST(:n AS timestamptz) WHERE id = CAST(:s AS uuid)",
        soci::use(nowIso_), soci::use(sessionId);
    const UserRow user = *loadUser(db_, "id", userId);
    // The session's stored aal and amr carry over, so a session raised to aal2 stays there across
    // refreshes.
    return answer(sessionJson(user, sessionId, aal, amr));
  }

  web::Response logout(const RequestUser& who) {
    // Without a scope every session of the user ends.
    const std::string scope = req_.queryParam("scope").empty() ? "global" : req_.queryParam("scope");
    if (scope == "local") {
      db_ << "DELETE FROM auth.sessions WHERE id = CAST(:s AS uuid)", soci::use(who.sessionId);
    } else if (scope == "global") {
      db_ << "DELETE FROM auth.sessions WHERE user_id = CAST(:u AS uuid)", soci::use(who.userId);
    } else if (scope == "others") {
      db_ << "DELETE FROM auth.sessions WHERE user_id = CAST(:u AS uuid) AND id <> CAST(:s AS uuid)",
          soci::use(who.userId), soci::use(who.sessionId);
    } else {
      // Any other scope is refused and nothing is deleted, as the refusal rolls back.
      refuse(400, "validation_failed", "Unsupported logout scope");
    }
    web::Response r;
    // 204 with no body.
    r.status = 204;
    r.header("Cache-Control", "no-store");
    return r;
  }

  web::Response recover() {
    const std::string email = trimLower(stringField(body_, "email"));
    if (!validEmail(email)) refuse(400, "validation_failed", "Unable to validate email address: invalid format");
    const std::string redirect = redirectTo("/redefinir");
    // The answer is {} whether or not the account exists, so the call does not reveal who holds
    // one; unconfirmed accounts get a recovery link too.
    if (const auto user = loadUser(db_, "email", email)) sendLink(*user, "recovery", redirect, "recovery");
    return answer(json::object());
  }

  web::Response resend() {
    const std::string type = stringField(body_, "type");
    // Only signup confirmations can be sent again.
    if (type != "signup") refuse(400, "validation_failed", "Unsupported resend type");
    const std::string email = trimLower(stringField(body_, "email"));
    if (!validEmail(email)) refuse(400, "validation_failed", "Unable to validate email address: invalid format");
    const std::string redirect = redirectTo("/verificar-email");
    const auto user = loadUser(db_, "email", email);
    // A link is sent only to unconfirmed accounts; the answer is the same in every case.
    if (user && user->confirmedAt.empty()) sendLink(*user, "confirmation", redirect, "signup");
    return answer(json::object());
  }

  web::Response verify() {
    const std::string type = stringField(body_, "type");
    const std::string token = stringField(body_, "token");
    std::string kind;
    // "signup" and "email" both use confirmation tokens.
    if (type == "signup" || type == "email") kind = "confirmation";
    else if (type == "recovery") kind = "recovery";
    else refuse(400, "validation_failed", "Verify requires a verification type");
    // Malformed and unknown tokens get the same answer.
    if (token.empty() || token.size() > 256) refuse(403, "otp_expired", "Token has expired or is invalid");
    const std::string digest = tokenDigest(token);
    std::string userId;
    // DELETE ... RETURNING spends the token in the same statement that finds it, so a second use
    // finds nothing; an expired token matches nothing and stays in the table.
    db_ << "DELETE FROM auth.one_time_tokens WHERE token_hash = :h AND kind = :k"
           " AND expires_at > CAST(:n AS timestamptz) RETURNING user_id::text",
        soci::use(digest), soci::use(kind), soci::use(nowIso_), soci::into(userId);
    if (!db_.got_data()) refuse(403, "otp_expired", "Token has expired or is invalid");
    // Either link proves the mailbox, so both confirm the address.
    db_ << "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, CAST(:n AS timestamptz)),"
           " updated_at = CAST(:n2 AS timestamptz) WHERE id = CAST(:u AS uuid)",
        soci::use(nowIso_), soci::use(nowIso_), soci::use(userId);
    const UserRow user = *loadUser(db_, "id", userId);
    // A recovery link opens a session with amr "recovery", a confirmation link one with "otp".
    return answer(startSession(user, kind == "recovery" ? "recovery" : "otp"));
  }

  // The user row is dereferenced directly; route has already checked that a session exists for
  // this user id.
  web::Response getUser(const RequestUser& who) { return answer(userJson(db_, *loadUser(db_, "id", who.userId))); }

  web::Response putUser(const RequestUser& who) {
    const UserRow user = *loadUser(db_, "id", who.userId);
    // An email equal to the current one after trimming and lower-casing passes; any other is
    // refused before anything changes.
    if (body_.contains("email") && trimLower(stringField(body_, "email")) != user.email) {
      refuse(422, "email_change_not_supported", "Changing the email address is not supported");
    }
    if (body_.contains("password")) {
      const std::string password = stringField(body_, "password");
      checkNewPassword(password);
      // A password matching the current hash is refused as unchanged.
      if (verifyPassword(user.passwordHash, password)) {
        refuse(422, "same_password", "New password should be different from the old password.");
      }
      const std::string hash = hashPassword(password);
      db_ << "UPDATE auth.users SET encrypted_password = :h, updated_at = CAST(:n AS timestamptz)"
             " WHERE id = CAST(:u AS uuid)",
          soci::use(hash), soci::use(nowIso_), soci::use(who.userId);
      // Every other device signs in again with the new password; a recovery link is used up.
      db_ << "DELETE FROM auth.sessions WHERE user_id = CAST(:u AS uuid) AND id <> CAST(:s AS uuid)",
          soci::use(who.userId), soci::use(who.sessionId);
      // Outstanding recovery links stop working once the password is changed.
      db_ << "DELETE FROM auth.one_time_tokens WHERE user_id = CAST(:u AS uuid) AND kind = 'recovery'",
          soci::use(who.userId);
    }
    if (body_.contains("data")) {
      const json& data = body_["data"];
      if (!data.is_object() || data.dump().size() > kMaxMetadataBytes) {
        refuse(400, "validation_failed", "User metadata must be a JSON object of at most 16 KB");
      }
      const std::string patch = data.dump();
      // jsonb || merges at the top level only: {"a":1,"b":2} patched with {"b":3} becomes
      // {"a":1,"b":3}, and nested objects are replaced whole.
      db_ << "UPDATE auth.users SET user_metadata = user_metadata || CAST(:d AS jsonb),"
             " updated_at = CAST(:n AS timestamptz) WHERE id = CAST(:u AS uuid)",
          soci::use(patch), soci::use(nowIso_), soci::use(who.userId);
    }
    // Read again so the answer shows every change made above.
    return answer(userJson(db_, *loadUser(db_, "id", who.userId)));
  }

  web::Response enrol(const RequestUser& who) {
    if (stringField(body_, "factor_type") != "totp") refuse(422, "mfa_factor_type", "Only TOTP factors are supported");
    std::string friendly = stringField(body_, "friendly_name");
    if (friendly.size() > 120) refuse(422, "validation_failed", "Friendly name is too long");
    int verified = 0, total = 0;
    // Verified factors and all factors are counted in one query.
    db_ << "SELECT count(*) FILTER (WHERE status = 'verified'), count(*) FROM auth.mfa_factors"
           " WHERE user_id = CAST(:u AS uuid)",
        soci::use(who.userId), soci::into(verified), soci::into(total);
    // The first factor can be added at aal1; once one is verified, adding another needs a session
    // raised with it.
    if (verified > 0 && who.aal != "aal2") refuse(403, "insufficient_aal", "AAL2 required to enroll a new factor");
    // The limit of 10 counts unverified factors too.
    if (total >= 10) refuse(422, "too_many_factors", "Maximum number of factors reached, unenroll to continue");
    // The new secret is stored in the factor row and returned in this one answer, with its URI and
    // QR image.
    const std::string secret = accounts::newTotpSecret();
    std::string id;
    db_ << "INSERT INTO auth.mfa_factors (user_id, friendly_name, secret, created_at, updated_at)"
           " VALUES (CAST(:u AS uuid), :f, :s, CAST(:n AS timestamptz), CAST(:n2 AS timestamptz)) RETURNING id::text",
        soci::use(who.userId), soci::use(friendly), soci::use(secret), soci::use(nowIso_), soci::use(nowIso_),
        soci::into(id);
    const UserRow user = *loadUser(db_, "id", who.userId);
    // Without an issuer field the default issuer is used.
    const std::string issuer = body_.contains("issuer") ? stringField(body_, "issuer") : accounts::kTotpIssuer;
    const std::string uri = accounts::otpauthUri(user.email, secret, issuer);
    return answer({{"id", id},
                   {"type", "totp"},
                   {"friendly_name", friendly},
                   {"totp", {{"secret", secret}, {"uri", uri}, {"qr_code", qrSvgDataUri(uri)}}}});
  }

  web::Response challenge(const RequestUser& who, const std::string& factorId) {
    // Ownership first, so another user's factor gets 404 rather than a lock message.
    ownFactor(who, factorId);
    refuseWhileLocked(factorId);
    std::string id, expires;
    const long long ttl = std::chrono::duration_cast<std::chrono::seconds>(s_.challengeTtl).count();
    db_ << "INSERT INTO auth.mfa_challenges (factor_id, created_at, expires_at)"
           " VALUES (CAST(:f AS uuid), CAST(:n AS timestamptz), CAST(:n2 AS timestamptz) + make_interval(secs => :t))"
           " RETURNING id::text, extract(epoch FROM expires_at)::bigint::text",
        soci::use(factorId), soci::use(nowIso_), soci::use(nowIso_), soci::use(ttl), soci::into(id), soci::into(expires);
    // expires_at is Unix seconds, read from the database as text.
    return answer({{"id", id}, {"type", "totp"}, {"expires_at", std::stoll(expires)}});
  }

  web::Response verifyFactor(const RequestUser& who, const std::string& factorId) {
    const std::string secret = ownFactor(who, factorId);
    const std::string challengeId = stringField(body_, "challenge_id");
    // A malformed id gets the same answer as a missing one, before any cast to uuid.
    if (!isUuid(challengeId)) refuse(422, "mfa_challenge_expired", "Challenge ID not found or expired");
    std::string found;
    // A challenge answers once, right or wrong.
    db_ << "DELETE FROM auth.mfa_challenges WHERE id = CAST(:c AS uuid) AND factor_id = CAST(:f AS uuid)"
           " AND expires_at > CAST(:n AS timestamptz) RETURNING id::text",
        soci::use(challengeId), soci::use(factorId), soci::use(nowIso_), soci::into(found);
    // The deletion is kept on a wrong code, as that refusal keeps, and undone on every other
    // refusal.
    if (!db_.got_data()) refuse(422, "mfa_challenge_expired", "Challenge ID not found or expired");
    // This refusal rolls back, so a locked factor does not spend the challenge.
    refuseWhileLocked(factorId);
    long long lastUsed = 0;
    soci::indicator lastUsedInd = soci::i_null;
    // FOR UPDATE serialises concurrent verifications of one factor around last_used_step.
    db_ << "SELECT last_used_step FROM auth.mfa_factors WHERE id = CAST(:f AS uuid) FOR UPDATE", soci::use(factorId),
        soci::into(lastUsed, lastUsedInd);
    std::optional<std::uint64_t> previous;
    // A null last step means no code has been accepted yet.
    if (lastUsedInd == soci::i_ok) previous = static_cast<std::uint64_t>(lastUsed);
    // The stored last step goes to matchTotp with the code; an empty result is a failure.
    const auto step = matchTotp(secret, stringField(body_, "code"), now_, previous);
    if (!step) {
      const long long lockSeconds = std::chrono::duration_cast<std::chrono::seconds>(s_.factorLockout).count();
      // Both CASE branches read the old failed_attempts. With 5 allowed failures, failures one to
      // four raise the counter, and the fifth sets locked_until to now plus the lockout and resets
      // the counter to 0.
      db_ << "UPDATE auth.mfa_factors SET"
             " locked_until = CASE WHEN failed_attempts + 1 >= :max"
             "   THEN CAST(:n AS timestamptz) + make_interval(secs => :t) ELSE locked_until END,"
             " failed_attempts = CASE WHEN failed_attempts + 1 >= :max2 THEN 0 ELSE failed_attempts + 1 END"
             " WHERE id = CAST(:f AS uuid)",
          soci::use(s_.factorMaxFailures), soci::use(nowIso_), soci::use(lockSeconds), soci::use(s_.factorMaxFailures),
          soci::use(factorId);
      // Keeping commits the counter update and the spent challenge.
      refuseKeeping(422, "mfa_verification_failed", "Invalid TOTP code entered");
    }
    const long long usedStep = static_cast<long long>(*step);
    // A successful code also verifies an unverified factor and clears its failure count.
    db_ << "UPDATE auth.mfa_factors SET status = 'verified', last_used_step = :s, failed_attempts = 0,"
           " updated_at = CAST(:n AS timestamptz) WHERE id = CAST(:f AS uuid)",
        soci::use(usedStep), soci::use(nowIso_), soci::use(factorId);
    // The session is raised to aal2 and tied to this factor, so unenrolling it lowers the session
    // again.
    db_ << "UPDATE auth.sessions SET aal = 'aal2', amr = 'totp', factor_id = CAST(:f AS uuid) WHERE id = CAST(:s AS uuid)",
        soci::use(factorId), soci::use(who.sessionId);
    // Tokens handed out at aal1 for this session are replaced by the new pair.
    db_ << "UPDATE auth.refresh_tokens SET revoked = true WHERE session_id = CAST(:s AS uuid)", soci::use(who.sessionId);
    const UserRow user = *loadUser(db_, "id", who.userId);
    // sessionJson issues a fresh refresh token and an aal2 access token for the same session.
    return answer(sessionJson(user, who.sessionId, "aal2", "totp"));
  }

  web::Response unenrol(const RequestUser& who, const std::string& factorId) {
    ownFactor(who, factorId);
    std::string status;
    db_ << "SELECT status FROM auth.mfa_factors WHERE id = CAST(:f AS uuid)", soci::use(factorId), soci::into(status);
    // An unverified factor can be removed at aal1; a verified one needs aal2.
    if (status == "verified" && who.aal != "aal2") {
      refuse(403, "insufficient_aal", "AAL2 required to unenroll verified factor");
    }
    db_ << "DELETE FROM auth.mfa_factors WHERE id = CAST(:f AS uuid)", soci::use(factorId);
    // Sessions raised with it fall back to one factor.
    db_ << "UPDATE auth.sessions SET aal = 'aal1', factor_id = NULL WHERE factor_id = CAST(:f AS uuid)",
        soci::use(factorId);
    return answer({{"id", factorId}});
  }

 private:
  // The factor's secret, when it belongs to the caller; else 404.
  std::string ownFactor(const RequestUser& who, const std::string& factorId) {
    // A factor of another user gets the same 404 as an unknown one.
    if (!isUuid(factorId)) refuse(404, "mfa_factor_not_found", "Factor not found");
    std::string secret;
    db_ << "SELECT secret FROM auth.mfa_factors WHERE id = CAST(:f AS uuid) AND user_id = CAST(:u AS uuid)",
        soci::use(factorId), soci::use(who.userId), soci::into(secret);
    if (!db_.got_data()) refuse(404, "mfa_factor_not_found", "Factor not found");
    return secret;
  }

  void refuseWhileLocked(const std::string& factorId) {
    // A null locked_until makes the comparison null and the CASE 0, so the factor is not locked.
    int locked = 0;
    db_ << "SELECT CASE WHEN locked_until > CAST(:n AS timestamptz) THEN 1 ELSE 0 END FROM auth.mfa_factors"
           " WHERE id = CAST(:f AS uuid)",
        soci::use(nowIso_), soci::use(factorId), soci::into(locked);
    if (locked) refuse(429, "too_many_attempts", "Too many failed attempts for this factor, try again later");
  }

  // The redirect_to query parameter when it leads to the site or an allowed origin, else the
  // site's own page: a link must never carry a token to someone else's address.
  std::string redirectTo(const std::string& defaultPath) const {
    const std::string asked = req_.queryParam("redirect_to");
    // Over-long values, fragments, line breaks and spaces are never used as a redirect.
    if (!asked.empty() && asked.size() <= 2048 && asked.find_first_of("#\r\n ") == std::string::npos) {
      const std::string o = origin(asked);
      if (!o.empty() && (o == origin(s_.siteUrl) ||
                         std::any_of(s_.redirectOrigins.begin(), s_.redirectOrigins.end(),
                                     [&](const std::string& allowed) { return origin(allowed) == o; }))) {
        return asked;
      }
    }
    std::string base = s_.siteUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + defaultPath;
  }

  void sendLink(const UserRow& user, const std::string& kind, const std::string& redirect, const std::string& type) {
    // The plain token goes only into the mail; the database keeps its digest.
    const std::string token = randomToken();
    const std::string digest = tokenDigest(token);
    const long long ttl = kind == "recovery"
                              ? std::chrono::duration_cast<std::chrono::seconds>(s_.recoveryTtl).count()
                              : std::chrono::duration_cast<std::chrono::seconds>(s_.confirmationTtl).count();
    // One live token per user and kind: the upsert replaces the hash and expiry, so an earlier
    // link for the same kind stops working.
    db_ << "INSERT INTO auth.one_time_tokens (user_id, kind, token_hash, created_at, expires_at)"
           " VALUES (CAST(:u AS uuid), :k, :h, CAST(:n AS timestamptz), CAST(:n2 AS timestamptz) + make_interval(secs => :t))"
           " ON CONFLICT (user_id, kind) DO UPDATE SET token_hash = EXCLUDED.token_hash,"
           " created_at = EXCLUDED.created_at, expires_at = EXCLUDED.expires_at",
        soci::use(user.id), soci::use(kind), soci::use(digest), soci::use(nowIso_), soci::use(nowIso_), soci::use(ttl);
    // The token is appended with "?" or "&" depending on whether the redirect already has a query.
    const std::string link = redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "token=" + token +
                             "&type=" + type;
    MailMessage message;
    message.to = user.email;
    if (kind == "recovery") {
      message.subject = "Recuperar palavra-passe · Nimbora+";
      message.text = "Pediu uma nova palavra-passe para a sua conta Nimbora+.\n\nAbra este link para escolher uma "
                     "nova palavra-passe (válido durante 30 minutos):\n\n" +
                     link + "\n\nSe não fez este pedido, ignore este email.\n";
    } else {
      message.subject = "Confirme o seu email · Nimbora+";
      message.text = "Bem-vindo ao Nimbora+.\n\nAbra este link para confirmar o seu email e ativar a conta:\n\n" +
                     link + "\n\nSe não criou esta conta, ignore este email.\n";
    }
    // The mail goes out inside the transaction; a failure refuses with 500 and rolls back the
    // token row.
    try {
      mail_.send(message);
    } catch (const std::exception&) {
      // The transaction rolls back: no token is left that nobody received.
      refuse(500, "email_send_failed", kind == "recovery" ? "Error sending recovery email"
                                                          : "Error sending confirmation email");
    }
  }

  json startSession(const UserRow& user, const std::string& amr) {
    std::string sessionId;
    // The session row is created without an aal; the first access token is issued at aal1.
    db_ << "INSERT INTO auth.sessions (user_id, amr, created_at, last_activity_at)"
           " VALUES (CAST(:u AS uuid), :a, CAST(:n AS timestamptz), CAST(:n2 AS timestamptz)) RETURNING id::text",
        soci::use(user.id), soci::use(amr), soci::use(nowIso_), soci::use(nowIso_), soci::into(sessionId);
    db_ << "UPDATE auth.users SET last_sign_in_at = CAST(:n AS timestamptz) WHERE id = CAST(:u AS uuid)",
        soci::use(nowIso_), soci::use(user.id);
    // Read back so last_sign_in_at in the answer is the one just set.
    return sessionJson(*loadUser(db_, "id", user.id), sessionId, "aal1", amr);
  }

  json sessionJson(const UserRow& user, const std::string& sessionId, const std::string& aal, const std::string& amr) {
    // Every call stores a new refresh token for the session.
    const std::string refresh = randomToken();
    const std::string digest = tokenDigest(refresh);
    db_ << "INSERT INTO auth.refresh_tokens (session_id, token_hash, created_at)"
           " VALUES (CAST(:s AS uuid), :h, CAST(:n AS timestamptz))",
        soci::use(sessionId), soci::use(digest), soci::use(nowIso_);
    AccessClaims claims;
    claims.sub = user.id;
    claims.sessionId = sessionId;
    claims.email = user.email;
    claims.aal = aal;
    claims.amr = amr;
    claims.iat = nowSeconds_;
    // With now 1000 and a TTL of 3600, exp is 4600 and expires_in 3600.
    claims.exp = nowSeconds_ + s_.accessTokenTtl.count();
    return {{"access_token", signAccessToken(claims, s_.jwtSecret)},
            {"token_type", "bearer"},
            {"expires_in", s_.accessTokenTtl.count()},
            {"expires_at", claims.exp},
            {"refresh_token", refresh},
            {"user", userJson(db_, user)}};
  }

  // All references point into the Call and the transaction that build this object.
  soci::session& db_;
  const AuthSettings& s_;
  MailSender& mail_;
  const web::Request& req_;
  core::TimePoint now_;
  const std::string& nowIso_;
  long long nowSeconds_;
  const json& body_;
};

std::optional<RequestUser> bearer(const web::Request& req, const AuthSettings& s, long long nowSeconds,
                                  TokenStatus* status) {
  const std::string header = req.header("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // The scheme word is matched case-insensitively, and the header must have something after
  // "Bearer ".
  if (header.size() <= kBearer.size() ||
      !std::equal(kBearer.begin(), kBearer.end(), header.begin(),
                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
    if (status) *status = TokenStatus::invalid;
    return std::nullopt;
  }
  // Only the token text after the scheme is verified.
  const VerifiedToken v = verifyAccessToken(std::string_view(header).substr(kBearer.size()), s.jwtSecret, nowSeconds);
  // The status is reported even for expired tokens, so route can word its answer.
  if (status) *status = v.status;
  if (v.status != TokenStatus::valid) return std::nullopt;
  return RequestUser{v.claims.sub, v.claims.sessionId, v.claims.aal};
}

bool sessionAlive(soci::session& db, const RequestUser& who) {
  // Claims that are not UUIDs fail here, before any cast in SQL.
  if (!isUuid(who.sessionId) || !isUuid(who.userId)) return false;
  int one = 0;
  // A valid signature is not enough: the session must still exist for that user, so logout and
  // session deletion end tokens before their expiry.
  db << "SELECT 1 FROM auth.sessions WHERE id = CAST(:s AS uuid) AND user_id = CAST(:u AS uuid)",
      soci::use(who.sessionId), soci::use(who.userId), soci::into(one);
  return db.got_data();
}

}  // namespace

web::Response AuthService::route(Call& call) const {
  const std::string& m = call.req.method;
  const std::string& p = call.path;
  // Health answers before any route or token check, for GET and HEAD only.
  if (p == "/health" || p == "/health/") {
    if (m != "GET" && m != "HEAD") return errorAnswer({405, "method_not_allowed", "Method not allowed"});
    return answer({{"name", "nimbora-auth"}, {"version", "1.0.0"}, {"description", "Nimbora+ auth service"}});
  }

  using Action = std::function<web::Response(Handlers&, const std::optional<RequestUser>&)>;
  // Routes need a bearer token unless they clear this flag.
  bool needsUser = true;
  Action action;
  std::string factorId;
  if (p.rfind("/factors/", 0) == 0) {
    // Drops "/factors/": "/factors/abc/verify" gives factorId "abc" and tail "/verify".
    const std::string rest = p.substr(9);
    const auto slash = rest.find('/');
    factorId = rest.substr(0, slash);
    const std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
    // The lambdas capture factorId by reference; it lives until route returns, after transact_ has
    // run them.
    if (tail.empty() && m == "DELETE") action = [&](Handlers& h, const auto& u) { return h.unenrol(*u, factorId); };
    else if (tail == "/challenge" && m == "POST") action = [&](Handlers& h, const auto& u) { return h.challenge(*u, factorId); };
    else if (tail == "/verify" && m == "POST") action = [&](Handlers& h, const auto& u) { return h.verifyFactor(*u, factorId); };
  } else if (m == "POST" && p == "/signup") {
    needsUser = false;
    action = [](Handlers& h, const auto&) { return h.signup(); };
  } else if (m == "POST" && p == "/token") {
    needsUser = false;
    // The grant type comes from the query string, not the body.
    const std::string grant = call.req.queryParam("grant_type");
    if (grant == "password") action = [](Handlers& h, const auto&) { return h.passwordGrant(); };
    else if (grant == "refresh_token") action = [](Handlers& h, const auto&) { return h.refreshGrant(); };
    else return errorAnswer({400, "unsupported_grant_type", "Unsupported grant type"});
  } else if (m == "POST" && p == "/recover") {
    needsUser = false;
    action = [](Handlers& h, const auto&) { return h.recover(); };
  } else if (m == "POST" && p == "/resend") {
    needsUser = false;
    action = [](Handlers& h, const auto&) { return h.resend(); };
  } else if (m == "POST" && p == "/verify") {
    needsUser = false;
    action = [](Handlers& h, const auto&) { return h.verify(); };
  } else if (m == "POST" && p == "/logout") {
    action = [](Handlers& h, const auto& u) { return h.logout(*u); };
  } else if (m == "GET" && p == "/user") {
    action = [](Handlers& h, const auto& u) { return h.getUser(*u); };
  } else if (m == "PUT" && p == "/user") {
    action = [](Handlers& h, const auto& u) { return h.putUser(*u); };
  } else if (m == "POST" && p == "/factors") {
    action = [](Handlers& h, const auto& u) { return h.enrol(*u); };
  }
  // Unknown paths and unsupported methods alike get 404.
  if (!action) return errorAnswer({404, "not_found", "Not found"});

  std::optional<RequestUser> who;
  if (needsUser) {
    // A missing header and a bad token are told apart: no_authorization here, bad_jwt below.
    if (call.req.header("Authorization").empty()) {
      return errorAnswer({401, "no_authorization", "This endpoint requires a Bearer token"});
    }
    TokenStatus status = TokenStatus::invalid;
    who = bearer(call.req, settings_, call.nowSeconds, &status);
    if (!who) {
      return errorAnswer({401, "bad_jwt", status == TokenStatus::expired ? "invalid JWT: token is expired"
                                                                          : "invalid JWT: unable to verify the token"});
    }
  }
  web::Response response;
  try {
    transact_([&](soci::session& db) {
      // The session check runs in the same transaction as the handler.
      if (who && !sessionAlive(db, *who)) {
        refuse(401, "session_not_found", "Session from session_id claim in JWT does not exist");
      }
      Handlers handlers(db, settings_, mail_, call.req, call.now, call.nowIso, call.nowSeconds, call.body);
      try {
        response = action(handlers, who);
      } catch (const ApiError& e) {
        // Refusals that do not keep escape transact_, so the transaction rolls back.
        if (!e.keep) throw;
        // Keeping refusals return normally from the lambda, so the transaction commits.
        response = errorAnswer(e);  // and commit
      }
    });
  } catch (const ApiError& e) {
    return errorAnswer(e);
  }
  return response;
}

// For callers outside these endpoints: a valid token whose session still exists, checked in its
// own transaction, with no detail on why it failed.
std::optional<RequestUser> AuthService::requestUser(const web::Request& request) const {
  const auto now = clock_.now();
  auto who = bearer(request, settings_, core::epochMs(now) / 1000, nullptr);
  if (!who) return std::nullopt;
  bool alive = false;
  transact_([&](soci::session& db) { alive = sessionAlive(db, *who); });
  if (!alive) return std::nullopt;
  return who;
}

SessionPolicyAnswer AuthService::touchSession(const std::string& sessionId) const {
  SessionPolicyAnswer out;
  // The same check in a transaction of its own.
  transact_([&](soci::session& db) { out = touchSession(db, sessionId); });
  return out;
}

SessionPolicyAnswer AuthService::touchSession(soci::session& db, const std::string& sessionId) const {
  // The answer always carries the configured limits; only expired changes.
  SessionPolicyAnswer out{settings_.idleMinutes, settings_.maxHours, false};
  // A malformed id is expired without touching the database.
  if (!isUuid(sessionId)) {
    out.expired = true;
    return out;
  }
  const std::string nowIso = core::isoTimestamp(clock_.now());
  double ageHours = 0, idleMinutes = 0;
  // FOR UPDATE locks the session row while its age and idle time are judged and updated.
  db << "SELECT extract(epoch FROM (CAST(:n AS timestamptz) - created_at)) / 3600.0,"
        " extract(epoch FROM (CAST(:n2 AS timestamptz) - last_activity_at)) / 60.0"
        " FROM auth.sessions WHERE id = CAST(:s AS uuid) FOR UPDATE",
      soci::use(nowIso), soci::use(nowIso), soci::use(sessionId), soci::into(ageHours), soci::into(idleMinutes);
  // Too old is age >= maxHours; too idle is strictly more than idleMinutes, so with 30 allowed, 30
  // minutes idle still passes and 31 expires. Either way, or when the row is gone, the session is
  // deleted.
  if (!db.got_data() || ageHours >= settings_.maxHours || idleMinutes > settings_.idleMinutes) {
    out.expired = true;
    db << "DELETE FROM auth.sessions WHERE id = CAST(:s AS uuid)", soci::use(sessionId);
    return out;
  }
  // A live session's activity time moves to now, restarting its idle count.
  db << "UPDATE auth.sessions SET last_activity_at = CAST(:n AS timestamptz) WHERE id = CAST(:s AS uuid)",
      soci::use(nowIso), soci::use(sessionId);
  return out;
}

}  // namespace nimbora::backend::auth
