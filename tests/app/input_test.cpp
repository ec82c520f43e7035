// Text that is not UTF-8, holds control characters or runs over its limit is refused at the door
// with a message, and nothing is stored; text stored before the check is repaired at start.
#include <gtest/gtest.h>

#include "client/companies/company_store.hpp"
#include "client/core/text.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

namespace {

long long customersNamed(test::World& h, const std::string& prefix) {
  return h.store().read([&](store::Db& db) {
    long long n = 0;
    db << "SELECT count(*) FROM customers WHERE name LIKE :p", soci::use(prefix + "%", "p"), soci::into(n);
    return n;
  });
}

}  // namespace

TEST(Input, BadTextIsRefusedWithItsMessageAndNothingIsStored) {
  test::World h{{.wholeApp = true}};
  test::Browser b(h);
  b.post("/login", {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  auto create = [&](const std::string& name) {
    return b.post("/clientes/novo", {{"name", name}, {"country", "AO"}, {"city", "Luanda"}, {"paymentTermsDays", "30"}});
  };
  struct Case {
    std::string name;
    const char* message;
  };
  const Case refused[] = {
      {"Teste Jo\xE3o", "O texto enviado tem caracteres inválidos (não é UTF-8). Corrija-o e tente de novo."},
      {"Teste \x1b[31m", "O texto enviado tem caracteres de controlo, que não são permitidos. Corrija-o e tente de novo."},
      {"Teste " + std::string(195, 'a'), "Texto demasiado longo: um campo aceita no máximo 200 caracteres."},
  };
  for (const auto& c : refused) {
    auto r = create(c.name);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, c.message);
  }
  EXPECT_EQ(customersNamed(h, "Teste"), 0);
  // The same request within the rule goes through.
  EXPECT_NE(test::redirectOf(create("Teste " + std::string(194, 'a'))), "");
  EXPECT_EQ(customersNamed(h, "Teste"), 1);
  // A query field meets the same rule.
  EXPECT_EQ(b.get("/clientes?q=%FF", true).status, 422);
}

TEST(Input, TextStoredBeforeTheCheckIsRepairedAtTheNextStart) {
  test::TempDir dir;
  const auto file = dir.file("loja.db");
  {
    store::Store s({.file = file});
    s.write([](store::Db& db) {
      // "Jo\xE3o": Latin-1 bytes, as text pasted through an older version could arrive.
      db << "INSERT INTO demo_tables (name, value, updated_at) VALUES ('x', CAST(X'4A6FE36F' AS TEXT), 't')";
      db << "DELETE FROM schema_migrations WHERE area = 'core' AND version = 3";
    });
  }
  store::Store again({.file = file});
  const auto value = again.read([](store::Db& db) {
    std::string v;
    db << "SELECT value FROM demo_tables WHERE name = 'x'", soci::into(v);
    return v;
  });
  EXPECT_EQ(value, "Jo\xEF\xBF\xBDo");
  EXPECT_TRUE(core::validUtf8(value));
}
