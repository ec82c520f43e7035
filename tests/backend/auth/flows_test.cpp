// The /auth/v1 flows against a private PostgreSQL cluster, with e-mail through a local SMTP sink.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "backend/auth/crypto.hpp"
#include "backend/auth/jwt.hpp"
#include "backend/auth/service.hpp"
#include "backend/pq.hpp"
#include "client/accounts/totp.hpp"
#include "smtp_sink.hpp"
#include "tests/backend/support/pg_cluster.hpp"

namespace nimbora::backend::auth {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Signs the service's access tokens; the tests check tokens with verifyAccessToken under this same
// secret.
constexpr const char* kSecret = "flows-test-secret-that-is-long-enough-0123456789";
// Links in the mails must start with this site; linkToken's pattern requires it, which is how the
// recovery test sees a foreign redirect_to being ignored.
constexpr const char* kSite = "http://127.0.0.1:8080";

// An HTTP status with its parsed body; an empty body stays a null json.
struct Answer {
  int status = 0;
  json body;
};

class AuthFlows : public ::testing::Test {
 protected:
  // Each test gets its own database in the shared cluster, a two-connection pool logged in through
  // apiConninfo, a mailer pointed at the sink, and a service on a fixed clock, so time moves only
  // when a test calls advance.
  void SetUp() override {
    database_ = backend::testing::PgCluster::shared().createDatabase("auth");
    // Logged in as the backend's own role, which is what the migration's grants are for.
    pool_ = std::make_unique<soci::connection_pool>(kConnections);
    for (size_t i = 0; i < kConnections; ++i) pool_->at(i).open("postgresql", database_.apiConninfo);
    mail_ = std::make_unique<SmtpMailSender>(SmtpSettings{.url = sink_.url(), .from = "nao-responder@nimbora.test"});
    AuthSettings settings;
    settings.jwtSecret = kSecret;
    settings.siteUrl = kSite;
    auth_ = std::make_unique<AuthService>(poolTransact(*pool_), *mail_, clock_, settings);
  }
  // The service and pool go first, so no pool connection is still open on the database when it is
  // dropped.
  void TearDown() override {
    auth_.reset();
    pool_.reset();
    backend::testing::PgCluster::shared().dropDatabase(database_);
  }

  // Builds the request the way a client would: a JSON body with its Content-Type only when a body
  // is given, and a Bearer header only when a token is given.
  Answer call(const std::string& method, const std::string& target, const json& body = nullptr,
              const std::string& accessToken = {}) {
    web::Request req;
    req.method = method;
    EXPECT_TRUE(web::setTarget(req, target));
    if (!body.is_null()) {
      req.body = body.dump();
      req.headers.emplace("Content-Type", "application/json");
    }
    if (!accessToken.empty()) req.headers.emplace("Authorization", "Bearer " + accessToken);
    const web::Response r = auth_->handle(req);
    // parse is called with no callback and with exceptions off, so a body that is not JSON comes
    // back as a discarded value instead of throwing.
    Answer a{r.status, r.body.empty() ? json() : json::parse(r.body, nullptr, false)};
    return a;
  }

  // Signs up and returns the token of the confirmation link the e-mail carried.
  // `typed` is the address as typed, `mailbox` where the mail goes (the same unless said).
  std::string signUp(const std::string& typed, const std::string& password, std::string mailbox = {}) {
    const Answer a = call("POST", "/auth/v1/signup", {{"email", typed}, {"password", password}, {"data", {{"full_name", "Ana Costa"}}}});
    EXPECT_EQ(a.status, 200) << a.body;
    // The link is looked up in the mailbox the mail goes to, which may differ from the address as
    // typed.
    return linkToken(mailbox.empty() ? typed : mailbox, "/verificar-email", "signup");
  }

  // Waits for the mail at position index among those sent to email, then pulls out the base64url
  // token from a link of the form kSite + page + ?token=…&type=type. It returns empty, and fails
  // the test, if either step finds nothing.
  std::string linkToken(const std::string& email, const std::string& page, const std::string& type, size_t index = 0) {
    const auto mail = sink_.waitFor(email, index);
    if (!mail) {
      ADD_FAILURE() << "no mail to " << email;
      return {};
    }
    std::smatch m;
    const std::regex link(std::string(kSite) + page + R"(\?token=([A-Za-z0-9_-]+)&type=)" + type);
    if (!std::regex_search(mail->data, m, link)) {
      ADD_FAILURE() << mail->data;
      return {};
    }
    return m[1];
  }

