/*
 * Tests the REST read path against a real PostgreSQL database seeded with two companies, through
 * an HTTP server that the whole suite shares. SetUpTestSuite creates and seeds the database once,
 * then starts the server with one extra route that returns a whole table unfiltered, so only the
 * row policies decide what it shows. Tests read through get(), which percent-encodes each query
 * value and calls as user "ua" unless told otherwise. Several tests compare the pool's count of
 * begun transactions before and after a request, to show that a refusal happened before any
 * database work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "backend/api_error.hpp"
#include "client/web/http.hpp"
#include "tests/backend/fixture.hpp"
#include "tests/backend/support/backend_server.hpp"

namespace nimbora::backend::testing {
namespace {

// "a=x y&b=(1,2)" with each value percent-encoded.
std::string encodeQuery(const std::string& query) {
  // Splits the query on '&', then each pair at its first '=', and encodes key and value
  // separately, so a value such as "x' OR '1'='1" keeps its later '=' signs and quotes as data.
  std::string out;
  size_t start = 0;
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    // A separator goes before every pair except the first.
    if (!out.empty()) out += '&';
    out += web::percentEncode(pair.substr(0, eq)) + "=" + web::percentEncode(pair.substr(eq + 1));
    // The last pair has no '&' after it; stopping here keeps amp + 1 from wrapping around npos.
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// Joins the given field of each row with commas, writing "?" for a row without it, so an empty
// array gives "" and a non-array body is returned as text to make the failure readable.
std::string ids(const HttpResponse& r, const char* key = "id") {
  std::string out;
  auto rows = r.json();
  if (!rows.is_array()) return "not an array: " + r.body;
  for (const auto& row : rows) out += (out.empty() ? "" : ",") + row.value(key, std::string("?"));
  return out;
}

// Every error body must be an object with exactly code, message, hint and details, with code and
// message as strings; the ASSERT only leaves this helper, not the calling test.
void expectErrorShape(const HttpResponse& r) {
  auto body = r.json();
  ASSERT_TRUE(body.is_object()) << r.body;
  EXPECT_EQ(body.size(), 4u) << r.body;
  for (const char* key : {"code", "message", "hint", "details"}) EXPECT_TRUE(body.contains(key)) << key << " in " << r.body;
  EXPECT_TRUE(body["code"].is_string() && body["message"].is_string()) << r.body;
}

// The database and server are static and shared by every test in the suite, so these tests only
// read and must leave the seeded rows as they are.
class RestRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = std::make_unique<TestDatabase>(PgCluster::shared().createDatabase("rest_read"));
    seedTwoCompanies(*db_);
    server_ = std::make_unique<TestBackend>(*db_, [](Backend& b) {
      // A route without any check of its own: the rows it sees are what the policies allow.
      b.addRoute("GET", "/test/raw/:table", Access::signedIn, [](RouteContext& ctx) {
        // An unknown table name gets 404 before any transaction is opened.
        const Table* table = ctx.backend.catalog().table(ctx.request.param("table"));
        if (!table) return web::Response::json("null", 404);
        // The transaction runs as the caller's user id, so the table's row policies filter the
        // SELECT; coalesce turns an empty result into "[]" rather than NULL.
        auto rows = ctx.backend.pool().transaction(ctx.user.userId, [&](Transaction& tx) {
          return pq::query(tx.conn, "SELECT coalesce(json_agg(t), '[]') FROM " + pq::quoteIdentifier(table->name) + " t");
        });
        return web::Response::json(rows.rows.at(0).at(0).value_or("[]"));
      });
    });
  }
  static void TearDownTestSuite() {
    // The server is destroyed before the database so that no pooled connection outlives it.
    server_.reset();
    db_.reset();
  }
  HttpResponse get(const std::string& table, const std::string& query, const std::optional<std::string>& user = "ua",
                   std::vector<std::string> headers = {}) {
    return server_->call("GET", "/rest/v1/" + table + (query.empty() ? "" : "?" + encodeQuery(query)), user, "",
                         std::move(headers));
  }

  static std::unique_ptr<TestDatabase> db_;
  static std::unique_ptr<TestBackend> server_;
};
std::unique_ptr<TestDatabase> RestRead::db_;
std::unique_ptr<TestBackend> RestRead::server_;

TEST_F(RestRead, FiltersAsTheClientWritesThem) {
  struct Case {
    std::string query;
    std::string expected;
  };
  const Case cases[] = {
      {"", "c1,c2,c3,c4"},
      {"city=eq.Luanda", "c1,c3"},
      {"city=neq.Luanda", "c2,c4"},
      {"credit_limit=gt.100", "c3"},
      {"credit_limit=gte.100", "c1,c3"},
      {"credit_limit=lt.100", "c2,c4"},
      {"credit_limit=lte.50", "c2,c4"},
      {"name=like.*Lda", "c1"},
      {"name=ilike.*ANA*", "c1"},
      {"name=not.ilike.*a*", "c2"},
      {"id=in.(c1,c3,zz)", "c1,c3"},
      {"name=in.(\"Carla, S.A.\",x)", "c3"},
      {"id=in.()", ""},
      {"nif=is.null", "c2"},
      {"nif=not.is.null", "c1,c3,c4"},
      {"notes=eq.vip", "c2"},
      {"city=eq.Luanda&credit_limit=gt.1000", "c3"},
      {"or=(city.eq.Huambo,credit_limit.gt.1000)", "c3,c4"},
      {"or=(name.ilike.*bento*,and(city.eq.Luanda,credit_limit.lt.200))", "c1,c2"},
      {"not.or=(city.eq.Luanda,city.eq.Huambo)", "c2"},
      {"and=(city.eq.Luanda,or(nif.eq.500001,nif.eq.500003))", "c1,c3"},
      {"or=(name.eq.\"Dário (Huambo)\",id.eq.c2)", "c2,c4"},
      {"or=(credit_limit.not.gte.100,not.and(city.eq.Luanda,nif.eq.500003))", "c1,c2,c4"},
      {"city=eq.Luanda&or=(name.ilike.*carla*,name.ilike.*bento*)", "c3"},
      // Values are bound, never SQL.
      {"name=eq.x' OR '1'='1", ""},
      {"or=(name.eq.\"a') OR true --\",id.eq.c4)", "c4"},
      // Another company's rows do not exist for this user, however asked for.
      {"tenant_id=eq.tb", ""},
      {"or=(tenant_id.eq.tb,id.eq.cb1)", ""},
  };
  for (const auto& c : cases) {
    // Every case is prefixed with select=id&order=id, so each result becomes a stable comma-joined
    // id list that can be compared as a string.
    auto r = get("customers", "select=id&order=id" + (c.query.empty() ? "" : "&" + c.query));
    EXPECT_EQ(r.status, 200) << c.query << ": " << r.body;
    EXPECT_EQ(ids(r), c.expected) << c.query;
  }
}

// Expected order by credit_limit descending is c3 first; the equal limits are then broken by id
// ascending.
TEST_F(RestRead, ColumnsOrderRangesAndExactCount) {
  auto r = get("customers", "select=id,name&order=credit_limit.desc,id.asc");
  EXPECT_EQ(ids(r), "c3,c1,c4,c2");
  ASSERT_TRUE(r.json().is_array());
  EXPECT_EQ(r.json()[0], (nlohmann::json{{"id", "c3"}, {"name", "Carla, S.A."}}));

  // nullsfirst puts c2, whose nif is null, ahead of the others.
  r = get("customers", "select=id&order=nif.asc.nullsfirst");
  EXPECT_EQ(ids(r), "c2,c1,c3,c4");

  // Range is zero-based and inclusive: positions 1 and 2 of c1..c4 are c2 and c3, and count=exact
  // adds the total 4 after the slash.
  r = get("customers", "select=id&order=id", "ua", {"Range: 1-2", "Prefer: count=exact"});
  EXPECT_EQ(ids(r), "c2,c3");
  EXPECT_EQ(r.header("Content-Range"), "1-2/4");

  // offset 3 with limit 2 leaves only c4, so the range is 3-3; without count=exact the total is
  // "*".
  r = get("customers", "select=id&order=id&limit=2&offset=3");
  EXPECT_EQ(ids(r), "c4");
  EXPECT_EQ(r.header("Content-Range"), "3-3/*");

  // Only two Luanda rows exist, so offset 5 returns nothing: "*" for the range, 2 for the exact
  // total.
  r = get("customers", "select=id&city=eq.Luanda&offset=5", "ua", {"Prefer: count=exact"});
  EXPECT_EQ(ids(r), "");
  EXPECT_EQ(r.header("Content-Range"), "*/2");

  // Typed columns come back as JSON types.
  r = get("documents", "select=id,total,issue_date,lines&id=eq.d2");
  ASSERT_EQ(r.json().size(), 1u) << r.body;
  EXPECT_EQ(r.json()[0]["total"], 250);
  EXPECT_EQ(r.json()[0]["issue_date"], "2026-03-02");
  EXPECT_TRUE(r.json()[0]["lines"].is_array());

  // One object asked for: exactly one row, else PGRST116.
  r = get("customers", "select=id,city&id=eq.c1", "ua", {"Accept: application/vnd.pgrst.object+json"});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json(), (nlohmann::json{{"id", "c1"}, {"city", "Luanda"}}));
  // Both two matching rows and a row that the policies hide count as "not exactly one".
  for (const char* q : {"id=in.(c1,c2)", "id=eq.cb1"}) {
    r = get("customers", std::string("select=id&") + q, "ua", {"Accept: application/vnd.pgrst.object+json"});
    EXPECT_EQ(r.status, 406) << q;
    EXPECT_EQ(r.json().value("code", ""), "PGRST116") << q;
  }
}

