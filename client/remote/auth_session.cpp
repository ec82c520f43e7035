/*
 * Keeps the backend sign-in. `grant` posts a token request to the auth endpoint and turns the
 * answer into AuthTokens or an AuthRefused. `signIn`, `accessToken` and `refreshRejected` store
 * the result through `keepLocked`. `mutex_` guards `tokens_` and its profile-storage copy
 * together, and refreshes run while the lock is held, so concurrent callers wait for a single
 * refresh and the rotating refresh token is spent only once.
 */
#include "client/remote/auth_session.hpp"

#include <utility>

#include "client/web/http.hpp"

namespace nimbora::remote {

namespace {

using nlohmann::json;

// Missing or non-string tokens read as empty, and a non-integer `expires_at` leaves 0. Either case
// rejects the whole record. `user` is copied whatever its JSON type is.
std::optional<AuthTokens> tokensFromJson(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto text = [&](const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  AuthTokens t;
  t.accessToken = text("access_token");
  t.refreshToken = text("refresh_token");
  auto exp = v.find("expires_at");
  if (exp != v.end() && exp->is_number_integer()) t.expiresAt = exp->get<long long>();
  if (auto user = v.find("user"); user != v.end()) t.user = *user;
  if (t.accessToken.empty() || t.refreshToken.empty() || t.expiresAt <= 0) return std::nullopt;
  return t;
}

json toJson(const AuthTokens& t) {
  return {{"access_token", t.accessToken}, {"refresh_token", t.refreshToken}, {"expires_at", t.expiresAt}, {"user", t.user}};
}

}  // namespace

AuthSession::AuthSession(BackendClient& client, core::ProfileStorage& storage, Clock now)
    : client_(client), storage_(storage), now_(std::move(now)) {
  // A stored record that fails `tokensFromJson` leaves the session signed out, but the storage
  // entry is not removed here.
  if (auto stored = storage_.getJson(kAuthTokenKey)) tokens_ = tokensFromJson(*stored);
}

AuthTokens AuthSession::grant(const std::string& grantType, const json& body) {
  HttpAnswer answer = client_.send("POST", "/auth/v1/token?grant_type=" + grantType, body.dump());
  // The body is parsed without exceptions, so non-JSON becomes a discarded value. On failure the
  // default code and message are kept; on success `tokensFromJson` rejects it.
  json value = json::parse(answer.body, nullptr, false);
  if (answer.status >= 400) {
    std::string code = "error", message = "Não foi possível iniciar sessão.";
    if (value.is_object()) {
      if (auto c = value.find("error_code"); c != value.end() && c->is_string()) code = c->get<std::string>();
      if (auto m = value.find("msg"); m != value.end() && m->is_string()) message = m->get<std::string>();
    }
    throw AuthRefused(message, code, answer.status);
  }
  auto tokens = tokensFromJson(value);
  if (!tokens) throw core::AppError("Resposta inválida do servidor.");
  return *tokens;
}

AuthTokens AuthSession::signIn(const std::string& email, const std::string& password) {
  // The network request runs before the lock is taken; only storing the tokens happens under
  // `mutex_`.
  AuthTokens tokens = grant("password", {{"email", email}, {"password", password}});
  std::lock_guard lock(mutex_);
  keepLocked(tokens);
  return tokens;
}

void AuthSession::signOut(const std::string& scope) {
  std::optional<std::string> access;
  {
    std::lock_guard lock(mutex_);
    if (tokens_) access = tokens_->accessToken;
    // Local state is cleared first, under the lock. The logout is then sent outside the lock, with
    // the old access token as the bearer, and its status is not read.
    clearLocked();
  }
  if (!access) return;
  try {
    client_.send("POST", "/auth/v1/logout?scope=" + web::percentEncode(scope), {}, {}, access);
  } catch (const NetworkError&) {
    // Signed out here; the backend ends the session when its refresh token expires.
  }
}

std::optional<AuthTokens> AuthSession::current() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

std::optional<std::string> AuthSession::accessToken() {
  std::lock_guard lock(mutex_);
  if (!tokens_) return std::nullopt;
  // Example: with `expiresAt` at 1000 and the clock at 950 s, 50 s are left. That is under the 60
  // s margin, so a refresh runs first.
  const auto left = std::chrono::seconds(tokens_->expiresAt) - std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch());
  if (left < kRefreshMargin && !refreshLocked()) return std::nullopt;
  return tokens_->accessToken;
}

bool AuthSession::refreshRejected(const std::string& token) {
  std::lock_guard lock(mutex_);
  if (!tokens_) return false;
  // Another request refreshed meanwhile: use its token.
  if (tokens_->accessToken != token) return true;
  return refreshLocked();
}

bool AuthSession::refreshLocked() {
  try {
    // Only AuthRefused ends the session. A NetworkError keeps `tokens_` unchanged and propagates
    // to the caller of `accessToken` or `refreshRejected`.
    keepLocked(grant("refresh_token", {{"refresh_token", tokens_->refreshToken}}));
    return true;
  } catch (const AuthRefused&) {
    // The refresh token was revoked, used already or expired: the session is over.
    clearLocked();
    return false;
  }
}

void AuthSession::keepLocked(AuthTokens tokens) {
  // Storage is written first, so if `setJson` throws, the in-memory tokens stay as they were.
  storage_.setJson(kAuthTokenKey, toJson(tokens));
  tokens_ = std::move(tokens);
}

void AuthSession::clearLocked() {
  tokens_.reset();
  storage_.remove(kAuthTokenKey);
}

}  // namespace nimbora::remote