  // Sign-up, confirmation and a password sign-in in a row; returns the sign-in body with the
  // access and refresh tokens.
  json confirmedSession(const std::string& email, const std::string& password) {
    const std::string token = signUp(email, password);
    EXPECT_EQ(call("POST", "/auth/v1/verify", {{"type", "signup"}, {"token", token}}).status, 200);
    const Answer a = call("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.body;
  }

  // The code for the fixed clock's current step, moved delta steps ahead; the tests use a delta of
  // 3 or 5 to get a code the service must reject.
  std::string totpNow(const std::string& secret, int delta = 0) {
    return accounts::totpCode(accounts::base32Decode(secret),
                              accounts::totpCounter(clock_.now()) + static_cast<std::uint64_t>(delta));
  }

  // Reads the first cell of the query's first row over a fresh connection made with ownerConninfo,
  // apart from the pool the service uses.
  int count(const std::string& sql) {
    pq::Connection c(database_.ownerConninfo);
    return std::stoi(*c.query(sql).rows.at(0).at(0));
  }

  backend::testing::TestDatabase database_;
  static constexpr size_t kConnections = 2;
  std::unique_ptr<soci::connection_pool> pool_;
  testing::SmtpSink sink_;
  std::unique_ptr<SmtpMailSender> mail_;
  // Starts at the real current time, then stays fixed until advance.
  core::FixedClock clock_{std::chrono::system_clock::now()};
  std::unique_ptr<AuthService> auth_;
};

TEST_F(AuthFlows, SignUpConfirmSignInRefreshAndSignOut) {
  // The address is typed with spaces and capitals, but the confirmation goes to the trimmed,
  // lowercased mailbox.
  const std::string token = signUp("  Ana@Empresa.AO ", "Segredo2026", "ana@empresa.ao");
  // Signing in waits for the confirmation.
  Answer a = call("POST", "/auth/v1/token?grant_type=password", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}});
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body["msg"], "Email not confirmed");

  a = call("POST", "/auth/v1/verify", {{"type", "signup"}, {"token", token}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["user"]["email"], "ana@empresa.ao");
  EXPECT_FALSE(a.body["user"]["email_confirmed_at"].is_null());
  EXPECT_EQ(a.body["user"]["user_metadata"]["full_name"], "Ana Costa");
  // A link token verifies once; the second use gets 403.
  EXPECT_EQ(call("POST", "/auth/v1/verify", {{"type", "signup"}, {"token", token}}).status, 403);  // used once

  // Signing in with yet another spelling of the address still finds the account.
  a = call("POST", "/auth/v1/token?grant_type=password", {{"email", "ANA@empresa.ao "}, {"password", "Segredo2026"}});
  ASSERT_EQ(a.status, 200) << a.body;
  const json first = a.body;
  EXPECT_EQ(first["token_type"], "bearer");
  EXPECT_EQ(first["expires_in"], 3600);
  // For example, a clock at 1000 s gives an expires_at of 4600.
  EXPECT_EQ(first["expires_at"], core::epochMs(clock_.now()) / 1000 + 3600);
  const auto claims = verifyAccessToken(first["access_token"].get<std::string>(), kSecret, core::epochMs(clock_.now()) / 1000);
  ASSERT_EQ(claims.status, TokenStatus::valid);
  EXPECT_EQ(claims.claims.sub, first["user"]["id"]);
  EXPECT_EQ(claims.claims.aal, "aal1");
  EXPECT_EQ(call("GET", "/auth/v1/user", nullptr, first["access_token"]).body["email"], "ana@empresa.ao");

  // Nothing secret is kept as given.
  EXPECT_EQ(count("SELECT count(*) FROM auth.users WHERE encrypted_password LIKE '$argon2id$%'"), 1);
  // The refresh token as handed out matches no stored token_hash.
  EXPECT_EQ(count("SELECT count(*) FROM auth.refresh_tokens WHERE token_hash = '" +
                  first["refresh_token"].get<std::string>() + "'"),
            0);

  // Rotation: each refresh token works once; the one handed out replaces it.
  a = call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first["refresh_token"]}});
  ASSERT_EQ(a.status, 200) << a.body;
  const json second = a.body;
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  a = call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first["refresh_token"]}});
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body["error_code"], "refresh_token_already_used");
  // The reuse ended the session: its newest refresh token and its access tokens are dead too.
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", second["refresh_token"]}}).status, 400);
  EXPECT_EQ(call("GET", "/auth/v1/user", nullptr, second["access_token"]).status, 401);

  // Sign-out of this device leaves the other one signed in; global ends both.
  const json laptop = call("POST", "/auth/v1/token?grant_type=password", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}}).body;
  const json phone = call("POST", "/auth/v1/token?grant_type=password", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}}).body;
  EXPECT_EQ(call("POST", "/auth/v1/logout?scope=local", nullptr, laptop["access_token"]).status, 204);
  EXPECT_EQ(call("GET", "/auth/v1/user", nullptr, laptop["access_token"]).status, 401);
  EXPECT_EQ(call("GET", "/auth/v1/user", nullptr, phone["access_token"]).status, 200);
  const json tablet = call("POST", "/auth/v1/token?grant_type=password", {{"email", "ana@empresa.ao"}, {"password", "Segredo2026"}}).body;
  // A global logout from a third session ends the phone's too, and the count shows no session left
  // at all.
  EXPECT_EQ(call("POST", "/auth/v1/logout?scope=global", nullptr, tablet["access_token"]).status, 204);
  EXPECT_EQ(call("GET", "/auth/v1/user", nullptr, phone["access_token"]).status, 401);
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", phone["refresh_token"]}}).status, 400);
  EXPECT_EQ(count("SELECT count(*) FROM auth.sessions"), 0);
}