TEST_F(RestRead, RefusedBeforeAnyStatementRuns) {
  struct Case {
    std::string table;
    std::string query;
    int status;
  };
  // Each case is malformed, names an unknown or forbidden column, operator or table, or nests too
  // deeply, and must be refused without touching the database.
  const Case cases[] = {
      {"customers", "select=id,password_hash", 400},
      {"customers", "nope=eq.1", 400},
      {"customers", "order=nope.asc", 400},
      {"customers", "order=id.sideways", 400},
      {"customers", "name);DROP TABLE customers;--=eq.1", 400},
      {"customers", "select=id;DROP TABLE customers", 400},
      {"customers", "select=id,(SELECT 1)", 400},
      {"customers", "name=regex.a", 400},
      {"customers", "name=eq", 400},
      {"customers", "city=is.maybe", 400},
      {"customers", "or=(name.eq.a", 400},
      {"customers", "or=(nope.eq.1)", 400},
      {"customers", "or=(name.eq.a,not.name.eq.b)", 400},
      {"customers", "or=(and(and(and(and(and(and(and(and(and(id.eq.1))))))))))", 400},
      {"customers", "id=in.(a,b", 400},
      {"customers", "limit=-1", 400},
      {"customers", "offset=x", 400},
      {"customers", std::string("name=eq.Ana\0 Lda", 16), 400},
      {"customers\"; DROP TABLE customers; --", "", 404},
      {"schema_migrations", "", 404},
      {"pg_authid", "", 404},
  };
  for (const auto& c : cases) {
    const auto before = server_->backend().pool().transactionsBegun();
    // The table is percent-encoded because some cases put quotes, spaces and semicolons in the
    // path.
    auto r = get(web::percentEncode(c.table), c.query);
    EXPECT_EQ(r.status, c.status) << c.table << "?" << c.query << ": " << r.body;
    expectErrorShape(r);
    // An unchanged count shows that the refusal came before any transaction began.
    EXPECT_EQ(server_->backend().pool().transactionsBegun(), before) << c.table << "?" << c.query;
  }
  // After all those attempts, the four seeded customers are still there.
  EXPECT_EQ(ids(get("customers", "select=id&order=id")), "c1,c2,c3,c4");

  // A value of the wrong type reaches PostgreSQL, which refuses it: 400 with its SQL state.
  auto r = get("customers", "credit_limit=gt.lots");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json().value("code", ""), "22P02") << r.body;
}

