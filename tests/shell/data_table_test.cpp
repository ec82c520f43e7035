/*
 * Tests for the shared data table: how its paging and sorting state is read from the address, and
 * how it renders a page. `tableState` turns the query into a zero-based page, a page size and a
 * sort. `renderDataTable` draws that state against a `RequestContext`, whose profile storage holds
 * the user's column choices. A `Fixture` wires a fixed clock and an in-memory profile into that
 * context. `customers()` builds the sample table each rendering test starts from.
 */
#include <gtest/gtest.h>

#include <map>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/core/services.hpp"
#include "client/shell/data_table.hpp"

using namespace nimbora;
using namespace web::html;

namespace {

// Map-backed profile storage: a test writes `values` directly and the next render reads it through
// `get`. `keys` returns nothing whatever prefix it is given.
class MemoryProfile : public core::ProfileStorage {
 public:
  std::optional<std::string> get(std::string_view key) const override {
    auto it = values.find(std::string(key));
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void set(std::string_view key, std::string_view value) override { values[std::string(key)] = std::string(value); }
  void remove(std::string_view key) override { values.erase(std::string(key)); }
  std::vector<std::string> keys(std::string_view) const override { return {}; }
  std::map<std::string, std::string> values;
};

// Members are initialised in declaration order. `core` takes clock, profile, services and
// deployment, and `ctx` takes `req` and `core`, so those must stay declared above the members that
// use them.
struct Fixture {
  core::FixedClock clock{core::TimePoint{}};
  MemoryProfile profile;
  core::Services services;
  core::Deployment deployment;
  core::Context core{clock, profile, services, deployment};
  web::Request req;
  shell::RequestContext ctx{req, "token", core};
};

// Two rows but a total of 60, so the pager works from `total`, not from the rows. 60 rows at 25
// per page gives 3 pages, and the zero-based page 1 shows as "Página 2 de 3". The url carries
// `pagina=9` to show that the pager replaces it while keeping `q`.
shell::DataTable customers() {
  shell::DataTable t;
  t.key = "clientes";
  t.caption = "Clientes";
  t.columns = {{"nome", "Nome", false, true, false}, {"nif", "NIF"}, {"saldo", "Saldo", true, true, true, true, "Saldo em dívida"}, {"cidade", "Cidade", false, false, true, false}};
  t.url = "/clientes?q=ana&pagina=9";
  t.total = 60;
  t.state = {.page = 1, .pageSize = 25, .sort = "nome", .descending = false};
  for (int i = 0; i < 2; ++i) {
    shell::TableRow r;
    r.id = "c" + std::to_string(i);
    r.href = "/clientes/c" + std::to_string(i);
    r.cells["nome"] = text("Ana <" + std::to_string(i) + ">");
    r.cells["nif"] = text("500000001" + std::to_string(i));
    r.cells["saldo"] = text("1 200,00 Kz");
    t.rows.push_back(std::move(r));
  }
  return t;
}

}  // namespace

// `pagina` is one-based in the address and `page` is zero-based, so `pagina=3` becomes 2, while a
// negative or non-numeric value gives 0. A size of 7 falls back to 25, but 50 and 100 are kept. A
// missing `ordem` or `dir` takes the defaults passed to `tableState`, "data" descending.
TEST(DataTable, StateComesFromTheAddressWithSafeDefaults) {
  struct Case {
    const char* query;
    long page, size;
    const char* sort;
    bool desc;
  } cases[] = {
      {"", 0, 25, "data", true},
      {"pagina=3&linhas=50&ordem=nome&dir=asc", 2, 50, "nome", false},
      {"pagina=-4&linhas=7", 0, 25, "data", true},
      {"pagina=abc&linhas=100&ordem=total&dir=desc", 0, 100, "total", true},
  };
  for (const auto& c : cases) {
    web::Request r;
    ASSERT_TRUE(web::setTarget(r, std::string("/x?") + c.query));
    auto s = shell::tableState(r, "data", true);
    EXPECT_EQ(s.page, c.page) << c.query;
    EXPECT_EQ(s.pageSize, c.size) << c.query;
    EXPECT_EQ(s.sort, c.sort) << c.query;
    EXPECT_EQ(s.descending, c.desc) << c.query;
  }
}

TEST(DataTable, RendersThePageWithSortPagingAndVisibleColumns) {
  Fixture f;
  const std::string html = shell::renderDataTable(f.ctx, customers()).str();
  // Hidden by default, data escaped, the sort toggles, the pager keeps the screen's own filter.
  EXPECT_EQ(html.find(">Cidade</th>"), std::string::npos);
  EXPECT_NE(html.find("Ana &lt;0&gt;"), std::string::npos);
  EXPECT_NE(html.find("aria-sort=\"ascending\""), std::string::npos);
  // The sort toggle on the ascending "nome" column asks for `dir=desc` and goes back to
  // `pagina=1`, the first page.
  EXPECT_NE(html.find("hx-get=\"/clientes?q=ana&amp;pagina=1&amp;linhas=25&amp;ordem=nome&amp;dir=desc\""), std::string::npos);
  // The next page is zero-based 1 plus one, so index 2, sent one-based as `pagina=3` with the same
  // sort and direction.
  EXPECT_NE(html.find("hx-get=\"/clientes?q=ana&amp;pagina=3&amp;linhas=25&amp;ordem=nome&amp;dir=asc\""), std::string::npos);
  EXPECT_NE(html.find("Página 2 de 3"), std::string::npos);
  EXPECT_NE(html.find("aria-label=\"Linhas por página\""), std::string::npos);
  EXPECT_NE(html.find(">50 / pág.<"), std::string::npos);
  EXPECT_NE(html.find("data-href=\"/clientes/c1\""), std::string::npos);
  EXPECT_NE(html.find("60 registos"), std::string::npos);
  // The chooser names an abbreviated column in full; the header keeps the short form.
  EXPECT_NE(html.find("data-column=\"saldo\" checked>Saldo em dívida</label>"), std::string::npos) << html;

  // The profile's choice hides NIF and shows Cidade; "Nome" cannot be hidden.
  f.profile.values["vendra.cols.clientes"] = R"({"nif":false,"cidade":true,"nome":false})";
  // The choice is stored under "vendra.cols." plus the table key. `nif:false` hides, `cidade:true`
  // shows, and `nome:false` is ignored, since the rows still render.
  const std::string chosen = shell::renderDataTable(f.ctx, customers()).str();
  EXPECT_EQ(chosen.find("<th scope=\"col\">NIF</th>"), std::string::npos);
  EXPECT_NE(chosen.find(">Cidade</th>"), std::string::npos);
  EXPECT_NE(chosen.find("Ana &lt;1&gt;"), std::string::npos);
  // A damaged value falls back to the defaults.
  f.profile.values["vendra.cols.clientes"] = "{nif:";
  // The unparsable JSON is dropped and NIF, shown by default, comes back.
  EXPECT_NE(shell::renderDataTable(f.ctx, customers()).str().find("<th scope=\"col\">NIF</th>"), std::string::npos);
}

TEST(DataTable, EmptyPageShowsTheScreensEmptyState) {
  Fixture f;
  auto t = customers();
  // With no rows and a total of 0, the table's `empty` content replaces the whole table, so no
  // `<table` tag is drawn.
  t.rows.clear();
  t.total = 0;
  t.empty = p("Ainda não tem clientes.");
  const std::string html = shell::renderDataTable(f.ctx, t).str();
  EXPECT_NE(html.find("<p>Ainda não tem clientes.</p>"), std::string::npos);
  EXPECT_EQ(html.find("<table"), std::string::npos);
}