TEST_F(AuthFlows, TotpEnrolVerifyRaisesTheSessionToAal2) {
  const json session = confirmedSession("rui@empresa.ao", "Segredo2026");
  const std::string access = session["access_token"];
  Answer a = call("POST", "/auth/v1/factors", {{"factor_type", "totp"}, {"friendly_name", "Nimbora+"}}, access);
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string factorId = a.body["id"];
  const std::string secret = a.body["totp"]["secret"];
  // The URI must equal what the client builds from the same address and secret, so an
  // authenticator app scans the same thing.
  EXPECT_EQ(a.body["totp"]["uri"], accounts::otpauthUri("rui@empresa.ao", secret));

  // Opens a challenge on the factor with the given access token and returns its id.
  const auto challenge = [&](const std::string& token) {
    return call("POST", "/auth/v1/factors/" + factorId + "/challenge", json::object(), token).body["id"].get<std::string>();
  };
  // A wrong code uses up its challenge and changes nothing.
  std::string c = challenge(access);
  // A code three steps ahead is refused. The right code on that same challenge is refused too,
  // because the failed try used up the challenge.
  a = call("POST", "/auth/v1/factors/" + factorId + "/verify", {{"challenge_id", c}, {"code", totpNow(secret, 3)}}, access);
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(call("POST", "/auth/v1/factors/" + factorId + "/verify", {{"challenge_id", c}, {"code", totpNow(secret)}}, access).status, 422);

  // A fresh challenge with the current code succeeds, and the new access token carries aal2.
  c = challenge(access);
  a = call("POST", "/auth/v1/factors/" + factorId + "/verify", {{"challenge_id", c}, {"code", totpNow(secret)}}, access);
  ASSERT_EQ(a.status, 200) << a.body;
  const json raised = a.body;
  const long long now = core::epochMs(clock_.now()) / 1000;
  EXPECT_EQ(verifyAccessToken(raised["access_token"].get<std::string>(), kSecret, now).claims.aal, "aal2");
  EXPECT_EQ(raised["user"]["factors"][0]["status"], "verified");
  // The refresh keeps the level; the aal1 refresh token of before is spent.
  a = call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", raised["refresh_token"]}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(verifyAccessToken(a.body["access_token"].get<std::string>(), kSecret, now).claims.aal, "aal2");
  const std::string aal2 = a.body["access_token"];

  // The same code cannot be played again.
  a = call("POST", "/auth/v1/factors/" + factorId + "/verify", {{"challenge_id", challenge(aal2)}, {"code", totpNow(secret)}}, aal2);
  EXPECT_EQ(a.status, 422);

  // A new password sign-in starts at aal1 with a verified factor listed: the client asks for a code.
  const json next = call("POST", "/auth/v1/token?grant_type=password", {{"email", "rui@empresa.ao"}, {"password", "Segredo2026"}}).body;
  EXPECT_EQ(verifyAccessToken(next["access_token"].get<std::string>(), kSecret, now).claims.aal, "aal1");
  EXPECT_EQ(next["user"]["factors"].size(), 1u);
  // Another user cannot touch the factor; aal1 cannot remove it; aal2 can.
  const json other = confirmedSession("eva@empresa.ao", "Segredo2026");
  // Another user's challenge on this factor is answered as not found; deleting it needs aal2, and
  // aal1 gets 403.
  EXPECT_EQ(call("POST", "/auth/v1/factors/" + factorId + "/challenge", json::object(), other["access_token"]).status, 404);
  EXPECT_EQ(call("DELETE", "/auth/v1/factors/" + factorId, nullptr, next["access_token"]).status, 403);
  EXPECT_EQ(call("DELETE", "/auth/v1/factors/" + factorId, nullptr, aal2).status, 200);
  EXPECT_EQ(call("GET", "/auth/v1/user", nullptr, aal2).body["factors"].size(), 0u);
}

