// Browser profiles of the web edition as an attacker and a careless user meet them: ids only the
// server issues, a new id (and CSRF token) at every sign-in and sign-out, a password reset that
// signs the account out everywhere, cross-site links that keep the session, and the throttle.
#include <gtest/gtest.h>

#include <regex>

#include "client/web/security.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string cookieOf(const web::Response& r) {
  for (const auto& c : r.cookies) {
    if (c.name == web::kProfileCookie) return c.value;
  }
  return "";
}

struct Sessions : ::testing::Test {
  test::World h{{.wholeApp = true}};

  // A request as a browser sends it, with the given profile cookie and CSRF token.
  web::Response send(const std::string& method, const std::string& target, const std::string& cookie,
                     const std::string& csrf = {}, std::multimap<std::string, std::string> form = {}) {
    web::Request req;
    req.method = method;
    web::setTarget(req, target);
    req.remoteAddress = "10.0.0.5";
    if (!cookie.empty()) req.cookies[std::string(web::kProfileCookie)] = cookie;
    if (!csrf.empty()) req.headers.emplace(std::string(web::kCsrfHeader), csrf);
    if (method != "GET") req.headers.emplace("HX-Request", "true");
    for (auto& [k, v] : form) req.form.emplace(k, v);
    return h.app().handle(req);
  }
  static std::string tokenOf(const web::Response& r) {
    static const std::regex token(R"re(name="csrf-token" content="([0-9a-f]+)")re");
    std::smatch m;
    return std::regex_search(r.body, m, token) ? std::string(m[1]) : std::string();
  }
  bool signedIn(const std::string& cookie) {
    auto r = send("GET", "/", cookie);
    return r.status == 200 && test::redirectOf(r).empty() && cookieOf(r).empty();
  }
};

}  // namespace

