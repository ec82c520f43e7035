// The demo account service and two-factor authentication over a real store.
#include <gtest/gtest.h>

#include "client/accounts/auth_service.hpp"
#include "client/accounts/local_auth_service.hpp"
#include "client/accounts/totp.hpp"
#include "client/accounts/two_factor.hpp"
#include "client/companies/company_events.hpp"
#include "client/core/app_error.hpp"
#include "client/companies/company_store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::accounts;
using namespace std::chrono_literals;

namespace {

// A form that passes every check, so each validation case can change one thing. The access email
// has spaces and capitals that registration must trim and lowercase.
SignUpForm validForm() {
  SignUpForm f;
  f.name = "Rosa Tchissola";
  f.personalNif = "004512345LA041";
  f.kind = "company";
  f.company = "Girassol Comércio Geral e Serviços, Lda.";
  f.nif = "5417000123";
  f.address = "Rua do Mussulo, 12, Luanda";
  f.phone = "+244 923 000 111";
  f.companyEmail = "geral@girassol.example";
  f.email = "  Rosa@Girassol.Example ";
  f.password = "Girassol2026";
  f.confirm = "Girassol2026";
  return f;
}

// Turns an AppError into its code and message, or an empty string when nothing is thrown. Any
// other exception propagates to the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

// The whole app runs over a real store. The test acts through one browser profile's context, and
// services are fetched on each call.
struct AuthServiceTest : ::testing::Test {
  test::World h{{.wholeApp = true}};
  test::ProfileContext browser{h, "perfil-a"};
  AuthService& auth() { return h.app().services().get<AuthService>(); }
  TwoFactor& twoFactor() { return h.app().services().get<TwoFactor>(); }
  core::Context& ctx() { return browser.ctx; }
};

}  // namespace

TEST_F(AuthServiceTest, LoginFindsSeededUsersByEmailAndChecksTheDemoRule) {
  // The email is matched after trimming and ignoring case. A user with several tenants gets
  // readonly until one is chosen.
  auto user = auth().login(ctx(), "  DEMO@nimbora.EXAMPLE ", "abcd");
  EXPECT_EQ(user.id, "u-1");
  EXPECT_EQ(user.tenantIds.size(), 4u);
  EXPECT_EQ(user.role, "readonly");  // several companies: no role until one is chosen
  EXPECT_EQ(auth().login(ctx(), "vendas@nimbora.example", "1234").role, "sales");  // one company: its role

  const std::string wrong = "invalid_credentials: Email ou palavra-passe incorretos.";
  // A short wrong password and an unknown email give the same message, so the reply does not
  // reveal which accounts exist.
  EXPECT_EQ(errorOf([&] { auth().login(ctx(), "demo@nimbora.example", "abc"); }), wrong);
  EXPECT_EQ(errorOf([&] { auth().login(ctx(), "ninguem@nimbora.example", "abcdef"); }), wrong);

  // The profile is deactivated directly in the store. Only the right password then reaches the
  // inactive error, so the password is checked before the active flag.
  h.app().store().write([](store::Db& db) { db << "UPDATE profiles SET active = 0 WHERE id = 'u-4'"; });
  EXPECT_EQ(errorOf([&] { auth().login(ctx(), "consulta@nimbora.example", "abcd"); }), "inactive: Esta conta está desativada.");
  // A wrong password does not tell that the account is inactive.
  EXPECT_EQ(errorOf([&] { auth().login(ctx(), "consulta@nimbora.example", "ab"); }), wrong);
}

TEST_F(AuthServiceTest, RegisterValidatesInOrderWithTheServiceMessages) {
  struct Case {
    std::function<void(SignUpForm&)> change;
    const char* message;
  };
  // Each case breaks one field of a valid form, and the message must be the service's own. The
  // order of the cases follows the order of the checks.
  const Case cases[] = {
      {[](SignUpForm& f) { f.name = " R "; }, "Indique o seu nome completo."},
      {[](SignUpForm& f) { f.personalNif = "12345"; }, "NIF pessoal inválido."},
      {[](SignUpForm& f) { f.company = "G"; }, "Indique o nome da empresa."},
      // A person's NIF is valid but not as a company's.
      {[](SignUpForm& f) { f.nif = "004512345LA041"; }, "NIF da empresa inválido. Use os 10 dígitos."},
      {[](SignUpForm& f) { f.address = "Ru"; }, "Indique o endereço a constar nas faturas."},
      {[](SignUpForm& f) { f.companyEmail = ""; }, "Indique o email da empresa (aparece nas faturas)."},
      {[](SignUpForm& f) { f.kind = "individual"; f.companyEmail = "sem-arroba"; }, "Email da empresa inválido."},
      {[](SignUpForm& f) { f.email = "rosa@girassol"; }, "Email de acesso inválido."},
      {[](SignUpForm& f) { f.password = f.confirm = "abcdefgh"; },
       "A palavra-passe precisa de pelo menos 8 caracteres, com letras e números."},
      // Two faults: the first in the order wins.
      {[](SignUpForm& f) { f.address = ""; f.name = ""; }, "Indique o seu nome completo."},
  };
  for (const auto& c : cases) {
    SignUpForm f = validForm();
    c.change(f);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(errorOf([&] { auth().registerAccount(ctx(), f); }), std::string("validation: ") + c.message);
  }
  // Nothing was written by the refusals.
  const long long companies = h.app().store().read([](store::Db& db) {
    long long n = 0;
    db << "SELECT count(*) FROM tenants", soci::into(n);
    return n;
  });
  EXPECT_EQ(companies, 4);
}

