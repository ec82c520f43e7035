// The completeness badge of the company settings: six checks over the company record.
#include <gtest/gtest.h>

#include "client/companies/demo_companies.hpp"
#include "client/settings/completeness.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

// The first demo company passes four of the six checks: 4/6 rounds to 67. The second argument of
// completeness is the two-factor check. Adding a logo and passing true gives 100, and emptying the
// IBAN and the phone drops two checks again. The tooltip names the missing checks.
TEST(Completeness, SixChecksOverThePreviewTenant) {
  companies::Company t = companies::demoCompanies(test::kNow)[0];
  auto c = settings::completeness(t, false);
  EXPECT_EQ(c.percent, 67);
  EXPECT_EQ(c.tooltip(), "Falta: Logotipo, Autenticação de dois fatores");
  t.logoUrl = "https://kianda.example/logo.png";
  EXPECT_EQ(settings::completeness(t, true).percent, 100);
  EXPECT_EQ(settings::completeness(t, true).tooltip(), "Tudo configurado");
  t.bank.iban = "";
  t.identity.phone = "";
  EXPECT_EQ(settings::completeness(t, true).tooltip(), "Falta: Contactos, Dados bancários");
  EXPECT_EQ(settings::completeness(t, true).percent, 67);
}