TEST_F(AuthFlows, WrongCodesInARowLockTheFactorForAWhile) {
  const json session = confirmedSession("teo@empresa.ao", "Segredo2026");
  const std::string access = session["access_token"];
  const json enrolled = call("POST", "/auth/v1/factors", {{"factor_type", "totp"}}, access).body;
  const std::string factor = "/auth/v1/factors/" + enrolled["id"].get<std::string>();
  const std::string secret = enrolled["totp"]["secret"];
  // Opens a challenge, then verifies the code on it. If the challenge is refused, that answer is
  // returned, so the lock is caught at either step.
  const auto attempt = [&](const std::string& code) {
    const Answer c = call("POST", factor + "/challenge", json::object(), access);
    if (c.status != 200) return c;
    return call("POST", factor + "/verify", {{"challenge_id", c.body["id"]}, {"code", code}}, access);
  };
  // Five wrong codes in a row each get 422; the sixth try is refused with 429 even with the right
  // code.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(totpNow(secret, 5)).status, 422) << i;
  const Answer locked = attempt(totpNow(secret));
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.body["error_code"], "too_many_attempts");
  // Five minutes on, the lock has passed and the right code succeeds.
  clock_.advance(5min);
  EXPECT_EQ(attempt(totpNow(secret)).status, 200);
}

TEST_F(AuthFlows, RecoveryLinkAllowsOnePasswordChange) {
  confirmedSession("lia@empresa.ao", "Segredo2026");
  // The redirect_to is a percent-encoded address on a foreign host.
  ASSERT_EQ(call("POST", "/auth/v1/recover?redirect_to=https%3A%2F%2Fevil.example%2Fredefinir", {{"email", "lia@empresa.ao"}}).status, 200);
  // A foreign redirect is ignored: the link leads to the site's own page.
  const std::string token = linkToken("lia@empresa.ao", "/redefinir", "recovery", 1);
  // An unknown address gets the same 200 with an empty object and no mail, so the reply does not
  // tell whether the account exists.
  Answer a = call("POST", "/auth/v1/recover", {{"email", "ninguem@empresa.ao"}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, json::object());

  // Verifying the recovery token signs the user in, and that access token changes the password.
  a = call("POST", "/auth/v1/verify", {{"type", "recovery"}, {"token", token}});
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string access = a.body["access_token"];
  // The old password again is refused with that message, and a too-short one is refused too; only
  // a new, stronger one is accepted.
  a = call("PUT", "/auth/v1/user", {{"password", "Segredo2026"}}, access);
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.body["msg"], "New password should be different from the old password.");
  EXPECT_EQ(call("PUT", "/auth/v1/user", {{"password", "curta"}}, access).status, 422);
  ASSERT_EQ(call("PUT", "/auth/v1/user", {{"password", "NovaSenha2027"}}, access).status, 200);

  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", {{"email", "lia@empresa.ao"}, {"password", "Segredo2026"}}).status, 400);
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", {{"email", "lia@empresa.ao"}, {"password", "NovaSenha2027"}}).status, 200);
  EXPECT_EQ(sink_.messages().size(), 2u);  // confirmation and one recovery: none for the unknown address
}

