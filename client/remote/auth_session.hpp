#pragma once
// The signed-in session with the hosted backend's auth service: password sign-in, the access
// token refreshed before it expires (the refresh token rotates on every use), sign-out, and the
// tokens kept in the profile storage so a restart stays signed in. It is the backend client's
// token source.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/core/profile_storage.hpp"
#include "client/remote/backend_client.hpp"

namespace nimbora::remote {

// Profile-storage key of the backend session (the tokens and the auth service's user).
inline constexpr const char* kAuthTokenKey = "vendra.auth-token";

struct AuthTokens {
  std::string accessToken;
  std::string refreshToken;
  long long expiresAt = 0;  // seconds since the epoch
  nlohmann::json user;      // the auth service's user object
};

// A refusal of the auth service: its `error_code` ("invalid_credentials", "email_not_confirmed",
// …) and message, for the sign-in screens to translate.
class AuthRefused : public core::AppError {
 public:
  AuthRefused(std::string message, std::string code, long status) : core::AppError(std::move(message), std::move(code)), status_(status) {}
  long status() const noexcept { return status_; }

 private:
  long status_;
};

class AuthSession : public TokenSource {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // Refresh when the access token has less than this left.
  static constexpr std::chrono::seconds kRefreshMargin{60};

  // `storage` holds the session between runs; it must outlive this object. The session stored
  // there, if any, is taken up at once.
  AuthSession(BackendClient& client, core::ProfileStorage& storage, Clock now = std::chrono::system_clock::now);

  // Throws AuthRefused on refusal, NetworkError without an answer.
  AuthTokens signIn(const std::string& email, const std::string& password);
  // Scope "local" (this device), "global" (every device) or "others". The local session is cleared
  // whatever the backend answers.
  void signOut(const std::string& scope = "local");
  std::optional<AuthTokens> current() const;

  // TokenSource: the access token, refreshed first when close to expiry; nothing when signed out
  // or when the refresh token is refused (the session is then cleared).
  std::optional<std::string> accessToken() override;
  bool refreshRejected(const std::string& token) override;

 private:
  // Under mutex_.
  bool refreshLocked();
  void keepLocked(AuthTokens tokens);
  void clearLocked();
  AuthTokens grant(const std::string& grantType, const nlohmann::json& body);

  BackendClient& client_;
  core::ProfileStorage& storage_;
  Clock now_;
  mutable std::mutex mutex_;
  std::optional<AuthTokens> tokens_;
};

}  // namespace nimbora::remote
