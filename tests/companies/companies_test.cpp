// The company record factory and its JSON shape, the print settings, the identity rules and the
// demo tenant service's limits: a user only ever reads or changes the companies they belong to,
// with their role there.
#include <gtest/gtest.h>

#include "tests/support/refusal.hpp"
#include "tests/support/world.hpp"
#include "client/companies/company.hpp"
#include "client/companies/company_json.hpp"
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
  // Ten-digit numbers pass both checks, surrounding spaces included; the 14-character form with
  // two letters passes validNif in either case but not validCompanyNif; nine or eleven digits,
  // letters shifted one place, a digit where a letter belongs and the empty string fail both.
  const Case cases[] = {
      {"5000000011", true, true},       {" 5417000123 ", true, true},    {"004512345LA041", true, false},
      {"004512345la041", true, false},  {"00451234LA0412", false, false}, {"500000001", false, false},
      {"50000000111", false, false},    {"004512345L4041", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    // Puts the NIF into any failure message so the failing row of the table can be told apart.
    SCOPED_TRACE(c.nif);
    EXPECT_EQ(validNif(c.nif), c.valid);
    EXPECT_EQ(validCompanyNif(c.nif), c.company);
  }
  // Accepted addresses show that surrounding spaces, subdomains, a plus tag and one-letter parts
  // are all allowed.
  for (const char* ok : {"ana@kianda.ao", "  ana.k@sub.kianda.ao ", "a@b.c", "ana+x@kianda.co.ao"}) {
    EXPECT_TRUE(validEmail(ok)) << ok;
  }
  // Rejected: no @, a domain with no dot, an empty local part, a domain starting or ending with a
  // dot, an inner space and a non-ASCII byte sequence inside the domain.
  for (const char* bad : {"", "ana", "ana@kianda", "@kianda.ao", "ana@.ao", "ana @kianda.ao", "ana@kianda.", "ana@kianda\xC2\xA0.ao"}) {
    EXPECT_FALSE(validEmail(bad)) << bad;
  }
  // Normalising trims the spaces and lower-cases the whole address, domain and local part alike.
  EXPECT_EQ(normalizeEmail("  Ana@Kianda.AO "), "ana@kianda.ao");
}

TEST(CompanyRecord, TradeNameDropsTheLegalForm) {
  // The suffix is dropped with or without a comma before it and with or without its dots, in any
  // case, as "Palanca LDA" shows; a name made of the suffix alone is kept whole.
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
  // Only the identity fields are given, so every other value asserted below comes from newCompany;
  // the trade name is tradeNameFor("Girassol, Lda."), that is "Girassol".
  const Company c = newCompany({.id = "t-x", .legalName = "Girassol, Lda.", .nif = "5417000123", .email = "g@x.ao"}, now);
  EXPECT_EQ(c.identity.tradeName, "Girassol");
  EXPECT_EQ(c.identity.address, "");
  EXPECT_EQ(c.brand, (Brand{"#0a7d65", "#f26b1d"}));
  EXPECT_EQ(c.tax.taxCode, "IVA14");
  EXPECT_EQ(c.tax.regime, "general");
  EXPECT_EQ(c.tax.withholdingRate, 6.5);
  EXPECT_EQ(c.tax.withholdingTypeOrDefault(), "II");
  EXPECT_EQ(c.establishments, std::vector<std::string>{"SEDE"});
  EXPECT_EQ(c.activeTemplateId, "sys-default");
  ASSERT_EQ(c.templates.size(), 1u);
  EXPECT_EQ(c.templates[0].name, "Padrão Nimbora+");
  EXPECT_TRUE(c.templates[0].system);
  // The single system template starts with a copy of the company's own print settings and is
  // stamped with the creation time.
  EXPECT_EQ(c.templates[0].print, c.print);
  EXPECT_EQ(c.templates[0].updatedAt, core::isoTimestamp(now));
  EXPECT_EQ(c.print.footer, "Obrigado pela preferência.");
  EXPECT_EQ(c.tax.taxRates.size(), 4u);
  for (auto m : kModuleKeys) EXPECT_TRUE(c.modules.enabled(m)) << m;
  EXPECT_FALSE(c.verified);
  EXPECT_FALSE(c.agt.einvoicing);
}

TEST(CompanyRecord, ModulesAreOnUnlessSwitchedOff) {
  // Only a boolean false turns a module off: "inventory" holds a string and stays on, a missing
  // key stays on, and an unknown key is ignored.
  Modules m = modulesFromJson({{"purchases", false}, {"saft", true}, {"inventory", "no"}, {"other", false}});
  EXPECT_FALSE(m.enabled("purchases"));
  EXPECT_TRUE(m.enabled("saft"));
  EXPECT_TRUE(m.enabled("accounting"));  // missing key
  EXPECT_TRUE(m.enabled("inventory"));   // not a switch
  EXPECT_TRUE(m.enabled("other"));       // not a module
  // set() reports whether it knew the module: false for an unknown name, true after switching a
  // known one.
  EXPECT_FALSE(m.set("other", false));
  EXPECT_TRUE(m.set("treasury", false));
  EXPECT_FALSE(m.treasury);
}