TEST_F(AuthServiceTest, RegisterCreatesTheCompanyAndItsAdminInOneTransaction) {
  // The hook records each created company's id and whether the row is visible from the handle it
  // is given. A shared_ptr lets the test read what the stored lambda wrote.
  auto hooked = std::make_shared<std::vector<std::string>>();
  h.app().services().get<companies::CompanyEvents>().onCreated([hooked](store::Db& db, const companies::Company& company, core::TimePoint) {
    // Runs inside the creating transaction: the company row is already there.
    long long n = 0;
    const std::string id = company.id;
    db << "SELECT count(*) FROM tenants WHERE id = :id", soci::use(id), soci::into(n);
    hooked->push_back(id + (n == 1 ? ":visível" : ":ausente"));
  });
  auto result = auth().registerAccount(ctx(), validForm());
  ASSERT_TRUE(result.user);
  EXPECT_FALSE(result.confirmationRequired);
  const auto& u = *result.user;
  EXPECT_EQ(u.id, "u-" + base36(core::epochMs(test::kNow)));
  EXPECT_EQ(u.email, "rosa@girassol.example");
  EXPECT_EQ(u.role, "admin");
  EXPECT_EQ(u.emailVerified, std::optional<bool>(false));
  ASSERT_EQ(u.tenantIds.size(), 1u);
  EXPECT_EQ(u.tenantIds[0], "t-" + base36(core::epochMs(test::kNow)));
  ASSERT_EQ(hooked->size(), 1u);
  EXPECT_EQ(hooked->front(), u.tenantIds[0] + ":visível");

  auto company = h.app().store().read([&](store::Db& db) { return companies::findTenant(db, u.tenantIds[0]); });
  ASSERT_TRUE(company);
  EXPECT_EQ(company->identity.tradeName, "Girassol Comércio Geral e Serviços");
  EXPECT_EQ(company->identity.nif, "5417000123");
  EXPECT_EQ(company->identity.email, "geral@girassol.example");
  EXPECT_TRUE(company->modules.purchases);

  // The password is stored as salt and PBKDF2 hash, and it is the one that signs in now.
  const auto [salt, hash] = h.app().store().read([&](store::Db& db) {
    std::string s, hs;
    db << "SELECT salt, password_hash FROM profiles WHERE id = :id", soci::use(u.id), soci::into(s), soci::into(hs);
    return std::make_pair(s, hs);
  });
  // The salt and hash are stored at fixed lengths, and the hash does not contain the password.
  // Only the new password signs in, while the short demo one is refused.
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find("Girassol2026"), std::string::npos);
  EXPECT_EQ(auth().login(ctx(), "rosa@girassol.example", "Girassol2026").id, u.id);
  EXPECT_EQ(errorOf([&] { auth().login(ctx(), "rosa@girassol.example", "abcd"); }),
            "invalid_credentials: Email ou palavra-passe incorretos.");

  // The same e-mail, then the same NIF, are refused.
  h.clock().advance(1000ms);
  auto again = validForm();
  EXPECT_EQ(errorOf([&] { auth().registerAccount(ctx(), again); }), "duplicate: Já existe uma conta com este email.");
  again.email = "outra@girassol.example";
  EXPECT_EQ(errorOf([&] { auth().registerAccount(ctx(), again); }), "duplicate: Já existe uma empresa registada com este NIF.");
  // A NIF already held by a seeded company is refused the same way as one registered in this test.
  again.nif = "5000000011";  // a seeded company's
  EXPECT_EQ(errorOf([&] { auth().registerAccount(ctx(), again); }), "duplicate: Já existe uma empresa registada com este NIF.");
}

