/*
 * Exercises BackendClient against an in-process backend seeded with two companies. FixedTokens
 * supplies the bearer token and counts refresh attempts, so tests can switch users or hand in
 * expired tokens. Reads built with TableQuery cover filters, nested groups, ordering, ranges and
 * exact counts. Writes check the returned rows, isolation between companies, and how database
 * refusals map to AppError codes and messages. Further tests cover function calls, refreshing
 * once, connection reuse and an unreachable server.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/remote/backend_client.hpp"
#include "tests/backend/fixture.hpp"
#include "tests/backend/support/backend_server.hpp"

namespace nimbora::backend::testing {
namespace {

using remote::BackendClient;
using remote::TableQuery;

// Tokens as the session would hand them out; `next` is what a refresh yields (none: refresh fails).
class FixedTokens : public remote::TokenSource {
 public:
  // The token handed out. Tests overwrite it to switch user or to supply an expired token.
  std::optional<std::string> token;
  // The token a refresh swaps in. When it is empty, refreshRejected returns false.
  std::optional<std::string> next;
  int refreshes = 0;
  std::optional<std::string> accessToken() override { return token; }
  // Counts every call. It returns false when there is no replacement, which means refresh failed,
  // and otherwise installs `next` and returns true.
  bool refreshRejected(const std::string&) override {
    ++refreshes;
    if (!next) return false;
    token = next;
    return true;
  }
};

// Joins each row's "id" with commas, using "?" for a row without one. An empty array gives "".
std::string ids(const nlohmann::json& rows) {
  std::string out;
  for (const auto& row : rows) out += (out.empty() ? "" : ",") + row.value("id", std::string("?"));
  return out;
}

class RemoteClient : public ::testing::Test {
 protected:
  // The database and server are shared by the whole suite, so rows written in one test stay for
  // later ones. Only the token source and client are rebuilt per test.
  static void SetUpTestSuite() {
    db_ = std::make_unique<TestDatabase>(PgCluster::shared().createDatabase("remote_client"));
    seedTwoCompanies(*db_);
    server_ = std::make_unique<TestBackend>(*db_);
  }
  static void TearDownTestSuite() {
    server_.reset();
    db_.reset();
  }
  void SetUp() override {
    tokens_ = std::make_shared<FixedTokens>();
    // Each test starts as "ua", the admin of company "ta".
    tokens_->token = server_->tokenFor("ua");
    client_ = std::make_unique<BackendClient>(
        remote::ClientSettings{server_->url(""), server_->config().publishableKey}, tokens_);
  }

  static std::unique_ptr<TestDatabase> db_;
  static std::unique_ptr<TestBackend> server_;
  std::shared_ptr<FixedTokens> tokens_;
  std::unique_ptr<BackendClient> client_;
};
std::unique_ptr<TestDatabase> RemoteClient::db_;
std::unique_ptr<TestBackend> RemoteClient::server_;

// Values with the characters the filter syntax uses (commas, parentheses, quotes, dots) must
// arrive as data, and the other company's rows never show.
TEST_F(RemoteClient, ReadsWithFiltersGroupsOrderAndRanges) {
  struct Case {
    const char* what;
    TableQuery query;
    const char* expected;
  };
  using Q = TableQuery;
  // Expected ids follow from the seeded rows. "gte and neq" keeps c1 (100), c3 (2500) and c4 (50),
  // then drops c4 for being in Huambo, giving c1,c3. "range" takes positions 1 through 2 inclusive
  // of c1..c4. "Two order terms" sorts cities descending, Luanda (c1, c3), Huambo, Benguela. cb1
  // never appears because it belongs to the other company.
  std::vector<Case> cases = {
      {"ilike with wildcards", Q("customers").select("id").ilike("name", "*a lda*").order("id"), "c1"},
      {"eq on a value with comma and dot", Q("customers").select("id").eq("name", "Carla, S.A."), "c3"},
      {"in with a comma and parentheses inside values",
       Q("customers").select("id").in("name", {"Carla, S.A.", "Dário (Huambo)", "Banco Beta"}).order("id"), "c3,c4"},
      {"is null", Q("customers").select("id").isNull("nif"), "c2"},
      {"or group with a nested and and quoted values",
       Q("customers").select("id").orGroup({Q::cond("name", "eq", "Carla, S.A."),
                                           Q::andGroup({Q::cond("city", "eq", "Luanda"), Q::cond("credit_limit", "lt", "500")})})
           .order("id"),
       "c1,c3"},
      {"or with is null and ilike", Q("customers").select("id").orGroup({Q::cond("nif", "is", "null"), Q::cond("city", "ilike", "*huam*")}).order("id"),
       "c2,c4"},
      {"gte and neq", Q("customers").select("id").gte("credit_limit", "50").neq("city", "Huambo").order("id"), "c1,c3"},
      {"two order terms, descending", Q("customers").select("id").order("city", true).order("id"), "c1,c3,c4,c2"},
      {"range", Q("customers").select("id").order("id").range(1, 2), "c2,c3"},
  };
  for (const auto& c : cases) {
    auto result = client_->read(c.query);
    EXPECT_EQ(ids(result.rows), c.expected) << c.what << ": " << c.query.path();
    // The count is filled only when countExact is requested.
    EXPECT_FALSE(result.count) << c.what;
  }
}

TEST_F(RemoteClient, ExactCountComesFromContentRange) {
  // range(0,1) returns two rows, but the count of 4 covers all of company ta's matching customers.
  // The other company's row is not counted.
  auto page = client_->read(TableQuery("customers").select("id").order("id").range(0, 1).countExact());
  EXPECT_EQ(ids(page.rows), "c1,c2");
  EXPECT_EQ(page.count, 4);
  auto none = client_->read(TableQuery("customers").select("id").eq("city", "Namibe").countExact());
  EXPECT_EQ(none.count, 0);

  // Takes the total after '/'. An unknown total ("*") or a malformed value gives no result.
  EXPECT_EQ(remote::contentRangeTotal("0-24/312"), 312);
  EXPECT_EQ(remote::contentRangeTotal("*/0"), 0);
  EXPECT_FALSE(remote::contentRangeTotal("0-24/*"));
  EXPECT_FALSE(remote::contentRangeTotal("garbage"));
}