TEST_F(Sessions, AnIdTheClientInventedIsNeverTaken) {
  const std::string planted = web::Security::newProfileId();
  auto page = send("GET", "/login", planted);
  const std::string issued = cookieOf(page);
  ASSERT_FALSE(issued.empty());
  EXPECT_NE(issued, planted);
  // The planted id's token is no key to anything, even once its owner uses the page.
  web::Security own = web::Security::fromFile(h.dir().path() / "segredo-local");
  auto refused = send("POST", "/login", planted, own.csrfToken(planted),
                      {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  EXPECT_EQ(refused.status, 403);
  // Assets never hand out an id, so a browser's parallel first requests cannot get two.
  EXPECT_TRUE(cookieOf(send("GET", "/robots.txt", "")).empty());
}

// A first visit: the page's own requests that come without the cookie (the favicon, an icon the
// browser guesses, an asset) get no new id, so the sign-in form's token still matches.
TEST_F(Sessions, RequestsWithoutTheCookieLeaveTheFirstPagesIdAlone) {
  auto page = send("GET", "/login", "");
  const std::string id = cookieOf(page), token = tokenOf(page);
  ASSERT_FALSE(id.empty());
  for (const char* side : {"/favicon.ico", "/apple-touch-icon.png", "/brand/emblema.svg", "/nada/por/aqui"}) {
    SCOPED_TRACE(side);
    auto r = send("GET", side, "");
    EXPECT_TRUE(cookieOf(r).empty());
    EXPECT_NE(r.status, 500);
  }
  auto icon = send("GET", "/favicon.ico", "");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.headerValue("Content-Type"), "image/png");
  EXPECT_TRUE(contains(page.body, "<link rel=\"icon\" type=\"image/svg+xml\" href=\"/brand/emblema.svg?v="));
  auto in = send("POST", "/login", id, token, {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  EXPECT_NE(in.status, 403);
  EXPECT_TRUE(signedIn(cookieOf(in)));
}

TEST_F(Sessions, SignInAndSignOutMoveTheProfileToANewIdAndEndTheOldOne) {
  auto page = send("GET", "/login", "");
  const std::string before = cookieOf(page), beforeToken = tokenOf(page);
  ASSERT_EQ(send("POST", "/preferencias", before, beforeToken, {{"key", "vendra.theme-mode"}, {"value", "dark"}}).status,
            204);
  auto in = send("POST", "/login", before, beforeToken, {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  const std::string after = cookieOf(in);
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after, before);
  const std::string afterToken = in.headerValue("X-CSRF-Token");
  EXPECT_FALSE(afterToken.empty());
  EXPECT_NE(afterToken, beforeToken);
  EXPECT_TRUE(signedIn(after));
  EXPECT_TRUE(contains(send("GET", "/", after).body, "data-theme=\"dark\""));  // preferences move along
  EXPECT_FALSE(signedIn(before));  // the id known before signing in is dead
  // The old token does not act for the new id.
  EXPECT_EQ(send("POST", "/sair", after, beforeToken).status, 403);

  auto out = send("POST", "/sair", after, afterToken);
  const std::string signedOut = cookieOf(out);
  ASSERT_FALSE(signedOut.empty());
  EXPECT_NE(signedOut, after);
  EXPECT_FALSE(signedIn(after));
}

TEST_F(Sessions, APasswordResetSignsTheAccountOutEverywhere) {
  auto first = send("GET", "/login", "");
  auto in = send("POST", "/login", cookieOf(first), tokenOf(first),
                 {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  const std::string elsewhere = cookieOf(in);
  ASSERT_TRUE(signedIn(elsewhere));

  auto page = send("GET", "/recuperar", "");
  const std::string cookie = cookieOf(page), token = tokenOf(page);
  auto asked = send("POST", "/recuperar", cookie, token, {{"email", "faturacao@nimbora.example"}});
  static const std::regex link(R"re(/redefinir\?token=([0-9a-f]+))re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(asked.body, m, link)) << asked.body;
  auto reset = send("POST", "/redefinir", cookie, token,
                    {{"token", m[1]}, {"password", "nova-senha-9"}, {"confirm", "nova-senha-9"}});
  EXPECT_LT(reset.status, 400) << reset.body;
  EXPECT_FALSE(signedIn(elsewhere));
}

TEST_F(Sessions, ALinkFromAnotherSiteArrivesSignedInAndKeepsTheCookie) {
  auto page = send("GET", "/login", "");
  auto in = send("POST", "/login", cookieOf(page), tokenOf(page),
                 {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  const std::string id = cookieOf(in);
  web::Request req;
  web::setTarget(req, "/");
  req.cookies[std::string(web::kProfileCookie)] = id;
  req.headers.emplace("Sec-Fetch-Site", "cross-site");
  auto r = h.app().handle(req);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(cookieOf(r).empty());  // the user's own cookie is not replaced
  const auto serialized = web::Security(std::string(64, 'k')).profileCookie(id).serialize();
  EXPECT_TRUE(contains(serialized, "SameSite=Lax"));
  EXPECT_TRUE(contains(serialized, "HttpOnly"));
}

TEST_F(Sessions, WrongPasswordsAreHeldBackThenLocked) {
  auto page = send("GET", "/login", "");
  const std::string cookie = cookieOf(page), token = tokenOf(page);
  auto attempt = [&](const char* password) {
    return send("POST", "/login", cookie, token, {{"email", "vendas@nimbora.example"}, {"password", password}}).body;
  };
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(contains(attempt("x"), "Email ou palavra-passe incorretos.")) << i;
  EXPECT_TRUE(contains(attempt("abcd"), "Demasiadas tentativas. Aguarde 1 segundo e tente de novo."));
  h.clock().advance(std::chrono::seconds(1));
  for (int i = 0; i < 5; ++i) {
    attempt("x");
    h.clock().advance(std::chrono::minutes(1));
  }
  EXPECT_TRUE(contains(attempt("abcd"), "Demasiados pedidos. Aguarde alguns minutos e tente de novo."));
  h.clock().advance(std::chrono::minutes(15));
  EXPECT_FALSE(contains(attempt("abcd"), "Demasiad"));  // the right password, once the lock is over
}

TEST(SecurityHeaders, EveryAnswerCarriesThemAndPagesAreNotCached) {
  test::World h{{.wholeApp = true}};
  test::Browser browser(h);
  auto page = browser.get("/login");
  auto asset = browser.get("/robots.txt");
  auto refused = browser.get("/../segredo-local");
  auto share = browser.get("/convite/abc");
  for (const auto* r : {&page, &asset, &refused, &share}) {
    EXPECT_EQ(r->headerValue("Content-Security-Policy"), std::string(web::kContentSecurityPolicy));
    EXPECT_EQ(r->headerValue("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(contains(r->headerValue("Content-Security-Policy"), "frame-ancestors 'none'"));
  }
  EXPECT_EQ(page.headerValue("Referrer-Policy"), "same-origin");
  EXPECT_EQ(share.headerValue("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(page.headerValue("Cache-Control"), "no-store");
  EXPECT_NE(asset.headerValue("Cache-Control"), "no-store");
  // No page carries an inline script for the policy to refuse.
  EXPECT_FALSE(std::regex_search(page.body, std::regex("<script>|<script [^>]*>[^<]")));
}

TEST(Refusals, AWriteRefusedForMissingPermissionAnswers403) {
  test::World h{{.wholeApp = true}};
  test::Browser readonly(h);
  readonly.post("/login", {{"email", "consulta@nimbora.example"}, {"password", "abcd"}});
  auto write = readonly.post("/clientes/novo", {{"name", "Cliente Novo"}});
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(write.body, "Não tem permissão para esta operação.");
  auto page = readonly.get("/clientes/novo-rapido");
  EXPECT_EQ(page.status, 403);
  EXPECT_TRUE(contains(page.body, "Sem acesso a este ecrã"));
  EXPECT_EQ(readonly.get("/clientes").status, 200);  // reading stays open
}
