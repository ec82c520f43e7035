// "Utilizadores e perfis" through App::handle: what each profile sees and may do, the matrix,
// refusals that leave the store and the controls as they were, and changes that reach the
// member's own session at their next request.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "tests/support/world.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/settings/ui/users_panels.hpp"

using namespace nimbora;

namespace {

bool contains(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

// The toast an htmx answer asks for, as "tone: message", or "".
std::string toastOf(const web::Response& r) {
  auto j = nlohmann::json::parse(r.headerValue("HX-Trigger"), nullptr, false);
  if (!j.is_object() || !j.contains("toast")) return "";
  return j["toast"].value("tone", "") + ": " + j["toast"].value("message", "");
}

// The opening tag of the element with this id.
std::string tagOf(const std::string& body, const std::string& id) {
  const auto at = body.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const auto start = body.rfind('<', at);
  return body.substr(start, body.find('>', at) - start + 1);
}

// The matrix's cells of the row with this label, left to right.
std::vector<std::string> matrixRow(const std::string& body, const std::string& label) {
  const auto at = body.find(">" + label + "</th>");
  if (at == std::string::npos) return {};
  const std::string row = body.substr(at, body.find("</tr>", at) - at);
  std::vector<std::string> out;
  static const std::regex cell("<td[^>]*>([^<]*)</td>");
  for (std::sregex_iterator it(row.begin(), row.end(), cell), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

struct UsersScreenTest : ::testing::Test {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};

  void SetUp() override { signIn(admin, "demo@nimbora.example"); }

  static void signIn(test::Browser& b, const std::string& email) {
    b.post("/login", {{"email", email}, {"password", "abcd"}});
    b.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  }

  companies::CompanyUser member(const std::string& id) {
    test::ProfileContext reader{h, "leitor"};
    reader.signInAs("u-1", "admin", {"t-kianda"}, "t-kianda");
    for (auto& u : h.app().services().get<companies::TenantService>().listUsers(reader.ctx, "t-kianda")) {
      if (u.id == id) return u;
    }
    return {};
  }
};

}  // namespace

TEST_F(UsersScreenTest, AnAdminManagesOthersButNotTheirOwnRow) {
  const auto page = admin.get("/definicoes/utilizadores");
  ASSERT_EQ(page.status, 200);
  EXPECT_FALSE(contains(page.body, "chega em breve"));
  EXPECT_TRUE(contains(page.body, "Quem tem acesso a esta empresa e com que perfil."));
  EXPECT_TRUE(contains(page.body, "Você"));
  // The own row is locked; the others post their change.
  for (const char* id : {"perfil-u-1", "ativo-u-1"}) EXPECT_TRUE(contains(tagOf(page.body, id), " disabled")) << id;
  for (const char* id : {"perfil-u-3", "ativo-u-4"}) {
    EXPECT_FALSE(contains(tagOf(page.body, id), " disabled")) << id;
    EXPECT_TRUE(contains(tagOf(page.body, id), "hx-post")) << id;
  }
  EXPECT_TRUE(contains(tagOf(page.body, "perfil-u-3"), "aria-label=\"Perfil de Filomena Cassoma\""));
  EXPECT_TRUE(contains(tagOf(page.body, "ativo-u-3"), "aria-label=\"Filomena Cassoma ativo\""));
  EXPECT_TRUE(contains(page.body, "Convidar utilizador"));
  // Without the backend there are no invitations: the dialog adds the member at once.
  EXPECT_TRUE(contains(page.body, ">Adicionar</button>"));
  EXPECT_FALSE(contains(page.body, "Criar convite"));
  EXPECT_FALSE(contains(page.body, "Convites pendentes"));
  // The invite form starts with Faturação chosen and its button disabled.
  EXPECT_TRUE(contains(page.body, "<option value=\"billing\" selected>"));
  EXPECT_TRUE(contains(tagOf(page.body, "convite-perfil"), "name=\"role\""));
}

TEST_F(UsersScreenTest, ThePermissionMatrix) {
  const auto body = admin.get("/definicoes/utilizadores").body;
  using Row = std::vector<std::string>;
  EXPECT_EQ(matrixRow(body, "Criar e emitir documentos"), (Row{"Sim", "Sim", "Sim", "Não"}));
  EXPECT_EQ(matrixRow(body, "Anular documentos"), (Row{"Sim", "Sim", "Não", "Não"}));
  EXPECT_EQ(matrixRow(body, "Gerir clientes"), (Row{"Sim", "Sim", "Sim", "Não"}));
  EXPECT_EQ(matrixRow(body, "Exportar SAF-T"), (Row{"Sim", "Sim", "Não", "Não"}));
  EXPECT_EQ(matrixRow(body, "Alterar definições da empresa"), (Row{"Sim", "Não", "Não", "Não"}));
  EXPECT_EQ(matrixRow(body, "Gerir utilizadores"), (Row{"Sim", "Não", "Não", "Não"}));
  // Columns in the order of the roles, labelled as the roles are.
  const auto head = body.find(">Permissão</th>");
  ASSERT_NE(head, std::string::npos);
  const std::string headRow = body.substr(head, body.find("</tr>", head) - head);
  EXPECT_LT(headRow.find("Administrador da empresa"), headRow.find("Faturação"));
  EXPECT_LT(headRow.find("Vendedor"), headRow.find("Só leitura"));
}

TEST_F(UsersScreenTest, OtherProfilesSeeTheSectionButCannotChangeIt) {
  test::Browser billing{h};
  signIn(billing, "faturacao@nimbora.example");
  const auto page = billing.get("/definicoes/utilizadores");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(contains(page.body, "Permissões por perfil"));
  for (const char* id : {"perfil-u-1", "perfil-u-3", "ativo-u-4"}) EXPECT_TRUE(contains(tagOf(page.body, id), " disabled")) << id;
  EXPECT_FALSE(contains(page.body, "Convidar utilizador"));
  // Posting anyway is refused and changes nothing.
  EXPECT_EQ(billing.post("/definicoes/utilizadores/perfil", {{"user", "u-3"}, {"role", "admin"}}).status, 403);
  EXPECT_EQ(billing.post("/definicoes/utilizadores/ativo", {{"user", "u-4"}}).status, 403);
  EXPECT_EQ(billing.post("/definicoes/utilizadores/convidar",
                         {{"name", "Rosa Tchilombo"}, {"email", "rosa@kianda.example"}, {"role", "admin"}})
                .status,
            403);
  EXPECT_EQ(member("u-3").role, "sales");
  EXPECT_TRUE(member("u-4").active);
  EXPECT_EQ(member("u-5").id, "");
  EXPECT_EQ(admin.get("/definicoes/utilizadores").body.find("rosa@kianda.example"), std::string::npos);
}

TEST_F(UsersScreenTest, ChangesAndRefusals) {
  auto changed = admin.post("/definicoes/utilizadores/perfil", {{"user", "u-3"}, {"role", "billing"}});
  EXPECT_EQ(toastOf(changed), "success: Perfil atualizado.");
  EXPECT_EQ(member("u-3").role, "billing");
  EXPECT_TRUE(contains(changed.body, "id=\"seccao-utilizadores\""));

  // A refusal redraws the section as stored, so the picker the user moved goes back.
  auto self = admin.post("/definicoes/utilizadores/perfil", {{"user", "u-1"}, {"role", "readonly"}});
  EXPECT_EQ(toastOf(self), "danger: Não pode alterar o seu próprio perfil nem o seu próprio acesso.");
  EXPECT_EQ(self.headerValue("HX-Reswap"), "");
  EXPECT_TRUE(contains(self.body, "<option value=\"admin\" selected>Administrador da empresa</option>"));
  EXPECT_EQ(admin.post("/definicoes/utilizadores/ativo", {{"user", "u-1"}}).status, 200);
  EXPECT_EQ(member("u-1").role, "admin");
  EXPECT_TRUE(member("u-1").active);
  EXPECT_EQ(toastOf(admin.post("/definicoes/utilizadores/perfil", {{"user", "u-3"}, {"role", "dono"}})),
            "danger: Perfil inválido.");
  EXPECT_EQ(member("u-3").role, "billing");

  // The switch sends "active" only when it is on.
  auto off = admin.post("/definicoes/utilizadores/ativo", {{"user", "u-4"}});
  EXPECT_FALSE(member("u-4").active);
  EXPECT_FALSE(contains(tagOf(off.body, "ativo-u-4"), " checked"));
  admin.post("/definicoes/utilizadores/ativo", {{"user", "u-4"}, {"active", "1"}});
  EXPECT_TRUE(member("u-4").active);
}

TEST_F(UsersScreenTest, AddingAMemberWithoutTheBackend) {
  // Bad input keeps the dialog as typed (nothing swapped) and adds nobody.
  struct Case {
    const char* name;
    const char* email;
    const char* role;
    const char* message;
  } refused[] = {
      {"R", "rosa@kianda.example", "sales", "Indique o nome."},
      {"Rosa Tchilombo", "rosa@kianda", "sales", "Email inválido."},
      {"Rosa Tchilombo", "rosa@kianda.example", "dono", "Perfil inválido."},
      {"Filomena", "VENDAS@nimbora.example", "sales", "Este utilizador já pertence à empresa."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    auto r = admin.post("/definicoes/utilizadores/convidar", {{"name", c.name}, {"email", c.email}, {"role", c.role}});
    EXPECT_EQ(toastOf(r), std::string("danger: ") + c.message);
    EXPECT_EQ(r.headerValue("HX-Reswap"), "none");
  }
  EXPECT_FALSE(contains(admin.get("/definicoes/utilizadores").body, "rosa@kianda.example"));

  auto added = admin.post("/definicoes/utilizadores/convidar",
                          {{"name", " Rosa Tchilombo "}, {"email", "Rosa@Kianda.Example"}, {"role", "sales"}});
  EXPECT_EQ(toastOf(added), "success: Utilizador adicionado.");
  EXPECT_TRUE(contains(added.body, "rosa@kianda.example"));
  // The section comes back with the dialog closed and its form empty.
  EXPECT_FALSE(contains(tagOf(added.body, "dialogo-convidar"), "data-autoopen"));
  EXPECT_FALSE(contains(tagOf(added.body, "convite-nome"), "value="));
}

TEST_F(UsersScreenTest, AChangeReachesTheMembersNextRequest) {
  test::Browser reader{h}, clerk{h};
  signIn(reader, "consulta@nimbora.example");
  signIn(clerk, "faturacao@nimbora.example");
  EXPECT_TRUE(contains(reader.get("/clientes/novo-rapido").body, "Sem acesso a este ecrã"));
  EXPECT_TRUE(contains(clerk.get("/definicoes/empresa").body, "Informação da empresa"));

  admin.post("/definicoes/utilizadores/perfil", {{"user", "u-4"}, {"role", "sales"}});
  admin.post("/definicoes/utilizadores/ativo", {{"user", "u-2"}});
  // The reader's session still says "readonly"; the next page already follows the new role.
  EXPECT_FALSE(contains(reader.get("/clientes/novo-rapido").body, "Sem acesso a este ecrã"));
  // The deactivated clerk no longer opens the company, nor posts to it.
  EXPECT_EQ(test::redirectOf(clerk.get("/definicoes/empresa")), "/empresas");
  EXPECT_EQ(test::redirectOf(clerk.post("/definicoes/utilizadores/perfil", {{"user", "u-3"}, {"role", "readonly"}})),
            "/empresas");
  EXPECT_EQ(member("u-3").role, "sales");
  // Back on: the company opens again once chosen.
  admin.post("/definicoes/utilizadores/ativo", {{"user", "u-2"}, {"active", "1"}});
  clerk.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  EXPECT_TRUE(contains(clerk.get("/definicoes/empresa").body, "Informação da empresa"));
}

TEST(PendingInvitations, EachLineNamesTheAddressTheRoleAndTheExpiry) {
  const auto list = nlohmann::json::parse(R"([
    {"id": "inv-7", "name": "Rosa Tchilombo", "email": "rosa@kianda.example", "role": "sales", "expiresAt": "2026-03-09T10:00:00Z"},
    {"id": "inv-8", "name": "", "email": "caixa@kianda.example", "role": "readonly", "expiresAt": "2026-03-10T08:30:00Z"}
  ])");
  const std::string html = settings::ui::pendingInvitationsPanel(list).str();
  EXPECT_TRUE(contains(html, "Ainda não aceites. Cada link é válido durante 7 dias e só serve para o email indicado."));
  EXPECT_TRUE(contains(html, "<strong>Rosa Tchilombo</strong>"));
  EXPECT_TRUE(contains(html, "rosa@kianda.example · Vendedor · expira a 09/03/2026"));
  // Without a name, the e-mail stands in for it.
  EXPECT_TRUE(contains(html, "<strong>caixa@kianda.example</strong>"));
  EXPECT_TRUE(contains(html, "caixa@kianda.example · Só leitura · expira a 10/03/2026"));
  EXPECT_TRUE(contains(html, R"(hx-vals="{&quot;id&quot;:&quot;inv-8&quot;}")"));
}
