// The company record factory, the identity rules and the demo tenant service's limits: a user
// only ever reads or changes the companies they belong to, with their role there.
#include <gtest/gtest.h>

#include "tests/support/world.hpp"
#include "client/companies/company.hpp"
#include "client/companies/identity_rules.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/companies/tenant_directory.hpp"

using namespace nimbora;
using namespace nimbora::companies;
using nlohmann::json;

TEST(IdentityRules, NifAndEmail) {
  struct Case {
    const char* nif;
    bool valid;
    bool company;
  };
  const Case cases[] = {
      {"5000000011", true, true},       {" 5417000123 ", true, true},    {"004512345LA041", true, false},
      {"004512345la041", true, false},  {"00451234LA0412", false, false}, {"500000001", false, false},
      {"50000000111", false, false},    {"004512345L4041", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nif);
    EXPECT_EQ(validNif(c.nif), c.valid);
    EXPECT_EQ(validCompanyNif(c.nif), c.company);
  }
  for (const char* ok : {"ana@kianda.ao", "  ana.k@sub.kianda.ao ", "a@b.c", "ana+x@kianda.co.ao"}) {
    EXPECT_TRUE(validEmail(ok)) << ok;
  }
  for (const char* bad : {"", "ana", "ana@kianda", "@kianda.ao", "ana@.ao", "ana @kianda.ao", "ana@kianda.", "ana@kianda\xC2\xA0.ao"}) {
    EXPECT_FALSE(validEmail(bad)) << bad;
  }
  EXPECT_EQ(normalizeEmail("  Ana@Kianda.AO "), "ana@kianda.ao");
}

TEST(CompanyRecord, TradeNameDropsTheLegalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Girassol Comércio Geral e Serviços, Lda.", "Girassol Comércio Geral e Serviços"},
      {"Lda.", "Lda."},
      {"Mulemba Tecnologias, S.A.", "Mulemba Tecnologias"},
      {"Mulemba Tecnologias S.A", "Mulemba Tecnologias"},
      {"Kwanza Energia E.P.", "Kwanza Energia"},
      {"Tundavala Consultoria, limitada", "Tundavala Consultoria"},
      {"Loja da Ana S.U.", "Loja da Ana"},
      {"Palanca LDA", "Palanca"},
      {"Mercearia Alda", "Mercearia Alda"},  // a word ending in "lda" is not a legal form
      {"Sem Forma", "Sem Forma"},
  };
  for (const auto& [legal, trade] : cases) EXPECT_EQ(tradeNameFor(legal), trade) << legal;
}

TEST(CompanyRecord, NewCompanyHasEveryDefault) {
  const auto now = test::kNow;
  const json c = newCompany({.id = "t-x", .legalName = "Girassol, Lda.", .nif = "5417000123", .email = "g@x.ao"}, now);
  EXPECT_EQ(c["tradeName"], "Girassol");
  EXPECT_EQ(c["address"], "");
  EXPECT_EQ(c["brand"], json({{"primary", "#0a7d65"}, {"accent", "#f26b1d"}}));
  EXPECT_EQ(c["taxCode"], "IVA14");
  EXPECT_EQ(c["regime"], "general");
  EXPECT_EQ(c["withholdingRate"], 6.5);
  EXPECT_EQ(c["establishments"], json::array({"SEDE"}));
  EXPECT_EQ(c["activeTemplateId"], "sys-default");
  EXPECT_EQ(c["templates"][0]["name"], "Padrão Nimbora+");
  EXPECT_EQ(c["templates"][0]["updatedAt"], core::isoTimestamp(now));
  EXPECT_EQ(c["print"]["footer"], "Obrigado pela preferência.");
  EXPECT_EQ(c["taxRates"].size(), 4u);
  for (const char* m : {"invoicing", "inventory", "purchases", "treasury", "saft", "accounting"}) EXPECT_EQ(c["modules"][m], true);
  EXPECT_EQ(c["verified"], false);
  EXPECT_EQ(c["einvoicing"], false);
}

namespace {

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

struct TenantServiceTest : ::testing::Test {
  test::World h{{.wholeApp = true}};
  TenantService& tenants() { return h.app().services().get<TenantService>(); }
  const companies::TenantDirectory& directory() { return h.app().services().get<companies::TenantDirectory>(); }
};

}  // namespace