TEST_F(RestRead, CallersWithoutAValidTokenAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> headers;
  };
  // The publishable key is sent as the apikey header; each case removes or spoils one part of a
  // valid pair.
  const std::string key = "apikey: " + server_->config().publishableKey;
  const Case cases[] = {
      {"no token", {key}},
      {"the publishable key as token", {key, "Authorization: Bearer " + server_->config().publishableKey}},
      {"no apikey", {"Authorization: Bearer " + server_->tokenFor("ua")}},
      {"expired token", {key, "Authorization: Bearer " + server_->tokenFor("ua", std::chrono::seconds(-5))}},
      {"forged token", {key, "Authorization: Bearer " + server_->tokenFor("ua") + "x"}},
  };
  for (const auto& c : cases) {
    const auto before = server_->backend().pool().transactionsBegun();
    // httpRequest is used rather than call() so that the request carries exactly the listed
    // headers and nothing else.
    auto r = httpRequest("GET", server_->url("/rest/v1/customers"), c.headers);
    EXPECT_EQ(r.status, 401) << c.what << ": " << r.body;
    EXPECT_EQ(r.json().value("code", ""), "PGRST301") << c.what;
    expectErrorShape(r);
    EXPECT_EQ(server_->backend().pool().transactionsBegun(), before) << c.what;
  }
}

