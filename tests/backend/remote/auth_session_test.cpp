/*
 * Drives the client's AuthSession against a live backend with the auth service installed. The
 * suite signs up one user once and confirms the email directly in the database, so sign-in works.
 * Sessions keep their tokens in a ProfileStorage held in memory, so a second session on the same
 * storage resumes without signing in. A ClientClock pushed forward makes the session treat its
 * token as near expiry, which drives refresh and rotation. A global sign-out from another session
 * revokes the refresh token, and that ends this session locally too.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "backend/auth/service.hpp"
#include "backend/auth_routes.hpp"
#include "backend/pq.hpp"
#include "client/remote/auth_session.hpp"
#include "tests/backend/support/backend_server.hpp"

namespace nimbora::backend::testing {
namespace {

using nlohmann::json;
using remote::AuthSession;

// std::less<> lets find take a string_view without building a string. keys always returns an empty
// list.
class MapStorage : public core::ProfileStorage {
 public:
  std::map<std::string, std::string, std::less<>> values;
  std::optional<std::string> get(std::string_view key) const override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void set(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
  void remove(std::string_view key) override { values.erase(std::string(key)); }
  std::vector<std::string> keys(std::string_view) const override { return {}; }
};

// Discards every message. The email is confirmed by SQL instead.
class NoMail : public auth::MailSender {
 public:
  void send(const auth::MailMessage&) override {}
};

// The client-side clock: the session decides on refresh by it, the backend keeps its own.
struct ClientClock {
  std::chrono::seconds ahead{0};
  // Only the session sees the shifted time. The backend checks expiry by its real clock.
  std::chrono::system_clock::time_point operator()() const { return std::chrono::system_clock::now() + ahead; }
};

class RemoteSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = std::make_unique<TestDatabase>(PgCluster::shared().createDatabase("remote_session"));
    // Installs the auth service with the backend's own JWT secret and publishable key, so tokens
    // it issues are accepted by the rest of the API.
    server_ = std::make_unique<TestBackend>(*db_, [](Backend& b) {
      auth::AuthSettings settings;
      settings.jwtSecret = b.config().jwtSecret;
      settings.publishableKey = b.config().publishableKey;
      settings.siteUrl = "http://127.0.0.1:8080";
      auth_ = std::make_unique<auth::AuthService>(authTransact(b), mail_, clock_, settings);
      installAuth(b, *auth_);
    });
    auto r = httpRequest("POST", server_->url("/auth/v1/signup"),
                         {"apikey: " + server_->config().publishableKey, "Content-Type: application/json"},
                         json{{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    // Confirms every user, which lets the signed-up user sign in.
    pq::Connection(db_->superConninfo).exec("UPDATE auth.users SET email_confirmed_at = now()");
  }
  // The server goes first, because it calls into auth_. The database goes last.
  static void TearDownTestSuite() {
    server_.reset();
    auth_.reset();
    db_.reset();
  }
  std::unique_ptr<remote::BackendClient> newClient() {
    return std::make_unique<remote::BackendClient>(remote::ClientSettings{server_->url(""), server_->config().publishableKey});
  }
  // What the backend answers to a refresh with this token, without going through a session.
  long refreshStatus(const std::string& refreshToken) {
    // Uses a fresh client and no session, so no stored tokens change.
    return newClient()->send("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", refreshToken}}.dump()).status;
  }

  static inline NoMail mail_;
  static inline core::SystemClock clock_;
  static inline std::unique_ptr<auth::AuthService> auth_;
  static inline std::unique_ptr<TestDatabase> db_;
  static inline std::unique_ptr<TestBackend> server_;
};

TEST_F(RemoteSession, SignInKeepsTheSessionAcrossRestartsAndSignOutEndsIt) {
  auto client = newClient();
  MapStorage storage;
  AuthSession session(*client, storage);
  try {
    // A wrong password throws AuthRefused with invalid_credentials and status 400, and nothing is
    // stored.
    session.signIn("ana@empresa.ao", "Errada2026");
    FAIL();
  } catch (const remote::AuthRefused& e) {
    EXPECT_EQ(e.code(), "invalid_credentials");
    EXPECT_EQ(e.status(), 400);
  }
  EXPECT_FALSE(storage.get(remote::kAuthTokenKey));

  const auto tokens = session.signIn("ana@empresa.ao", "Segredo2026");
  EXPECT_EQ(tokens.user["email"], "ana@empresa.ao");
  EXPECT_EQ(session.accessToken(), tokens.accessToken);
  // The client calls the backend as the user: a signed-in-only function answers.
  auto shared = std::shared_ptr<AuthSession>(&session, [](AuthSession*) {});
  client->setTokenSource(shared);
  // A null answer for an unknown tenant, rather than a refusal, shows the request was accepted as
  // a signed-in user.
  EXPECT_EQ(client->rpc("my_role", {{"p_tenant", "00000000-0000-4000-8000-000000000000"}}), nullptr);

  // Another run on the same profile takes the session up without signing in.
  auto again = newClient();
  // Built over the same storage, it reads the saved tokens instead of signing in.
  AuthSession restarted(*again, storage);
  EXPECT_EQ(restarted.accessToken(), tokens.accessToken);

  // After sign-out the stored token is gone, and the backend refuses the old refresh token with
  // 400.
  restarted.signOut("local");
  EXPECT_FALSE(restarted.accessToken());
  EXPECT_FALSE(storage.get(remote::kAuthTokenKey));
  EXPECT_EQ(refreshStatus(tokens.refreshToken), 400);
  // Signed out, the client is anonymous and the backend refuses it.
  client->setTokenSource(std::make_shared<AuthSession>(*client, storage));
  EXPECT_THROW(client->rpc("my_role", {{"p_tenant", "x"}}), remote::SessionRejected);
}

TEST_F(RemoteSession, AccessTokenIsRefreshedBeforeExpiryAndTheRefreshTokenRotates) {
  auto client = newClient();
  MapStorage storage;
  ClientClock clock;
  AuthSession session(*client, storage, std::ref(clock));
  const auto first = session.signIn("ana@empresa.ao", "Segredo2026");
  EXPECT_EQ(session.accessToken(), first.accessToken);  // well before expiry: no refresh

  // Within the margin before expiry (the backend's tokens live an hour).
  clock.ahead = std::chrono::seconds(first.expiresAt) - std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch()) - AuthSession::kRefreshMargin / 2;
  // The client's clock now reads expiresAt minus half of kRefreshMargin. That falls inside the
  // margin, so accessToken refreshes before returning.
  auto refreshed = session.accessToken();
  ASSERT_TRUE(refreshed);
  const auto now = session.current();
  ASSERT_TRUE(now);
  // The refresh token rotates, and the new one is what the storage holds.
  EXPECT_NE(now->refreshToken, first.refreshToken);
  EXPECT_EQ(json::parse(*storage.get(remote::kAuthTokenKey))["refresh_token"], now->refreshToken);
  // The used refresh token is spent.
  EXPECT_EQ(refreshStatus(first.refreshToken), 400);
}

TEST_F(RemoteSession, RevokedRefreshTokenEndsTheLocalSession) {
  auto client = newClient();
  MapStorage here, elsewhere;
  ClientClock clock;
  AuthSession session(*client, here, std::ref(clock));
  const auto tokens = session.signIn("ana@empresa.ao", "Segredo2026");
  // A separate storage, so signing this session in and out leaves `here` untouched.
  AuthSession other(*client, elsewhere);
  other.signIn("ana@empresa.ao", "Segredo2026");
  other.signOut("global");

  // The client's clock now equals the token's expiry, so a refresh is attempted. The global
  // sign-out revoked that refresh token, so the session clears its state and its stored token.
  clock.ahead = std::chrono::seconds(tokens.expiresAt) -
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_FALSE(session.accessToken());
  EXPECT_FALSE(session.current());
  EXPECT_FALSE(here.get(remote::kAuthTokenKey));
}

}  // namespace
}  // namespace nimbora::backend::testing
