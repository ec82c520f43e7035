// Who may change a company's members and how: the rules of the demo tenant service as a table,
// each refusal leaving every membership as it was.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/refusal.hpp"
#include "tests/support/world.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"

using namespace nimbora;
using namespace nimbora::companies;

namespace {

struct MembersTest : ::testing::Test {
  test::World h{{.wholeApp = true}};
  TenantService& tenants() { return h.app().services().get<TenantService>(); }

  // The members of Kianda as one line each: id, e-mail, role and active flag.
  std::vector<std::string> snapshot() {
    test::ProfileContext reader{h, "leitor"};
    reader.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
    std::vector<std::string> out;
    for (const auto& u : tenants().listUsers(reader.ctx, "t-kianda")) {
      out.push_back(u.id + " " + u.email + " " + u.role + (u.active ? " ativo" : " inativo"));
    }
    return out;
  }
};

}  // namespace

TEST_F(MembersTest, EveryRefusalSaysWhyAndChangesNothing) {
  // Each actor signs in to Kianda with the role their session claims; the service reads the
  // membership itself, so a forged claim gains nothing.
  struct Case {
    const char* what;
    const char* actor;
    const char* claimedRole;
    std::function<void(TenantService&, core::Context&)> call;
    const char* error;
  };
  const char* forbidden = "forbidden: Não tem permissão para esta operação.";
  const char* self = "forbidden: Não pode alterar o seu próprio perfil nem o seu próprio acesso.";
  const Case cases[] = {
      {"billing changes a role", "u-2", "billing", [](auto& t, auto& c) { t.updateUserRole(c, "u-4", "sales"); }, forbidden},
      {"sales deactivates", "u-3", "sales", [](auto& t, auto& c) { t.setUserActive(c, "u-4", false); }, forbidden},
      {"read-only invites", "u-4", "readonly",
       [](auto& t, auto& c) { t.inviteUser(c, "t-kianda", "Rosa Tchilombo", "rosa@kianda.example", "sales"); }, forbidden},
      {"a forged admin claim", "u-2", "admin", [](auto& t, auto& c) { t.updateUserRole(c, "u-2", "admin"); }, forbidden},
      {"the only admin demotes themselves", "u-1", "admin", [](auto& t, auto& c) { t.updateUserRole(c, "u-1", "billing"); }, self},
      {"the only admin deactivates themselves", "u-1", "admin", [](auto& t, auto& c) { t.setUserActive(c, "u-1", false); }, self},
      {"an unknown member", "u-1", "admin", [](auto& t, auto& c) { t.setUserActive(c, "u-9", false); },
       "not_found: Utilizador não encontrado."},
      {"an unknown role", "u-1", "admin", [](auto& t, auto& c) { t.updateUserRole(c, "u-3", "owner"); },
       "validation: Perfil inválido."},
      {"a one-letter name (two bytes)", "u-1", "admin",
       [](auto& t, auto& c) { t.inviteUser(c, "t-kianda", " É ", "rosa@kianda.example", "sales"); }, "validation: Indique o nome."},
      {"an e-mail without a dot after the at sign", "u-1", "admin",
       [](auto& t, auto& c) { t.inviteUser(c, "t-kianda", "Rosa Tchilombo", "rosa@kianda", "sales"); },
       "validation: Email inválido."},
      {"an e-mail with a space", "u-1", "admin",
       [](auto& t, auto& c) { t.inviteUser(c, "t-kianda", "Rosa Tchilombo", "rosa t@kianda.example", "sales"); },
       "validation: Email inválido."},
      {"an invitation with an unknown role", "u-1", "admin",
       [](auto& t, auto& c) { t.inviteUser(c, "t-kianda", "Rosa Tchilombo", "rosa@kianda.example", "owner"); },
       "validation: Perfil inválido."},
      {"a member invited again, in other letter case", "u-1", "admin",
       [](auto& t, auto& c) { t.inviteUser(c, "t-kianda", "Filomena", " Vendas@Nimbora.Example", "readonly"); },
       "duplicate: Este utilizador já pertence à empresa."},
      {"a company the admin is not in", "u-2", "admin",
       [](auto& t, auto& c) { t.inviteUser(c, "t-mulemba", "Rosa Tchilombo", "rosa@kianda.example", "sales"); },
       "not_found: Empresa não encontrada."},
  };
  const auto before = snapshot();
  ASSERT_EQ(before.size(), 4u);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProfileContext actor{h, "ator-" + std::to_string(n++)};
    actor.signInAs(c.actor, c.claimedRole, {"t-kianda"}, "t-kianda");
    EXPECT_EQ(test::refusal([&] { c.call(tenants(), actor.ctx); }), c.error);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(MembersTest, AnAdminChangesOthersAndTheCompanyKeepsAnAdmin) {
  test::ProfileContext admin{h, "a"};
  admin.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
  // A second administrator may then manage the first one, but never themselves.
  EXPECT_EQ(tenants().updateUserRole(admin.ctx, "u-2", "admin").role, "admin");
  test::ProfileContext second{h, "b"};
  second.signInAs("u-2", "admin", {"t-kianda"}, "t-kianda");
  EXPECT_FALSE(tenants().setUserActive(second.ctx, "u-1", false).active);
  EXPECT_EQ(test::refusal([&] { tenants().updateUserRole(second.ctx, "u-2", "billing"); }),
            "forbidden: Não pode alterar o seu próprio perfil nem o seu próprio acesso.");
  // The deactivated administrator no longer acts in the company at all.
  EXPECT_EQ(test::refusal([&] { tenants().setUserActive(admin.ctx, "u-2", false); }), "not_found: Empresa não encontrada.");

  // Inviting a deactivated member points at the switch instead of adding them twice.
  EXPECT_EQ(test::refusal([&] { tenants().inviteUser(second.ctx, "t-kianda", "Joana", "demo@nimbora.example", "sales"); }),
            "duplicate: Este utilizador já pertence à empresa, mas está inativo: ative-o na lista.");
  EXPECT_TRUE(tenants().setUserActive(second.ctx, "u-1", true).active);
  // Setting what is already there is no change and no error.
  EXPECT_EQ(tenants().updateUserRole(second.ctx, "u-3", "sales").role, "sales");

  const auto added = tenants().inviteUser(second.ctx, "t-kianda", "  Rosa Tchilombo ", "Rosa@Kianda.Example", "readonly");
  EXPECT_EQ(added.name, "Rosa Tchilombo");
  EXPECT_EQ(added.email, "rosa@kianda.example");
  EXPECT_EQ(added.role, "readonly");
  EXPECT_TRUE(added.active);
  EXPECT_EQ(snapshot().size(), 5u);
}
