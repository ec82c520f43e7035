// The account screens and session control through App::handle, as a browser meets them.
#include <gtest/gtest.h>

#include "client/accounts/session_control.hpp"
#include "client/store/store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace std::chrono_literals;

namespace {

// Uses a plain substring search, so an empty `text` always counts as found.
bool contains(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

// Each test gets a fresh World running the whole application, plus one Browser that carries its
// session from request to request. That is why a signIn followed by a get acts as the signed-in
// user.
struct PagesTest : ::testing::Test {
  // Declared before `browser` on purpose: members are initialised in declaration order, and
  // `browser` is built from `h`.
  test::World h{{.wholeApp = true}};
  test::Browser browser{h};

  // The default password "abcd" is the one the seeded accounts accept throughout these tests.
  // `next` is always posted, even when it is empty.
  web::Response signIn(const std::string& email, const std::string& password = "abcd", const std::string& next = "") {
    return browser.post("/login", {{"email", email}, {"password", password}, {"next", next}});
  }
};

}  // namespace

TEST_F(PagesTest, SignInAnswersWithTheMessageOrTheNextPlace) {
  // A wrong password is answered with the form again (status 200) and a message, not with a
  // redirect.
  auto wrong = signIn("faturacao@nimbora.example", "abc");
  EXPECT_EQ(wrong.status, 200);
  EXPECT_TRUE(contains(wrong.body, "Email ou palavra-passe incorretos."));
  EXPECT_TRUE(contains(wrong.body, "hx-swap-oob"));  // the typed values stay in place
  // With both fields empty, both field messages appear in the same response.
  auto missing = signIn("", "");
  EXPECT_TRUE(contains(missing.body, "Indique o email."));
  EXPECT_TRUE(contains(missing.body, "Indique a palavra-passe."));
  EXPECT_TRUE(contains(signIn("faturacao@", "abcd").body, "Email inválido."));

  // One company: straight in; several: the chooser; a safe `next` wins; "//…" is ignored.
  EXPECT_EQ(test::redirectOf(signIn("faturacao@nimbora.example")), "/");
  // An account that belongs to more than one company is sent to the chooser instead of the home
  // page.
  EXPECT_EQ(test::redirectOf(signIn("demo@nimbora.example")), "/empresas");
  EXPECT_EQ(test::redirectOf(signIn("faturacao@nimbora.example", "abcd", "/clientes?q=a")), "/clientes?q=a");
  EXPECT_EQ(test::redirectOf(signIn("faturacao@nimbora.example", "abcd", "//evil.example/x")), "/");
  // Inside the desktop host there is no site to go back to.
  test::Browser desktop{h, true};
  EXPECT_FALSE(contains(desktop.get("/login").body, "Voltar ao site"));
  EXPECT_TRUE(contains(test::Browser(h).get("/login").body, "Voltar ao site"));
  // Signed in, the sign-in page sends the visitor on.
  EXPECT_EQ(test::redirectOf(browser.get("/login")), "/");
}

TEST_F(PagesTest, TheChooserSelectsOnlyTheUsersCompanies) {
  signIn("demo@nimbora.example");
  auto chooser = browser.get("/empresas");
  EXPECT_TRUE(contains(chooser.body, "As suas empresas"));
  EXPECT_TRUE(contains(chooser.body, "Mulemba Tecnologias, S.A."));
  // Choosing a company from the list redirects home. After that, the company settings page shows
  // the chosen company's number.
  EXPECT_EQ(test::redirectOf(browser.post("/empresas/selecionar", {{"tenantId", "t-mulemba"}})), "/");
  EXPECT_TRUE(contains(browser.get("/definicoes/empresa").body, "5000000029"));

  // A user of one company cannot pick another by editing the id.
  test::Browser other{h};
  other.post("/login", {{"email", "vendas@nimbora.example"}, {"password", "abcd"}});
  // An id outside the user's memberships is answered with 404. The next checks show that the
  // session's company stays as it was.
  EXPECT_EQ(other.post("/empresas/selecionar", {{"tenantId", "t-mulemba"}}).status, 404);
  auto page = other.get("/definicoes/empresa");
  EXPECT_TRUE(contains(page.body, "5000000011"));   // still Kianda
  EXPECT_FALSE(contains(page.body, "5000000029"));
  // Its one company is chosen at once; "?escolher=1" still lists it.
  EXPECT_EQ(test::redirectOf(other.get("/empresas")), "/");
  EXPECT_TRUE(contains(other.get("/empresas?escolher=1").body, "Kianda Comércio e Serviços, Lda."));
}

TEST_F(PagesTest, TheServerEndsAnIdleSessionWhateverTheBrowserDoes) {
  signIn("faturacao@nimbora.example");
  EXPECT_EQ(browser.get("/").status, 200);
  // 29 minutes is under the default 30-minute idle limit. This request resets the idle mark, so
  // the next 31 minutes are counted from here.
  h.clock().advance(29min);
  EXPECT_EQ(browser.get("/").status, 200);  // a request is activity
  // 31 minutes since the last request passes the idle limit. Only about an hour has passed since
  // sign-in, far below the 12-hour maximum, so the reason given is "inatividade".
  h.clock().advance(31min);
  auto ended = browser.get("/");
  EXPECT_EQ(test::redirectOf(ended), "/login?motivo=inatividade");
  // Signed out: the start route, and the notice on the sign-in page.
  EXPECT_EQ(test::redirectOf(browser.get("/")), "/site");
  EXPECT_TRUE(contains(browser.get("/login?motivo=inatividade").body,
                       "A sessão terminou por inatividade. Entre de novo para continuar."));
  EXPECT_TRUE(contains(browser.get("/login?motivo=expirou").body, "A sessão chegou ao tempo máximo. Por segurança, entre de novo."));
  EXPECT_TRUE(contains(browser.get("/login?motivo=todos").body, "Terminou a sessão em todos os dispositivos."));
  // An unknown `motivo` shows no notice at all, not even its marker.
  EXPECT_FALSE(contains(browser.get("/login?motivo=outro").body, "sessao-terminada"));
}

TEST_F(PagesTest, ContinuousUseEndsAtTheMaximumAge) {
  signIn("faturacao@nimbora.example");
  // 71 requests ten minutes apart cover 710 minutes. Each one renews the idle mark, so only the
  // maximum age can end the session. ASSERT stops at the first refused request and reports its
  // index.
  for (int i = 0; i < 71; ++i) {
    h.clock().advance(10min);
    ASSERT_EQ(browser.get("/").status, 200) << i;
  }
  // 710 + 10 = 720 minutes, exactly 12 hours since sign-in. The maximum age ends the session at
  // that point, even though there was activity ten minutes earlier.
  h.clock().advance(10min);  // 12 hours since sign-in
  EXPECT_EQ(test::redirectOf(browser.get("/")), "/login?motivo=expirou");
}

TEST_F(PagesTest, AStricterIdleSettingShortensTheSession) {
  auto d = test::quickSettings();
  // "0.5" minutes is 30 000 ms. It is stricter than the default 30 minutes, so it wins. The page
  // passes the value to the browser and carries the warning text.
  d.sessionIdleMinutes = "0.5";
  test::World strict({.wholeApp = true, .deployment = d});
  test::Browser b{strict};
  b.post("/login", {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  auto page = b.get("/");
  EXPECT_TRUE(contains(page.body, "data-idle-ms=\"30000\""));
  EXPECT_TRUE(contains(page.body, "A sessão vai terminar"));
  // 31 s passes the 30 s limit. Any page, not only "/", then redirects with the inactivity reason.
  strict.clock().advance(31s);
  EXPECT_EQ(test::redirectOf(b.get("/definicoes/seguranca")), "/login?motivo=inatividade");
}

TEST_F(PagesTest, SignUpStepsReturnToTheStepAServiceErrorNames) {
  // A multimap, so the `set` helper below erases every value of a key before adding the new one.
  // Otherwise each key could be posted twice.
  std::multimap<std::string, std::string> form = {
      {"name", "Rosa Tchissola"},   {"personalNif", "0045123"},     {"kind", "company"},
      {"company", "Girassol, Lda."}, {"nif", "5000000011"},          {"address", "Rua do Mussulo, 12"},
      {"companyEmail", "geral@girassol.example"}, {"email", "rosa@girassol.example"},
      {"password", "Girassol2026"}, {"confirm", "Girassol2026"},   {"passo", "1"}, {"acao", "seguinte"}};
  auto step1 = browser.post("/registo", form);
  // The personal number "0045123" fails the format check, so the response stays on step 1.
  EXPECT_TRUE(contains(step1.body, "NIF inválido. Use 9 dígitos, 2 letras e 3 dígitos."));
  EXPECT_TRUE(contains(step1.body, "data-passo=\"1\""));

  auto set = [&](const std::string& k, const std::string& v) {
    form.erase(k);
    form.emplace(k, v);
  };
  set("personalNif", "004512345LA041");
  // With a valid personal number, the same post moves the form on to step 2.
  EXPECT_TRUE(contains(browser.post("/registo", form).body, "data-passo=\"2\""));
  set("passo", "3");
  set("acao", "criar");
  set("confirm", "Outra2026");
  // The confirmation differs from the password, so the final step is refused before any service is
  // called.
  auto mismatch = browser.post("/registo", form);
  EXPECT_TRUE(contains(mismatch.body, "As palavras-passe não coincidem."));
  EXPECT_FALSE(contains(mismatch.body, "Girassol2026"));  // a password never comes back
  set("confirm", "Girassol2026");
  // The seeded company's NIF: the service refuses and the form goes back to the company step.
  auto duplicate = browser.post("/registo", form);
  // The service's refusal names the company number. The form returns to step 2, where that field
  // lives, not to the step that was posted.
  EXPECT_TRUE(contains(duplicate.body, "Já existe uma empresa registada com este NIF."));
  EXPECT_TRUE(contains(duplicate.body, "data-passo=\"2\""));
  set("nif", "5417000123");
  // A successful sign-up lands on the chooser. With a single company, the chooser forwards
  // straight home.
  EXPECT_EQ(test::redirectOf(browser.post("/registo", form)), "/empresas");
  auto home = browser.get("/empresas");
  EXPECT_EQ(test::redirectOf(home), "/");
  auto dashboard = browser.get("/");
  EXPECT_TRUE(contains(dashboard.body, "Girassol"));
  EXPECT_TRUE(contains(dashboard.body, "Verifique o seu email"));  // the verification banner
}

TEST_F(PagesTest, SecretsStayOutOfPagesAndLogs) {
  // Everything written to stderr from here until GetCapturedStderr is collected. That includes the
  // failed sign-in, the reset and the new sign-in.
  testing::internal::CaptureStderr();
  signIn("faturacao@nimbora.example", "SenhaErrada99");
  auto reset = browser.post("/recuperar", {{"email", "faturacao@nimbora.example"}});
  // In this setup the reset response shows the link in its body, so the token can be read from it.
  const auto at = reset.body.find("token=");
  ASSERT_NE(at, std::string::npos);
  // 6 is the length of "token=". The token is taken as the next 48 characters.
  const std::string token = reset.body.substr(at + 6, 48);
  auto form = browser.get("/redefinir?token=" + token);
  EXPECT_TRUE(contains(form.body, "Nova palavra-passe"));
  EXPECT_EQ(test::redirectOf(browser.post("/redefinir", {{"token", token}, {"password", "NovaSenha2026"},
                                                         {"confirm", "NovaSenha2026"}})),
            "/login?redefinida=1");
  auto done = signIn("faturacao@nimbora.example", "NovaSenha2026");
  const std::string log = testing::internal::GetCapturedStderr();
  // Neither password, wrong or new, nor the reset token may appear anywhere in the captured log.
  for (const std::string& secret : {std::string("SenhaErrada99"), std::string("NovaSenha2026"), token}) {
    EXPECT_FALSE(contains(log, secret)) << secret;
  }
  EXPECT_EQ(test::redirectOf(done), "/");
  // The used link no longer opens the form.
  EXPECT_TRUE(contains(browser.get("/redefinir?token=" + token).body, "O link de recuperação é inválido ou expirou."));
}

TEST_F(PagesTest, TheSessionFollowsTheMembershipAsItIsNow) {
  signIn("faturacao@nimbora.example");
  // The seeded user starts with a read-only role on company settings.
  EXPECT_TRUE(contains(browser.get("/definicoes/empresa").body, "O seu perfil só permite consultar as definições."));
  // Made administrator: the next request already has the new role.
  h.app().store().write([](store::Db& db) { db << "UPDATE memberships SET role = 'admin' WHERE user_id = 'u-2'"; });
  // The role change takes effect on the very next request, without signing in again. The session
  // follows the current membership rows rather than a copy taken at sign-in.
  EXPECT_FALSE(contains(browser.get("/definicoes/empresa").body, "O seu perfil só permite consultar as definições."));
  // Removed from the company: back to the chooser, which has nothing to offer.
  h.app().store().write([](store::Db& db) { db << "UPDATE memberships SET active = 0 WHERE user_id = 'u-2'"; });
  // With the membership made inactive, the session no longer has a company, so settings redirect
  // to the chooser.
  EXPECT_EQ(test::redirectOf(browser.get("/definicoes/empresa")), "/empresas");
  EXPECT_TRUE(contains(browser.get("/empresas").body, "A sua empresa ainda não está pronta"));
}

TEST_F(PagesTest, OpeningTheSignInPageAfterTheIdleLimitSaysWhy) {
  // Follows the sign-in redirect, so the session's last activity is this page request.
  browser.get(test::redirectOf(signIn("faturacao@nimbora.example")));
  h.clock().advance(31min);
  // Opening the sign-in page with an idled-out session adds the reason to the address instead of
  // showing a plain form.
  EXPECT_EQ(test::redirectOf(browser.get("/login")), "/login?motivo=inatividade");
  EXPECT_EQ(browser.get("/login?motivo=inatividade").status, 200);
}

TEST_F(PagesTest, SigningOutEverywhereEndsTheAccountsOtherBrowsersToo) {
  test::Browser laptop{h}, phone{h}, colleague{h};
  // Two browsers signed in to the same account, plus a third browser for a different account.
  for (auto* b : {&laptop, &phone}) b->post("/login", {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  colleague.post("/login", {{"email", "vendas@nimbora.example"}, {"password", "abcd"}});
  auto card = laptop.get("/definicoes/seguranca");
  EXPECT_TRUE(contains(card.body, "Terminar sessão em todos os dispositivos"));
  // The security card states the default limits: 30 idle minutes and a 60-second warning.
  EXPECT_TRUE(contains(card.body, "A sessão termina depois de 30 minutos sem atividade, com aviso 60 segundos antes."));
  // The post sends an empty form. The session alone identifies whose sessions end.
  auto done = laptop.post("/conta/terminar-todas", {});
  EXPECT_EQ(test::redirectOf(done), "/login?motivo=todos");
  // The HX-Trigger header carries the event name, so the client side can react to the ending.
  EXPECT_TRUE(contains(done.headerValue("HX-Trigger"), "sessao-terminada"));
  // The account's other browser is signed out too, so it falls back to the public site.
  EXPECT_EQ(test::redirectOf(phone.get("/")), "/site");
  EXPECT_EQ(test::redirectOf(laptop.get("/")), "/site");
  // The other account's session is untouched.
  EXPECT_EQ(colleague.get("/").status, 200);
}