TEST_F(RestRead, AnotherCompanysRowsAreInvisibleEvenToARouteWithoutChecks) {
  // Through the REST routes, asking for B's rows by id.
  for (const auto& [table, query] : std::vector<std::pair<std::string, std::string>>{
           {"customers", "id=eq.cb1"}, {"documents", "id=eq.db1"}, {"document_series", "tenant_id=eq.tb"},
           {"tenants", "id=eq.tb"}, {"memberships", "tenant_id=eq.tb"}, {"profiles", "id=eq.ub"}}) {
    // Each query names a company-B row or tenant; it must return an empty array with an exact
    // count of 0.
    auto r = get(table, query, "ua", {"Prefer: count=exact"});
    EXPECT_EQ(r.body, "[]") << table;
    EXPECT_EQ(r.header("Content-Range"), "*/0") << table;
  }

  // Through the raw route, every row of the table as each user.
  struct Case {
    std::string user;
    std::string table;
    std::string key;
    std::string expected;
  };
  // ua sees only its own company, the reader ur still sees all four of A's customers, and ux and
  // the inactive member ui see nothing at all.
  const Case cases[] = {
      {"ua", "customers", "tenant_id", "ta,ta,ta,ta"},
      {"ua", "documents", "id", "d1,d2"},
      {"ua", "document_series", "id", "s1"},
      {"ua", "tenants", "id", "ta"},
      {"ur", "customers", "id", "c1,c2,c3,c4"},
      {"ub", "customers", "id", "cb1"},
      {"ub", "documents", "id", "db1"},
      {"ux", "customers", "id", ""},
      {"ux", "documents", "id", ""},
      {"ux", "document_series", "id", ""},
      {"ux", "memberships", "tenant_id", ""},
      {"ui", "customers", "id", ""},  // an inactive member
      {"ui", "tenants", "id", ""},
  };
  for (const auto& c : cases) {
    auto r = server_->call("GET", "/test/raw/" + c.table, c.user);
    ASSERT_EQ(r.status, 200) << r.body;
    auto rows = r.json();
    std::vector<std::string> values;
    for (const auto& row : rows) values.push_back(row.value(c.key, std::string("?")));
    // The raw route has no ORDER BY, so values are sorted before being compared.
    std::sort(values.begin(), values.end());
    std::string got;
    for (const auto& v : values) got += (got.empty() ? "" : ",") + v;
    EXPECT_EQ(got, c.expected) << c.user << " " << c.table;
  }
}