TEST_F(AuthServiceTest, AFailingHookLeavesNoCompanyAndNoUser) {
  // A hook that throws aborts registration. The exception reaches the caller unchanged, and
  // neither the tenant nor the profile remains afterwards.
  h.app().services().get<companies::CompanyEvents>().onCreated([](store::Db&, const companies::Company& company, core::TimePoint) {
    if (company.identity.legalName == "Empresa Falhada") throw std::runtime_error("série recusada");
  });
  auto f = validForm();
  f.company = "Empresa Falhada";
  EXPECT_THROW(auth().registerAccount(ctx(), f), std::runtime_error);
  const auto counts = h.app().store().read([](store::Db& db) {
    long long t = 0, p = 0;
    db << "SELECT count(*) FROM tenants", soci::into(t);
    db << "SELECT count(*) FROM profiles", soci::into(p);
    return std::make_pair(t, p);
  });
  EXPECT_EQ(counts, std::make_pair(4LL, 4LL));
}

TEST_F(AuthServiceTest, RecoveryTokensLiveThirtyMinutesAndReplaceEarlierOnes) {
  // A malformed email is a validation error. An unknown but valid one returns no token without
  // failing.
  EXPECT_EQ(errorOf([&] { auth().requestReset(ctx(), "sem email"); }), "validation: Indique um email válido.");
  EXPECT_EQ(auth().requestReset(ctx(), "ninguem@nimbora.example"), std::nullopt);

  auto first = auth().requestReset(ctx(), "faturacao@nimbora.example");
  auto second = auth().requestReset(ctx(), "FATURACAO@nimbora.example");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->size(), 48u);
  // A second request for the same account, with the email in different case, replaces the first
  // token.
  EXPECT_FALSE(auth().canReset(ctx(), *first));  // replaced
  EXPECT_TRUE(auth().canReset(ctx(), *second));
  // Another browser profile does not hold this profile's link.
  test::ProfileContext other{h, "perfil-b"};
  // Tokens are bound to the browser profile that asked for them.
  EXPECT_FALSE(auth().canReset(other.ctx, *second));

  EXPECT_EQ(errorOf([&] { auth().resetPassword(ctx(), *second, "curta1"); }),
            "validation: A palavra-passe precisa de pelo menos 8 caracteres, com letras e números.");
  // A successful reset consumes the token. It also ends the short demo password for that account.
  auth().resetPassword(ctx(), *second, "NovaSenha2026");
  EXPECT_FALSE(auth().canReset(ctx(), *second));  // used once
  EXPECT_EQ(auth().login(ctx(), "faturacao@nimbora.example", "NovaSenha2026").id, "u-2");
  // The demo rule no longer applies to an account with a password.
  EXPECT_EQ(errorOf([&] { auth().login(ctx(), "faturacao@nimbora.example", "abcd"); }),
            "invalid_credentials: Email ou palavra-passe incorretos.");

  auto late = auth().requestReset(ctx(), "vendas@nimbora.example");
  // After exactly 30 minutes the token is already expired, both for canReset and for
  // resetPassword.
  h.clock().advance(30min);
  EXPECT_FALSE(auth().canReset(ctx(), *late));
  EXPECT_EQ(errorOf([&] { auth().resetPassword(ctx(), *late, "NovaSenha2026"); }),
            "invalid_token: O link de recuperação é inválido ou expirou. Peça um novo.");
}

TEST_F(AuthServiceTest, EmailVerificationTokens) {
  auto reg = auth().registerAccount(ctx(), validForm());
  const core::User user = *reg.user;
  // User u-1 is already verified, so no new token is issued for it.
  EXPECT_EQ(errorOf([&] { auth().resendVerification(ctx(), core::User{.id = "u-1"}); }),
            "invalid_state: O email já está verificado.");
  auto token = auth().resendVerification(ctx(), user);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->rfind("v-", 0), 0u);
  // A verification link does not change a password.
  EXPECT_FALSE(auth().canReset(ctx(), *token));
  EXPECT_EQ(errorOf([&] { auth().verifyEmail(ctx(), "v-desconhecido"); }),
            "invalid_token: O link de verificação é inválido ou expirou.");
  auto verified = auth().verifyEmail(ctx(), *token);
  EXPECT_EQ(verified.emailVerified, std::optional<bool>(true));
  EXPECT_EQ(errorOf([&] { auth().verifyEmail(ctx(), *token); }), "invalid_token: O link de verificação é inválido ou expirou.");
}