// The client shape of the record, as servers and the local copy carry it: the keys a new company
// always had, and every field back from JSON as it went in.
TEST(CompanyRecord, ClientShapeJsonRoundTrips) {
  const Company fresh = newCompany({.id = "t-x", .legalName = "Girassol, Lda.", .nif = "5417000123", .email = "g@x.ao",
                                    .address = "Rua 1", .phone = "+244 1"},
                                   test::kNow);
  const json j = toJson(fresh);
  const json print = toJson(defaultPrintSettings());
  // Comparing with a literal pins the exact key set, so a key added, renamed or dropped in toJson
  // fails here before the round trip below is checked.
  EXPECT_EQ(j, json({{"id", "t-x"},
                     {"tradeName", "Girassol"},
                     {"legalName", "Girassol, Lda."},
                     {"nif", "5417000123"},
                     {"address", "Rua 1"},
                     {"city", ""},
                     {"province", ""},
                     {"phone", "+244 1"},
                     {"email", "g@x.ao"},
                     {"brand", {{"primary", "#0a7d65"}, {"accent", "#f26b1d"}}},
                     {"taxCode", "IVA14"},
                     {"cashVat", false},
                     {"regime", "general"},
                     {"currency", "AOA"},
                     {"documentLanguage", "pt"},
                     {"withholdingRate", 6.5},
                     {"modules",
                      {{"invoicing", true}, {"inventory", true}, {"purchases", true}, {"treasury", true}, {"saft", true},
                       {"accounting", true}}},
                     {"bank", {{"bankName", ""}, {"iban", ""}, {"swift", ""}}},
                     {"taxRates",
                      json::array({{{"id", "iva14"}, {"label", "IVA 14%"}, {"rate", 14}},
                                   {{"id", "iva7"}, {"label", "IVA 7%"}, {"rate", 7}},
                                   {{"id", "iva5"}, {"label", "IVA 5%"}, {"rate", 5}},
                                   {{"id", "iva0"}, {"label", "Isento"}, {"rate", 0}}})},
                     {"print", print},
                     {"templates", json::array({{{"id", "sys-default"},
                                                 {"name", "Padrão Nimbora+"},
                                                 {"system", true},
                                                 {"print", print},
                                                 {"updatedAt", core::isoTimestamp(test::kNow)}}})},
                     {"activeTemplateId", "sys-default"},
                     {"establishments", json::array({"SEDE"})},
                     {"einvoicing", false},
                     {"agtCertificate", ""},
                     {"verified", false}}));
  EXPECT_EQ(companyFromJson(j), fresh);

  // Fills the optional parts a new company leaves empty, so the round trip also covers the
  // website, logo, AGT data and suspension.
  Company full = fresh;
  full.identity.website = "https://x.example";
  full.logoUrl = "https://x.example/logo.png";
  full.tax.withholdingType = "IRT";
  full.tax.taxRates[0].agtCode = "NOR";
  full.bank.accountNumber = "123";
  full.modules.saft = false;
  full.print.accent = "#112233";
  full.print.blocks = defaultPrintBlocks();
  full.templates.push_back({"tpl-1", "Meu", false, full.print, "2026-03-01T10:00:00.000Z"});
  full.agt = {true, "••••7K2Q", "cert"};
  full.verified = true;
  full.suspended = Suspension{"2026-03-01T10:00:00.000Z", "Faturas em atraso."};
  EXPECT_EQ(companyFromJson(toJson(full)), full);

  // An old record with almost nothing reads with the defaults; mistyped members are ignored.
  const Company sparse = companyFromJson({{"id", "t-old"}, {"legalName", "Velha"}, {"cashVat", "sim"},
                                          {"taxRates", json::array({{{"id", "x"}}, {{"id", "iva5"}, {"rate", 5}}})},
                                          {"suspended", {{"reason", "sem data"}}}});
  // A default-constructed Company, so the defaults a sparse record gets are the type's member
  // defaults, not newCompany's: no templates, no establishments and an empty trade name.
  Company expected;
  expected.id = "t-old";
  expected.identity.legalName = "Velha";
  // The rate entry with only an id is dropped, while the one with a numeric rate stays with an
  // empty label and no AGT code; cashVat "sim" and the suspension with no date are both left out.
  expected.tax.taxRates = {{"iva5", "", 5, std::nullopt}};
  EXPECT_EQ(sparse, expected);
}