TEST_F(AuthFlows, RefusesWithTheStatusAndCodeTheClientMaps) {
  const json session = confirmedSession("ze@empresa.ao", "Segredo2026");
  call("POST", "/auth/v1/signup", {{"email", "novo@empresa.ao"}, {"password", "Segredo2026"}});
  const long long now = core::epochMs(clock_.now()) / 1000;
  // Well-formed claims for the real user, but signed with a different secret.
  AccessClaims forged;
  forged.sub = session["user"]["id"];
  forged.sessionId = "00000000-0000-4000-8000-000000000000";
  forged.iat = now;
  forged.exp = now + 60;
  const std::string signedElsewhere = signAccessToken(forged, "another-secret-that-is-long-enough-0123456789");
  const std::string access = session["access_token"];
  // The session's own claims under a header that says "none" and no signature.
  const std::string claimsPart = access.substr(access.find('.') + 1, access.rfind('.') - access.find('.') - 1);
  // A header that claims no algorithm, the real claims, and an empty signature after the final
  // dot.
  const std::string noneToken = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + claimsPart + ".";

  struct Case {
    const char* name;
    std::string method, target;
    json body;
    std::string token;
    int status;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"wrong password", "POST", "/auth/v1/token?grant_type=password", {{"email", "ze@empresa.ao"}, {"password", "Errada2026"}}, "", 400, "invalid_credentials"},
      {"unknown e-mail", "POST", "/auth/v1/token?grant_type=password", {{"email", "nao@empresa.ao"}, {"password", "Segredo2026"}}, "", 400, "invalid_credentials"},
      {"unconfirmed", "POST", "/auth/v1/token?grant_type=password", {{"email", "novo@empresa.ao"}, {"password", "Segredo2026"}}, "", 400, "email_not_confirmed"},
      {"unknown refresh token", "POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "x"}}, "", 400, "refresh_token_not_found"},
      {"weak password", "POST", "/auth/v1/signup", {{"email", "fraca@empresa.ao"}, {"password", "abcdefgh"}}, "", 422, "weak_password"},
      {"bad e-mail", "POST", "/auth/v1/signup", {{"email", "sem-arroba"}, {"password", "Segredo2026"}}, "", 400, "validation_failed"},
      {"header syntax in e-mail", "POST", "/auth/v1/signup", {{"email", "ana(x)@empresa.ao"}, {"password", "Segredo2026"}}, "", 400, "validation_failed"},
      {"no token", "GET", "/auth/v1/user", nullptr, "", 401, "no_authorization"},
      {"forged token", "GET", "/auth/v1/user", nullptr, signedElsewhere, 401, "bad_jwt"},
      {"alg none", "GET", "/auth/v1/user", nullptr, noneToken, 401, "bad_jwt"},
      {"unknown grant", "POST", "/auth/v1/token?grant_type=implicit", json::object(), "", 400, "unsupported_grant_type"},
      {"bad link token", "POST", "/auth/v1/verify", {{"type", "signup"}, {"token", "abc"}}, "", 403, "otp_expired"},
  };
  for (const auto& c : cases) {
    const Answer a = call(c.method, c.target, c.body, c.token);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_EQ(a.body.value("error_code", ""), c.code) << c.name;
    // No refusal body echoes the password that was sent.
    EXPECT_EQ(a.body.dump().find("Segredo2026"), std::string::npos) << c.name;
  }

  // Signing up again with a confirmed address answers like a new account, without identities,
  // and sends nothing.
  const size_t mails = sink_.messages().size();
  const Answer again = call("POST", "/auth/v1/signup", {{"email", "ze@empresa.ao"}, {"password", "Outra2026x"}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["identities"], json::array());
  EXPECT_NE(again.body["id"], session["user"]["id"]);
  EXPECT_EQ(sink_.messages().size(), mails);

  // Time: the access token expires after its hour; the session cannot be refreshed past its
  // maximum age.
  clock_.advance(3600s);
  Answer a = call("GET", "/auth/v1/user", nullptr, access);
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(a.body["msg"], "invalid JWT: token is expired");
  // Eleven more hours bring the session to twelve, so the refresh is refused and the session row
  // is deleted.
  clock_.advance(11h);
  a = call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}});
  EXPECT_EQ(a.body["error_code"], "session_expired");
  // The claims are read at the original time, while the token was still valid.
  const std::string sessionId = verifyAccessToken(access, kSecret, now).claims.sessionId;
  EXPECT_EQ(count("SELECT count(*) FROM auth.sessions WHERE id = '" + sessionId + "'"), 0);
}