TEST_F(RemoteClient, WritesReturnTheStoredRowsAndMapRefusals) {
  // The returned row is what was stored, including column defaults.
  auto row = client_->insert(TableQuery("customers"),
                             {{"tenant_id", "ta"}, {"id", "cw1"}, {"name", "Escrita Lda"}, {"nif", "500777"}, {"withholds", true}});
  ASSERT_TRUE(row.is_array() && row.size() == 1) << row.dump();
  EXPECT_EQ(row[0]["withholds"], true);
  EXPECT_EQ(row[0]["country"], "AO");  // the table's default came back

  try {
    // The repeated NIF is refused as "duplicate", carrying the message supplied for that case.
    client_->insert(TableQuery("customers"), {{"tenant_id", "ta"}, {"id", "cw2"}, {"name", "Outra"}, {"nif", "500777"}},
                    {.duplicate = "Já existe um cliente com este NIF."});
    FAIL() << "a second NIF was stored";
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), "duplicate");
    EXPECT_EQ(e.message(), "Já existe um cliente com este NIF.");
  }

  auto changed = client_->update(TableQuery("customers").eq("tenant_id", "ta").eq("id", "cw1"), {{"city", "Lobito"}});
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["city"], "Lobito");

  // Another company's row is not there to change.
  auto foreign = client_->update(TableQuery("customers").eq("id", "cb1"), {{"city", "Lobito"}});
  EXPECT_TRUE(foreign.empty()) << foreign.dump();

  try {
    // An out-of-range value is refused as "validation" with the generic message.
    client_->insert(TableQuery("customers"), {{"tenant_id", "ta"}, {"id", "cw3"}, {"name", "X"}, {"payment_terms_days", 999}});
    FAIL();
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), "validation");
    EXPECT_EQ(e.message(), "Há dados inválidos. Reveja os campos preenchidos (NIF, email, valores).");
  }

  try {
    // single() with no matching row throws not_found. With one row, `rows` is that object itself,
    // not an array.
    client_->read(TableQuery("customers").eq("id", "nope").single());
    FAIL();
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), "not_found");
    EXPECT_EQ(e.message(), "Registo não encontrado.");
  }
  auto one = client_->read(TableQuery("customers").select("id,name").eq("id", "c1").single());
  EXPECT_EQ(one.rows["name"], "Ana Lda");

  // Upsert on the key: the second write changes the row instead of refusing; a name with quotes
  // and a backslash survives the list syntax.
  const std::string odd = R"(O "Rei" do Pão \ Filhos)";
  // The upsert conflicts on the key columns, so the second write merges into the first row.
  auto up = TableQuery("customers").onConflict("tenant_id,id");
  client_->upsert(up, {{"tenant_id", "ta"}, {"id", "cw4"}, {"name", "Primeiro"}});
  auto merged = client_->upsert(up, {{"tenant_id", "ta"}, {"id", "cw4"}, {"name", odd}});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0]["name"], odd);
  // The same awkward name must also survive the in list and the or group syntax.
  EXPECT_EQ(ids(client_->read(TableQuery("customers").select("id").in("name", {odd, "x"})).rows), "cw4");
  EXPECT_EQ(ids(client_->read(TableQuery("customers").select("id").orGroup({TableQuery::cond("name", "eq", odd)})).rows), "cw4");

  auto removed = client_->remove(TableQuery("customers").eq("tenant_id", "ta").eq("id", "cw1"));
  EXPECT_EQ(ids(removed), "cw1");
}