TEST(CompanyRecord, ChangesReplaceOnlyThePartsTheySet) {
  const Company stored = newCompany({.id = "t-x", .legalName = "Girassol, Lda.", .nif = "5417000123"}, test::kNow);
  Company withLogo = stored;
  withLogo.logoUrl = "https://x.example/logo.png";
  // An empty change set returns the company unchanged, logo included.
  EXPECT_EQ(applyChanges(withLogo, {}), withLogo);
  // logoUrl is set to an empty optional, which clears the logo rather than leaving it as it was.
  const Company changed = applyChanges(withLogo, {.logoUrl = std::optional<std::string>(), .withholdingRate = 10,
                                                  .currency = "USD"});
  EXPECT_FALSE(changed.logoUrl);
  EXPECT_EQ(changed.tax.withholdingRate, 10);
  EXPECT_EQ(changed.currency, "USD");
  // Starting from `stored`, which never had a logo, proves that the two changed fields are the
  // only differences.
  Company expected = stored;
  expected.tax.withholdingRate = 10;
  expected.currency = "USD";
  EXPECT_EQ(changed, expected);
}

TEST(PrintSettings, DefaultsBlocksAndJson) {
  // Checks the defaults, a lossless JSON round trip of them, the seven default blocks from
  // "header" to "notes", and that a label exists only for a known block key.
  const PrintSettings s = defaultPrintSettings();
  EXPECT_EQ(s.layout, PaperLayout::classic);
  EXPECT_EQ(s.footer, "Obrigado pela preferência.");
  EXPECT_EQ(s.legalNotes, "Os bens e serviços foram colocados à disposição do adquirente na data do documento.");
  EXPECT_EQ(printSettingsFromJson(toJson(s)), s);
  const auto blocks = defaultPrintBlocks();
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_EQ(blocks.front().key, "header");
  EXPECT_EQ(blocks.back().key, "notes");
  EXPECT_EQ(printBlockLabel("vat"), "Resumo do IVA");
  EXPECT_EQ(printBlockLabel("nope"), std::nullopt);

  // The reading rules: an empty footer stays empty, a non-boolean "logo" keeps its default of
  // true, blocks with an unknown key are dropped and only the first of two "bank" entries is kept,
  // hence one block that is hidden.
  const auto read = printSettingsFromJson(json{{"layout", "sidebar"},
                                               {"footer", ""},
                                               {"fields", {{"taxColumn", false}, {"logo", "yes"}}},
                                               {"blocks", json::array({{{"key", "bank"}, {"visible", false}},
                                                                       {{"key", "bogus"}},
                                                                       {{"key", "bank"}}})}});
  EXPECT_EQ(read.layout, PaperLayout::sidebar);
  EXPECT_EQ(read.footer, "");
  EXPECT_FALSE(read.fields.taxColumn);
  EXPECT_TRUE(read.fields.logo);
  ASSERT_TRUE(read.blocks);
  ASSERT_EQ(read.blocks->size(), 1u);
  EXPECT_FALSE(read.blocks->front().visible);
  // An unknown layout code falls back to classic rather than failing.
  EXPECT_EQ(layoutFromCode("whatever"), PaperLayout::classic);
}

namespace {

// Each test gets a fresh World with the whole app, so changes made in one test never reach
// another; both helpers fetch services from its registry.
struct TenantServiceTest : ::testing::Test {
  test::World h{{.wholeApp = true}};
  TenantService& tenants() { return h.app().services().get<TenantService>(); }
  const companies::TenantDirectory& directory() { return h.app().services().get<companies::TenantDirectory>(); }
};

}  // namespace