TEST_F(AuthFlows, SessionPolicyEndsIdleAndOverageSessions) {
  const json session = confirmedSession("rita@empresa.ao", "Segredo2026");
  const std::string access = session["access_token"];
  const long long now = core::epochMs(clock_.now()) / 1000;
  const std::string sessionId = verifyAccessToken(access, kSecret, now).claims.sessionId;
  web::Request req;
  req.headers.emplace("Authorization", "Bearer " + access);
  // requestUser resolves the Bearer header into the user and the session's level.
  const auto who = auth_->requestUser(req);
  ASSERT_TRUE(who);
  EXPECT_EQ(who->userId, session["user"]["id"]);
  EXPECT_EQ(who->aal, "aal1");

  // touchSession records activity and reports the policy: 30 idle minutes and a 12-hour maximum
  // age.
  SessionPolicyAnswer policy = auth_->touchSession(sessionId);
  EXPECT_EQ(policy.idleMinutes, 30);
  EXPECT_EQ(policy.maxHours, 12);
  EXPECT_FALSE(policy.expired);
  clock_.advance(20min);
  EXPECT_FALSE(auth_->touchSession(sessionId).expired);  // activity 20 minutes later
  // 31 minutes with no touch exceeds the 30 allowed, so the session ends and the same request no
  // longer resolves a user.
  clock_.advance(31min);
  EXPECT_TRUE(auth_->touchSession(sessionId).expired);  // then 31 idle minutes: ended
  EXPECT_FALSE(auth_->requestUser(req));

  // Continuous use still ends at the maximum age.
  const json busy = call("POST", "/auth/v1/token?grant_type=password", {{"email", "rita@empresa.ao"}, {"password", "Segredo2026"}}).body;
  const std::string busyId = verifyAccessToken(busy["access_token"].get<std::string>(), kSecret, core::epochMs(clock_.now()) / 1000).claims.sessionId;
  int touches = 0;
  // Touches every 20 minutes keep the idle limit from firing. The 36th advance reaches 720
  // minutes, and the next touch finds the session expired. The cap of 100 stops the loop if it
  // never does.
  while (!auth_->touchSession(busyId).expired && touches < 100) {
    clock_.advance(20min);
    ++touches;
  }
  EXPECT_EQ(touches, 36);  // 36 × 20 minutes = 12 hours
}

// A second service, set up like the fixture's but with a publishable key, shares the fixture's
// pool, mailer and clock.
TEST_F(AuthFlows, PublishableKeyGuardsEveryRouteButHealth) {
  AuthSettings settings;
  settings.jwtSecret = kSecret;
  settings.siteUrl = kSite;
  settings.publishableKey = "pk-nimbora-test";
  AuthService guarded(poolTransact(*pool_), *mail_, clock_, settings);
  const auto status = [&](const std::string& key, const std::string& target) {
    web::Request req;
    // Every call sends the same credentials body; only the health route is a GET.
    req.method = target == "/auth/v1/health" ? "GET" : "POST";
    EXPECT_TRUE(web::setTarget(req, target));
    req.body = R"({"email":"x@y.ao","password":"Segredo2026"})";
    if (!key.empty()) req.headers.emplace("apikey", key);
    const web::Response r = guarded.handle(req);
    return std::to_string(r.status) + " " + json::parse(r.body).value("error_code", "");
  };
  // Health answers without a key; the token route without one gets no_api_key.
  EXPECT_EQ(status("", "/auth/v1/health"), "200 ");
  EXPECT_EQ(status("", "/auth/v1/token?grant_type=password"), "401 no_api_key");
  // A key that differs only in the case of its last letter is refused, so the key match is
  // case-sensitive.
  EXPECT_EQ(status("pk-nimbora-tesT", "/auth/v1/token?grant_type=password"), "401 invalid_api_key");
  // With the right key the request reaches the credential check, which refuses the unknown
  // address.
  EXPECT_EQ(status("pk-nimbora-test", "/auth/v1/token?grant_type=password"), "400 invalid_credentials");
}

}  // namespace
}  // namespace nimbora::backend::auth