TEST_F(RemoteClient, ServerFunctionsTakeOneObjectAndRefusalsKeepTheirHint) {
  // ua is admin of ta. For tb, where ua has no membership, the answer is null.
  EXPECT_EQ(client_->rpc("my_role", {{"p_tenant", "ta"}}), "admin");
  EXPECT_EQ(client_->rpc("my_role", {{"p_tenant", "tb"}}), nullptr);
  try {
    client_->rpc("my_role", nlohmann::json::object());
    FAIL();
  } catch (const core::AppError& e) {
    // P0001: the backend's own message, the hint as the code.
    EXPECT_EQ(e.code(), "validation");
    EXPECT_NE(e.message().find("p_tenant"), std::string::npos) << e.message();
  }
  // An unknown argument name throws std::invalid_argument, not an AppError.
  EXPECT_THROW(client_->rpc("my_role", {{"tenant", "ta"}}), std::invalid_argument);
}

TEST_F(RemoteClient, ReadOnlyMemberIsForbiddenToWrite) {
  // Switches to the read-only member, whose write is refused. The follow-up read shows nothing was
  // stored.
  tokens_->token = server_->tokenFor("ur");
  try {
    client_->insert(TableQuery("customers"), {{"tenant_id", "ta"}, {"id", "cr1"}, {"name", "Leitor"}});
    FAIL();
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), "forbidden");
    EXPECT_EQ(e.message(), "Não tem permissão para esta operação.");
  }
  EXPECT_EQ(client_->read(TableQuery("customers").select("id").eq("id", "cr1")).rows.size(), 0u);
}

TEST_F(RemoteClient, RejectedTokenIsRefreshedOnceThenTheSessionIsOver) {
  // A token that expired 60 seconds ago is rejected. The client refreshes once and retries with
  // `next`, which succeeds.
  tokens_->token = server_->tokenFor("ua", std::chrono::seconds(-60));
  tokens_->next = server_->tokenFor("ua");
  EXPECT_EQ(ids(client_->read(TableQuery("customers").select("id").eq("id", "c1")).rows), "c1");
  EXPECT_EQ(tokens_->refreshes, 1);

  tokens_->token = server_->tokenFor("ua", std::chrono::seconds(-60));
  // With no replacement the refresh fails and SessionRejected follows. The count goes to 2,
  // exactly one refresh for this request.
  tokens_->next.reset();
  EXPECT_THROW(client_->read(TableQuery("customers").select("id")), remote::SessionRejected);
  EXPECT_EQ(tokens_->refreshes, 2);

  // A wrong publishable key is refused whatever the token.
  BackendClient wrongKey({server_->url(""), "not-the-key"}, tokens_);
  tokens_->token = server_->tokenFor("ua");
  EXPECT_THROW(wrongKey.read(TableQuery("customers")), remote::SessionRejected);
}

TEST_F(RemoteClient, SuccessiveRequestsOfAThreadReuseTheConnection) {
  const auto token = server_->tokenFor("ua");
  // The first request may open a connection. The second reports none opened.
  client_->send("GET", "/rest/v1/customers?select=id", {}, {}, token);
  auto second = client_->send("GET", "/rest/v1/customers?select=id", {}, {}, token);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.newConnections, 0);
  // Another client object on the same thread shares the handle, and so the connection.
  BackendClient other({server_->url(""), server_->config().publishableKey});
  EXPECT_EQ(other.send("GET", "/rest/v1/customers?select=id", {}, {}, token).newConnections, 0);
}

TEST(RemoteClientNetwork, UnreachableServerIsANetworkError) {
  // Port 9 on loopback: nothing listens, the connection is refused at once.
  BackendClient client({"http://127.0.0.1:9", "key", std::chrono::milliseconds(500), std::chrono::milliseconds(1000)});
  try {
    client.read(TableQuery("customers"));
    FAIL();
  } catch (const remote::NetworkError& e) {
    // A refused connection maps to "offline" with the no-connection message.
    EXPECT_EQ(e.code(), "offline");
    EXPECT_EQ(e.message(), "Sem ligação à internet. Esta operação fica disponível quando a ligação voltar.");
  }
}

}  // namespace
}  // namespace nimbora::backend::testing
