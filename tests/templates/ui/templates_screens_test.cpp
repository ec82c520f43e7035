// The template screens through the whole App: a read-only profile sees the templates but can
// change none, and the designer's answers follow what a change reshapes.
#include <gtest/gtest.h>

#include "client/companies/company_store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

namespace {

struct TemplateScreens : ::testing::Test {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};
  test::Browser readOnly{h};

  void SetUp() override {
    admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
    admin.post("/empresas/selecionar", {{"tenantId", "t-tundavala"}});
    readOnly.post("/login", {{"email", "consulta@nimbora.example"}, {"password", "abcd"}});
  }
  companies::Company tenant(const std::string& id) {
    return *h.store().read([&](store::Db& db) { return companies::findTenant(db, id); });
  }
  // The designer's form for a new template, drawn in `layout`.
  std::multimap<std::string, std::string> form(const std::string& layout, const std::string& name = "Meu modelo") {
    std::multimap<std::string, std::string> f = {{"id", ""},          {"nome", name},           {"estilo_atual", layout},
                                                 {"estilo", layout},  {"origem_atual", "marca"}, {"origem", "marca"},
                                                 {"rodape", "Obrigado."}, {"notas", ""},          {"logo", "1"}};
    return f;
  }
};

bool contains(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

// Positions of the composition's block labels in an answer.
std::size_t at(const std::string& body, const std::string& label) { return body.find("Mostrar " + label); }

}  // namespace

TEST_F(TemplateScreens, ReadOnlyProfileSeesButChangesNothing) {
  const auto page = readOnly.get("/templates");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(contains(page.body, "O seu perfil só permite consultar os templates."));
  EXPECT_TRUE(contains(page.body, "Pré-visualizar Padrão Nimbora+"));
  for (const char* action : {"Duplicar Padrão", "Criar o meu template", "/templates/novo", "/usar"}) {
    EXPECT_FALSE(contains(page.body, action)) << action;
  }
  const auto before = tenant("t-kianda");
  EXPECT_EQ(readOnly.get("/templates/novo?estilo=modern").status, 403);
  EXPECT_EQ(readOnly.post("/templates/sys-default/duplicar", {}).status, 403);
  EXPECT_EQ(tenant("t-kianda"), before);
}

TEST_F(TemplateScreens, DesignerAnswersFollowTheChange) {
  // Modern with a custom colour switched to blank: the colour is dropped and the seven blocks come.
  auto f = form("modern");
  f.erase("estilo");
  f.emplace("estilo", "blank");
  f.erase("origem");
  f.emplace("origem", "personalizada");
  f.erase("origem_atual");
  f.emplace("origem_atual", "personalizada");
  f.emplace("cor", "#0b6e99");
  const auto blank = admin.post("/templates/designer/estado", f).body;
  EXPECT_TRUE(contains(blank, R"(name="origem_atual" value="marca")"));
  EXPECT_TRUE(contains(blank, "Escolha os blocos e a ordem em que aparecem."));
  EXPECT_LT(at(blank, "Cabeçalho com empresa e título"), at(blank, "Cliente e datas"));
  EXPECT_NE(at(blank, "Observações e notas legais"), std::string::npos);

  // "Descer" on the header swaps it with its neighbour; the rows follow the posted order.
  auto moved = form("blank");
  for (const char* key : {"header", "customer", "items", "vat", "totals", "bank", "notes"}) {
    moved.emplace("bloco", key);
    moved.emplace("bloco_visivel", key);
  }
  moved.emplace("acao", "descer:header");
  const auto down = admin.post("/templates/designer/estado", moved).body;
  EXPECT_LT(at(down, "Cliente e datas"), at(down, "Cabeçalho com empresa e título"));

  // A plain edit redraws neither the style nor the composition.
  const auto typed = admin.post("/templates/designer/estado", form("classic")).body;
  EXPECT_FALSE(contains(typed, R"(id="designer-estilo")"));
  EXPECT_TRUE(contains(typed, "Obrigado."));  // the preview prints the footer

  // Saving refuses a short name and stores nothing; a good one returns to the list.
  const auto templates = tenant("t-tundavala").templates;
  const auto refused = admin.post("/templates/designer/guardar", form("classic", " a "));
  EXPECT_EQ(test::redirectOf(refused), "");
  EXPECT_TRUE(contains(refused.headerValue("HX-Trigger"), "Indique o nome."));
  EXPECT_EQ(tenant("t-tundavala").templates, templates);
  auto use = form("classic");
  use.emplace("usar", "1");
  EXPECT_EQ(test::redirectOf(admin.post("/templates/designer/guardar", use)), "/templates?guardado=uso");
  const auto after = tenant("t-tundavala");
  EXPECT_EQ(after.templates.back().name, "Meu modelo");
  EXPECT_EQ(after.activeTemplateId, after.templates.back().id);
  EXPECT_EQ(after.print.footer, "Obrigado.");
  EXPECT_FALSE(after.print.fields.bankDetails);  // an unticked box is a hidden field
}