TEST_F(AuthServiceTest, TwoFactorSetupConfirmDisableAndTheSecondStepOfSignIn) {
  browser.signInAs("u-3", "sales", {"t-kianda"}, "t-kianda");
  EXPECT_FALSE(twoFactor().status(ctx()));
  // Confirming before setup has begun is an invalid_state error.
  EXPECT_EQ(errorOf([&] { twoFactor().confirmSetup(ctx(), "123456"); }), "invalid_state: Inicie a configuração do 2FA.");
  const auto setup = twoFactor().beginSetup(ctx());
  EXPECT_EQ(twoFactor().pendingSetup(ctx())->secret, setup.secret);
  EXPECT_EQ(errorOf([&] { twoFactor().confirmSetup(ctx(), "000000"); }),
            "validation: Código inválido. Verifique a hora do telemóvel e tente de novo.");
  // The valid code is derived from the pending secret and the counter for the test clock's current
  // time, so it matches what the service expects.
  const auto code = [&] { return totpCode(base32Decode(setup.secret), totpCounter(h.clock().now())); };
  twoFactor().confirmSetup(ctx(), code());
  EXPECT_TRUE(twoFactor().status(ctx()));
  EXPECT_EQ(twoFactor().pendingSetup(ctx()), std::nullopt);  // the key is never shown again

  // Signing in from another browser now asks for the code.
  test::ProfileContext other{h, "perfil-b"};
  // With 2FA on, a correct password from another profile stops at mfa_required and leaves a
  // pending code check in that profile.
  EXPECT_EQ(errorOf([&] { auth().login(other.ctx, "vendas@nimbora.example", "abcd"); }),
            "mfa_required: Introduza o código da sua app de autenticação.");
  EXPECT_EQ(errorOf([&] { auth().verifyLoginCode(other.ctx, "000000"); }), "validation: Código inválido ou expirado.");
  EXPECT_EQ(auth().verifyLoginCode(other.ctx, code()).id, "u-3");
  // The wait for the code is single use.
  EXPECT_EQ(errorOf([&] { auth().verifyLoginCode(other.ctx, code()); }),
            "invalid_state: A verificação expirou. Inicie sessão de novo.");
  // Five wrong codes send the user back to the password.
  EXPECT_THROW(auth().login(other.ctx, "vendas@nimbora.example", "abcd"), core::AppError);
  // After a fresh password login, four wrong codes fail and the fifth reports too many attempts.
  // Even the right code fails after that, until the user signs in again.
  for (int i = 0; i < 4; ++i) EXPECT_THROW(auth().verifyLoginCode(other.ctx, "000000"), core::AppError);
  EXPECT_EQ(errorOf([&] { auth().verifyLoginCode(other.ctx, "000000"); }),
            "invalid_state: Demasiadas tentativas. Inicie sessão de novo.");
  EXPECT_THROW(auth().verifyLoginCode(other.ctx, code()), core::AppError);

  // Disabling 2FA needs a valid current code. Afterwards the password alone signs in.
  EXPECT_EQ(errorOf([&] { twoFactor().disable(ctx(), "000000"); }), "validation: Código inválido.");
  twoFactor().disable(ctx(), code());
  EXPECT_FALSE(twoFactor().status(ctx()));
  EXPECT_EQ(auth().login(other.ctx, "vendas@nimbora.example", "abcd").id, "u-3");
}

TEST_F(AuthServiceTest, LogoutEverywhereEndsThisAccountsSessionsInEveryProfile) {
  test::ProfileContext mine2{h, "perfil-b"}, someoneElse{h, "perfil-c"};
  // Both profiles sign in as u-2 and save their sessions to the store. The third profile holds
  // u-3's session.
  for (auto* p : {&browser, &mine2}) {
    p->signInAs("u-2", "billing", {"t-kianda"}, "t-kianda");
    auth().saveSession(p->ctx, p->ctx.session());
  }
  someoneElse.signInAs("u-3", "sales", {"t-kianda"}, "t-kianda");
  auth().saveSession(someoneElse.ctx, someoneElse.ctx.session());

  // Fresh contexts read each profile's saved session back. Only the profiles holding this
  // account's sessions lose them.
  auth().logoutEverywhere(ctx());
  EXPECT_FALSE(test::ProfileContext(h, "perfil-a").ctx.session());
  EXPECT_FALSE(test::ProfileContext(h, "perfil-b").ctx.session());
  EXPECT_TRUE(test::ProfileContext(h, "perfil-c").ctx.session());
}