TEST_F(RestRead, PooledSessionsCarryNothingFromOneUserToTheNext) {
  // More callers than sessions, interleaved: each must see its own company's rows every time.
  const std::map<std::string, size_t> expected{{"ua", 4}, {"ub", 1}, {"ux", 0}};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Nine threads, three for each user, each make 15 calls; any non-200 status, non-array body or
  // wrong row count is counted as wrong.
  for (int t = 0; t < 9; ++t) {
    threads.emplace_back([&, t] {
      const std::string user = t % 3 == 0 ? "ua" : t % 3 == 1 ? "ub" : "ux";
      for (int i = 0; i < 15; ++i) {
        auto r = server_->call("GET", "/test/raw/customers", user);
        auto rows = r.json();
        if (r.status != 200 || !rows.is_array() || rows.size() != expected.at(user)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A backend configured with the superuser connection string must refuse to start by throwing.
TEST_F(RestRead, RefusesToRunAsARoleThatBypassesRowSecurity) {
  Config c = server_->config();
  c.databaseUrl = db_->superConninfo;
  EXPECT_THROW(Backend{c}, std::runtime_error);
}

// my_role returns the caller's role in the given company: "admin" for ua in ta, null in tb where
// ua has no membership.
TEST_F(RestRead, ServerFunctionsByNameOnly) {
  auto r = server_->call("POST", "/rest/v1/rpc/my_role", "ua", R"({"p_tenant":"ta"})");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), "admin");
  r = server_->call("POST", "/rest/v1/rpc/my_role", "ua", R"({"p_tenant":"tb"})");
  EXPECT_EQ(r.json(), nullptr) << r.body;

  struct Case {
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string code;
  };
  // An unknown name and a built-in such as pg_sleep are both 404 PGRST202; a missing parameter is
  // raised by the function itself as P0001; a wrong key or a non-object body is PGRST102; GET is
  // 405.
  const Case cases[] = {
      {"POST", "/rest/v1/rpc/no_such_function", "{}", 404, "PGRST202"},
      {"POST", "/rest/v1/rpc/pg_sleep", R"({"p_seconds":5})", 404, "PGRST202"},
      {"POST", "/rest/v1/rpc/my_role", "{}", 400, "P0001"},
      {"POST", "/rest/v1/rpc/my_role", R"({"tenant":"ta"})", 400, "PGRST102"},
      {"POST", "/rest/v1/rpc/my_role", "[1]", 400, "PGRST102"},
      {"GET", "/rest/v1/rpc/my_role", "", 405, "PGRST117"},
  };
  for (const auto& c : cases) {
    auto res = server_->call(c.method, c.path, "ua", c.body);
    EXPECT_EQ(res.status, c.status) << c.path << " " << c.body << ": " << res.body;
    EXPECT_EQ(res.json().value("code", ""), c.code) << c.path << " " << c.body;
    expectErrorShape(res);
  }
  // A business refusal carries the hint that becomes the client's error code.
  r = server_->call("POST", "/rest/v1/rpc/my_role", "ua", "{}");
  EXPECT_EQ(r.json()["hint"], "validation");
}

// Covers a 50 MiB body sent to a table and to a function, and a chunked body one byte over 1 MiB;
// none of them may begin a transaction.
TEST_F(RestRead, BodiesOverOneMebibyteAreRefused) {
  const auto before = server_->backend().pool().transactionsBegun();
  const std::string huge = "[\"" + std::string(50 * 1024 * 1024, 'x') + "\"]";
  for (const char* path : {"/rest/v1/customers", "/rest/v1/rpc/my_role"}) {
    auto r = server_->call("POST", path, "ua", huge);
    EXPECT_EQ(r.status, 413) << path;
    expectErrorShape(r);
  }
  // Just over the limit, sent without announcing its length first.
  auto r = server_->call("POST", "/rest/v1/customers", "ua", std::string(1024 * 1024 + 1, ' '),
                         {"Transfer-Encoding: chunked"});
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(server_->backend().pool().transactionsBegun(), before);
}

}  // namespace
}  // namespace nimbora::backend::testing
