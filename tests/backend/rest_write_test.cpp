/*
 * Tests REST inserts, upserts, updates and deletes, each against a fresh database: SetUp creates
 * and seeds it and starts a server, and TearDown stops the server before dropping the database, so
 * every test starts from the same rows. stored() reads the outcome through a superuser connection,
 * past row security, so a check sees what was really written and not what the caller may see.
 * kReturn asks the server to send back the rows that a write touched.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/backend/fixture.hpp"
#include "tests/backend/support/backend_server.hpp"

namespace nimbora::backend::testing {
namespace {

const std::vector<std::string> kReturn{"Prefer: return=representation"};

class RestWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = PgCluster::shared().createDatabase("rest_write");
    seedTwoCompanies(db_);
    server_ = std::make_unique<TestBackend>(db_);
  }
  void TearDown() override {
    server_.reset();
    PgCluster::shared().dropDatabase(db_);
  }
  // What the database holds, read past row-level security.
  std::string stored(const std::string& sql) {
    // Returns the first column of the first row, with "NULL" when that value is null.
    pq::Connection super(db_.superConninfo);
    return super.query(sql).rows.at(0).at(0).value_or("NULL");
  }

  TestDatabase db_;
  std::unique_ptr<TestBackend> server_;
};

TEST_F(RestWrite, InsertUpsertUpdateDeleteWithTheStoredRows) {
  auto r = server_->call("POST", "/rest/v1/customers?select=id,name,country,withholds", "ua",
                         R"({"tenant_id":"ta","id":"c9","name":"Nova Loja","withholds":true})", kReturn);
  EXPECT_EQ(r.status, 201) << r.body;
  // country was not sent and comes back as "AO", so the returned row is the stored row with its
  // defaults filled in.
  EXPECT_EQ(r.json(), nlohmann::json::parse(R"([{"id":"c9","name":"Nova Loja","country":"AO","withholds":true}])"));

  r = server_->call("POST", "/rest/v1/customers", "ua",
                    R"([{"tenant_id":"ta","id":"c10","name":"Dez"},{"tenant_id":"ta","id":"c11","name":"Onze","city":"Lobito"}])");
  EXPECT_EQ(r.status, 201) << r.body;
  // Without return=representation a successful insert is 201 with an empty body.
  EXPECT_EQ(r.body, "");
  // The expected "c10:" needs c10's city to be non-null, since a NULL city would make the whole
  // concatenation NULL and string_agg would skip that row.
  EXPECT_EQ(stored("SELECT string_agg(id || ':' || city, ',' ORDER BY id) FROM customers WHERE id IN ('c10', 'c11')"),
            "c10:,c11:Lobito");

  // The same key again: refused, merged, or left as it was.
  r = server_->call("POST", "/rest/v1/customers", "ua", R"({"tenant_id":"ta","id":"c9","name":"Outra"})");
  // A plain insert of an existing key is refused with unique violation 23505, mapped to 409.
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.json().value("code", ""), "23505");
  r = server_->call("POST", "/rest/v1/customers?on_conflict=tenant_id,id&select=id,name", "ua",
                    R"({"tenant_id":"ta","id":"c9","name":"Nova Loja 2"})",
                    {"Prefer: return=representation,resolution=merge-duplicates"});
  EXPECT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json(), nlohmann::json::parse(R"([{"id":"c9","name":"Nova Loja 2"}])"));
  // ignore-duplicates still answers 201 but keeps the existing row, which the check below shows by
  // its merged name.
  r = server_->call("POST", "/rest/v1/customers", "ua", R"({"tenant_id":"ta","id":"c9","name":"Ignorado"})",
                    {"Prefer: resolution=ignore-duplicates"});
  EXPECT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(stored("SELECT name FROM customers WHERE id = 'c9'"), "Nova Loja 2");

  r = server_->call("PATCH", "/rest/v1/customers?id=eq.c9&select=id,city", "ua", R"({"city":"Namibe"})", kReturn);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), nlohmann::json::parse(R"([{"id":"c9","city":"Namibe"}])"));
  // Without kReturn an update answers 204 with no body.
  r = server_->call("PATCH", "/rest/v1/customers?city=eq.Namibe", "ua", R"({"notes":"norte"})");
  EXPECT_EQ(r.status, 204) << r.body;
  EXPECT_EQ(stored("SELECT notes FROM customers WHERE id = 'c9'"), "norte");

  r = server_->call("DELETE", "/rest/v1/customers?id=in.(c9,c10)&select=id&order=id", "ua", "", kReturn);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(stored("SELECT count(*) FROM customers WHERE id IN ('c9', 'c10')"), "0");
}

TEST_F(RestWrite, BadWritesChangeNothing) {
  // A snapshot of all customers, read past row security, to compare with once every bad write has
  // been tried.
  const std::string before = stored("SELECT string_agg(id || name || city || credit_limit, ',' ORDER BY tenant_id, id) FROM customers");
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string code;
  };
  // Covers updates and deletes with no filter, an unknown column, check and not-null violations,
  // malformed or empty bodies, a filter on an insert, a wrongly typed value, and writes aimed at
  // company B.
  const Case cases[] = {
      {"PATCH", "/rest/v1/customers", R"({"name":"Todos"})", 400, "21000"},
      {"DELETE", "/rest/v1/customers", "", 400, "21000"},
      {"POST", "/rest/v1/customers", R"({"tenant_id":"ta","id":"c9","name":"X","password":"y"})", 400, "PGRST204"},
      {"POST", "/rest/v1/customers", R"({"tenant_id":"ta","id":"c9","name":"X","credit_limit":-1})", 400, "23514"},
      {"POST", "/rest/v1/customers", R"({"tenant_id":"ta","id":"c9"})", 400, "23502"},
      {"POST", "/rest/v1/customers", "{not json", 400, "400"},  // refused by the HTTP layer itself
      {"POST", "/rest/v1/customers", "[]", 400, "PGRST102"},
      {"POST", "/rest/v1/customers", "[1,2]", 400, "PGRST102"},
      {"POST", "/rest/v1/customers?id=eq.c1", R"({"tenant_id":"ta","id":"c9","name":"X"})", 400, "PGRST100"},
      {"PATCH", "/rest/v1/customers?id=eq.c1", R"({"credit_limit":"muito"})", 400, "22P02"},
      {"PATCH", "/rest/v1/customers?id=eq.c1", "[]", 400, "PGRST102"},
      // Company A's admin aiming at company B, and a read-only member of A writing.
      {"POST", "/rest/v1/customers", R"({"tenant_id":"tb","id":"c9","name":"Intruso"})", 403, "42501"},
      {"POST", "/rest/v1/customers?on_conflict=tenant_id,id", R"({"tenant_id":"tb","id":"cb1","name":"Intruso"})", 403,
       "42501"},
      {"PATCH", "/rest/v1/customers?id=eq.c1", R"({"tenant_id":"tb"})", 403, "42501"},
      {"POST", "/rest/v1/tenants", R"({"id":"tc","trade_name":"Nova"})", 403, "42501"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> headers;
    // The merge header makes the on_conflict cases real upserts, so the refusal comes from the
    // policy on B's row.
    if (c.path.find("on_conflict") != std::string::npos) headers.push_back("Prefer: resolution=merge-duplicates");
    auto r = server_->call(c.method, c.path, "ua", c.body, headers);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body << ": " << r.body;
    EXPECT_EQ(r.json().value("code", ""), c.code) << c.method << " " << c.path << " " << c.body;
  }

  // Rows the caller cannot see are not there to change: nothing matches, nothing changes.
  for (const auto& [user, path] : std::vector<std::pair<std::string, std::string>>{
           {"ua", "/rest/v1/customers?id=eq.cb1"}, {"ua", "/rest/v1/customers?tenant_id=eq.tb"}, {"ur", "/rest/v1/customers?id=eq.c1"}}) {
    auto r = server_->call("PATCH", path, user, R"({"name":"Mudado"})", kReturn);
    EXPECT_EQ(r.status, 200) << user << path << ": " << r.body;
    EXPECT_EQ(r.body, "[]") << user << path;
    r = server_->call("DELETE", path, user, "", kReturn);
    EXPECT_EQ(r.body, "[]") << user << path;
  }
  // A reader may not insert, and gets 403.
  auto r = server_->call("POST", "/rest/v1/customers", "ur", R"({"tenant_id":"ta","id":"c9","name":"Leitor"})");
  EXPECT_EQ(r.status, 403) << r.body;
  r = server_->call("DELETE", "/rest/v1/documents?tenant_id=eq.tb", "ua", "", kReturn);
  EXPECT_EQ(r.body, "[]");
  r = server_->call("PATCH", "/rest/v1/document_series?id=eq.sb1", "ua", R"({"next_number":1000})", kReturn);
  EXPECT_EQ(r.body, "[]");

  // Customers match the earlier snapshot, and B's document, B's series counter and both tenants
  // are still unchanged.
  EXPECT_EQ(stored("SELECT string_agg(id || name || city || credit_limit, ',' ORDER BY tenant_id, id) FROM customers"), before);
  EXPECT_EQ(stored("SELECT count(*) FROM documents WHERE tenant_id = 'tb'"), "1");
  EXPECT_EQ(stored("SELECT next_number FROM document_series WHERE id = 'sb1'"), "1");
  EXPECT_EQ(stored("SELECT count(*) FROM tenants"), "2");
}

}  // namespace
}  // namespace nimbora::backend::testing