TEST_F(TenantServiceTest, OnlyMembersReadAndOnlyAdminsWrite) {
  test::ProfileContext billing{h, "a"};
  billing.signInAs("u-2", "billing", {"t-kianda"}, "t-kianda");
  EXPECT_EQ(tenants().get(billing.ctx, "t-kianda")["nif"], "5000000011");
  // Another company's id, even one that exists, is "not found" for this user.
  EXPECT_EQ(errorOf([&] { tenants().get(billing.ctx, "t-mulemba"); }), "not_found: Empresa não encontrada.");
  EXPECT_FALSE(directory().get(billing.ctx, "t-mulemba"));
  EXPECT_EQ(directory().listForUser(billing.ctx).size(), 1u);
  EXPECT_EQ(errorOf([&] { tenants().update(billing.ctx, "t-kianda", {{"tradeName", "X"}}); }),
            "forbidden: Não tem permissão para esta operação.");

  // A session that claims a company or a role it does not have gets nothing from it.
  test::ProfileContext forged{h, "b"};
  forged.signInAs("u-2", "admin", {"t-kianda", "t-mulemba"}, "t-mulemba");
  EXPECT_EQ(errorOf([&] { tenants().update(forged.ctx, "t-mulemba", {{"tradeName", "X"}}); }),
            "not_found: Empresa não encontrada.");
  EXPECT_EQ(errorOf([&] { tenants().update(forged.ctx, "t-kianda", {{"tradeName", "X"}}); }),
            "forbidden: Não tem permissão para esta operação.");

  test::ProfileContext admin{h, "c"};
  admin.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
  const json saved = tenants().update(admin.ctx, "t-kianda", {{"id", "t-outra"}, {"tradeName", "Kianda"}, {"website", nullptr}});
  EXPECT_EQ(saved["id"], "t-kianda");  // the id never changes
  EXPECT_EQ(saved["tradeName"], "Kianda");
  EXPECT_FALSE(saved.contains("website"));  // null clears
  EXPECT_EQ(saved["nif"], "5000000011");
}

TEST_F(TenantServiceTest, UsersRolesAndInvitations) {
  test::ProfileContext admin{h, "a"};
  admin.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
  auto users = tenants().listUsers(admin.ctx, "t-kianda");
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(tenants().updateUserRole(admin.ctx, "u-3", "billing").role, "billing");
  EXPECT_EQ(errorOf([&] { tenants().updateUserRole(admin.ctx, "u-9", "billing"); }), "not_found: Utilizador não encontrado.");
  EXPECT_EQ(errorOf([&] { tenants().updateUserRole(admin.ctx, "u-1", "sales"); }),
            "validation: A empresa precisa de pelo menos um administrador ativo.");
  EXPECT_FALSE(tenants().setUserActive(admin.ctx, "u-4", false).active);

  auto invited = tenants().inviteUser(admin.ctx, "t-kianda", "Nova Pessoa", " Nova@Kianda.Example ", "sales");
  EXPECT_EQ(invited.email, "nova@kianda.example");
  EXPECT_EQ(invited.id, "u-" + std::to_string(core::epochMs(test::kNow)));
  EXPECT_EQ(errorOf([&] { tenants().inviteUser(admin.ctx, "t-kianda", "Nova Pessoa", "nova@kianda.example", "sales"); }),
            "duplicate: Este utilizador já pertence à empresa.");
  // An existing account joins another company instead of getting a second account.
  EXPECT_EQ(tenants().inviteUser(admin.ctx, "t-mulemba", "Mateus", "faturacao@nimbora.example", "readonly").id, "u-2");

  test::ProfileContext sales{h, "b"};
  sales.signInAs("u-3", "billing", {"t-kianda"}, "t-kianda");
  EXPECT_EQ(errorOf([&] { tenants().updateUserRole(sales.ctx, "u-4", "admin"); }), "forbidden: Não tem permissão para esta operação.");
}

TEST_F(TenantServiceTest, InvitationsAreRefusedInDemoMode) {
  test::ProfileContext admin{h, "a"};
  auto& invitations = h.app().services().get<InvitationService>();
  EXPECT_FALSE(invitations.enabled());
  EXPECT_EQ(errorOf([&] { invitations.info(admin.ctx, "abc"); }), "not_available: Os convites só existem com o servidor.");
  test::Browser b{h};
  auto page = b.get("/convite/abc");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Os convites só existem com o servidor."), std::string::npos);
}