TEST_F(TenantServiceTest, OnlyMembersReadAndOnlyAdminsWrite) {
  test::ProfileContext billing{h, "a"};
  billing.signInAs("u-2", "billing", {"t-kianda"}, "t-kianda");
  // A billing member can read its own company, with the seeded NIF.
  const Company kianda = tenants().get(billing.ctx, "t-kianda");
  EXPECT_EQ(kianda.identity.nif, "5000000011");
  Identity renamed = kianda.identity;
  renamed.tradeName = "X";
  // Another company's id, even one that exists, is "not found" for this user.
  EXPECT_EQ(test::refusal([&] { tenants().get(billing.ctx, "t-mulemba"); }), "not_found: Empresa não encontrada.");
  // The directory gives nothing for a company outside the user's memberships and lists only the
  // one company u-2 belongs to.
  EXPECT_FALSE(directory().get(billing.ctx, "t-mulemba"));
  EXPECT_EQ(directory().listForUser(billing.ctx).size(), 1u);
  EXPECT_EQ(test::refusal([&] { tenants().update(billing.ctx, "t-kianda", {.identity = renamed}); }),
            "forbidden: Não tem permissão para esta operação.");

  // A session that claims a company or a role it does not have gets nothing from it.
  test::ProfileContext forged{h, "b"};
  // Same user as above, now claiming admin and a second company; both refusals match the first
  // session's, so neither the claimed role nor the claimed company list decides the outcome.
  forged.signInAs("u-2", "admin", {"t-kianda", "t-mulemba"}, "t-mulemba");
  EXPECT_EQ(test::refusal([&] { tenants().update(forged.ctx, "t-mulemba", {.identity = renamed}); }),
            "not_found: Empresa não encontrada.");
  EXPECT_EQ(test::refusal([&] { tenants().update(forged.ctx, "t-kianda", {.identity = renamed}); }),
            "forbidden: Não tem permissão para esta operação.");

  test::ProfileContext admin{h, "c"};
  admin.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
  // Makes sure the seed has a website, so clearing it below is something that can be seen.
  ASSERT_TRUE(kianda.identity.website);
  Identity identity = kianda.identity;
  identity.tradeName = "Kianda";
  identity.website.reset();
  const Company saved = tenants().update(admin.ctx, "t-kianda", {.identity = identity});
  EXPECT_EQ(saved.id, "t-kianda");
  EXPECT_EQ(saved.identity.tradeName, "Kianda");
  EXPECT_FALSE(saved.identity.website);  // an absent website clears it
  EXPECT_EQ(saved.identity.nif, "5000000011");
  EXPECT_EQ(saved.bank, kianda.bank);  // parts the change leaves out stay
  // Reading again returns exactly what update returned, so the change was stored and not just
  // echoed.
  EXPECT_EQ(tenants().get(admin.ctx, "t-kianda"), saved);
}

TEST_F(TenantServiceTest, UsersRolesAndInvitations) {
  test::ProfileContext admin{h, "a"};
  admin.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
  auto users = tenants().listUsers(admin.ctx, "t-kianda");
  // The seeded t-kianda company has four users.
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(tenants().updateUserRole(admin.ctx, "u-3", "billing").role, "billing");
  EXPECT_EQ(test::refusal([&] { tenants().updateUserRole(admin.ctx, "u-9", "billing"); }), "not_found: Utilizador não encontrado.");
  // An admin may not change their own role, even in a company they run.
  EXPECT_EQ(test::refusal([&] { tenants().updateUserRole(admin.ctx, "u-1", "sales"); }),
            "forbidden: Não pode alterar o seu próprio perfil nem o seu próprio acesso.");
  // setUserActive returns the updated user record.
  EXPECT_FALSE(tenants().setUserActive(admin.ctx, "u-4", false).active);

  // The email is trimmed and lower-cased, and the new id comes from the test clock in
  // milliseconds; a second invitation with the same address is refused as a duplicate.
  auto invited = tenants().inviteUser(admin.ctx, "t-kianda", "Nova Pessoa", " Nova@Kianda.Example ", "sales");
  EXPECT_EQ(invited.email, "nova@kianda.example");
  EXPECT_EQ(invited.id, "u-" + std::to_string(core::epochMs(test::kNow)));
  EXPECT_EQ(test::refusal([&] { tenants().inviteUser(admin.ctx, "t-kianda", "Nova Pessoa", "nova@kianda.example", "sales"); }),
            "duplicate: Este utilizador já pertence à empresa.");
  // An existing account joins another company instead of getting a second account.
  EXPECT_EQ(tenants().inviteUser(admin.ctx, "t-mulemba", "Mateus", "faturacao@nimbora.example", "readonly").id, "u-2");

  test::ProfileContext sales{h, "b"};
  sales.signInAs("u-3", "billing", {"t-kianda"}, "t-kianda");
  // u-3 was made billing above and cannot change roles, not even to grant admin.
  EXPECT_EQ(test::refusal([&] { tenants().updateUserRole(sales.ctx, "u-4", "admin"); }), "forbidden: Não tem permissão para esta operação.");
}

TEST_F(TenantServiceTest, InvitationsAreRefusedInDemoMode) {
  test::ProfileContext admin{h, "a"};
  auto& invitations = h.app().services().get<InvitationService>();
  // Invitations are off in demo mode, and info() refuses with not_available for any token.
  EXPECT_FALSE(invitations.enabled());
  EXPECT_EQ(test::refusal([&] { invitations.info(admin.ctx, "abc"); }), "not_available: Os convites só existem com o servidor.");
  test::Browser b{h};
  // The invitation page still renders with status 200 and shows the refusal text instead of
  // failing.
  auto page = b.get("/convite/abc");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Os convites só existem com o servidor."), std::string::npos);
}
