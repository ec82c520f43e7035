// The series server functions and numbering: the documents area's own rules over PostgreSQL,
// through the real HTTP server, with the row policies of the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "backend/series_functions.hpp"
#include "client/core/clock.hpp"
#include "client/documents/document_store.hpp"
#include "tests/backend/fixture.hpp"
#include "tests/backend/support/backend_server.hpp"

namespace nimbora::backend::testing {
namespace {

using nlohmann::json;

// The request's year must be this year (the simulator's rule), so the cases take it from now.
int thisYear() { return std::stoi(core::angolaDate(std::chrono::system_clock::now()).substr(0, 4)); }
std::string yy() { return std::to_string(thisYear()).substr(2); }

class SeriesFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = PgCluster::shared().createDatabase("series");
    seedTwoCompanies(db_);
  }
  void TearDown() override {
    backends_.clear();
    PgCluster::shared().dropDatabase(db_);
  }
  TestBackend& start(const std::function<void(Backend&)>& setup = {}) {
    backends_.push_back(std::make_unique<TestBackend>(db_, setup));
    return *backends_.back();
  }
  std::string stored(const std::string& sql) {
    pq::Connection super(db_.superConninfo);
    return super.query(sql).rows.at(0).at(0).value_or("NULL");
  }

  TestDatabase db_;
  std::vector<std::unique_ptr<TestBackend>> backends_;
};

TEST_F(SeriesFunctions, RequestsAndPortalSeriesFollowTheLocalRules) {
  auto& server = start();
  const int year = thisYear();
  auto rpc = [&](const std::string& fn, const std::string& user, json params) {
    return server.call("POST", "/rest/v1/rpc/" + fn, user, params.dump());
  };
  auto request = [&](const std::string& type, const std::string& establishment, const std::string& regime) {
    return json{{"p_tenant", "ta"}, {"p_type", type}, {"p_year", year}, {"p_establishment", establishment},
                {"p_contingency", regime}};
  };

  auto r = rpc("request_series", "ua", request("FT", "SEDE", "N"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["ok"], true);
  EXPECT_EQ(r.json()["series"]["code"], "FT" + yy() + "01S1N");
  EXPECT_EQ(r.json()["series"]["simulated"], 1);
  // The stored row as the local store keeps it: a 0/1 flag and an ISO time in UTC.
  EXPECT_EQ(stored("SELECT simulated || ' ' || (requested_at LIKE '____-__-__T__:__:__.___Z') FROM document_series "
                   "WHERE tenant_id = 'ta' AND code = 'FT" + yy() + "01S1N'"),
            "1 true");

  // AGT's refusals, reported together, and the checks before the rules.
  struct Refusal {
    json params;
    std::vector<std::string> agtErrors;
  };
  const std::vector<Refusal> refusals{
      {request("FT", "SEDE", "N"), {"E31"}},
      {request("FT", "LOJA", "N"), {"E48"}},
      {request("PP", "LOJA", "N"), {"E03", "E48"}},
  };
  for (const auto& c : refusals) {
    r = rpc("request_series", "ua", c.params);
    ASSERT_EQ(r.status, 200) << r.body;
    const json body = r.json();
    std::vector<std::string> ids;
    for (const auto& e : body["errors"]) ids.push_back(e["idError"]);
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(ids, c.agtErrors) << c.params.dump();
  }
  r = rpc("request_series", "ua", request("FT", "SEDE", "X"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json(), (json{{"code", "P0001"}, {"message", "Regime de emissão inválido."}, {"hint", "validation"},
                            {"details", nullptr}}));

  // A portal series: checked, stored as typed, and the simulated one of its type and year retired.
  json portal{{"p_tenant", "ta"}, {"p_type", "FT"}, {"p_code", "ftzza1"}, {"p_year", year},
              {"p_establishment", "SEDE"}, {"p_contingency", "N"}, {"p_first", 1}, {"p_last", nullptr}};
  r = rpc("register_portal_series", "ua", portal);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["message"], "O código FTZZA1 não contém o ano " + yy() + ", como exige a AGT.");
  portal["p_code"] = " ft" + yy() + "a1s1n ";
  portal["p_last"] = 500;
  r = rpc("register_portal_series", "ua", portal);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string portalId = r.json()["id"];
  EXPECT_EQ(r.json()["code"], "FT" + yy() + "A1S1N");
  EXPECT_EQ(r.json()["last_number"], 500);
  EXPECT_EQ(stored("SELECT string_agg(code || ':' || active, ',' ORDER BY code) FROM document_series "
                   "WHERE tenant_id = 'ta' AND type = 'FT' AND source = 'agt' AND year = " + std::to_string(year)),
            "FT" + yy() + "01S1N:0,FT" + yy() + "A1S1N:1");

  r = rpc("set_series_active", "ua", {{"p_id", portalId}, {"p_active", false}});
  ASSERT_EQ(r.status, 200) << r.body;
  const json list = r.json();
  auto mine = std::find_if(list.begin(), list.end(), [&](const json& s) { return s["id"] == portalId; });
  ASSERT_NE(mine, list.end());
  EXPECT_EQ((*mine)["active"], 0);
  r = rpc("set_series_active", "ua", {{"p_id", "nada"}, {"p_active", true}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["message"], "Série não encontrada.");
}

TEST_F(SeriesFunctions, OtherCompaniesAndReadersChangeNothing) {
  auto& server = start();
  const std::string before = stored("SELECT string_agg(tenant_id || id || active, ',' ORDER BY tenant_id, id) FROM document_series");
  const json requestA{{"p_tenant", "ta"}, {"p_type", "FT"}, {"p_year", thisYear()}, {"p_establishment", "SEDE"}};
  struct Case {
    std::string user, fn;
    json params;
    int status;
  };
  const std::vector<Case> cases{
      {"ub", "request_series", requestA, 403},                          // a member of another company
      {"ux", "request_series", requestA, 403},                          // a member of none
      {"ur", "request_series", requestA, 403},                          // a reader of the company
      {"ui", "request_series", requestA, 403},                          // an inactive member
      {"ub", "set_series_active", {{"p_id", "s1"}, {"p_active", false}}, 400},  // ta's series: not found for B
      {"ub", "set_series_active", {{"p_id", "s1"}, {"p_tenant", "ta"}, {"p_active", false}}, 403},
  };
  for (const auto& c : cases) {
    auto r = server.call("POST", "/rest/v1/rpc/" + c.fn, c.user, c.params.dump());
    EXPECT_EQ(r.status, c.status) << c.user << " " << c.fn << ": " << r.body;
    EXPECT_EQ(r.body.find("Alfa"), std::string::npos);
  }
  EXPECT_EQ(server.call("POST", "/rest/v1/rpc/request_series", std::nullopt, requestA.dump()).status, 401);
  EXPECT_EQ(stored("SELECT string_agg(tenant_id || id || active, ',' ORDER BY tenant_id, id) FROM document_series"), before);
}

// What an issuing function does with its number: the document stored in the same transaction.
json issueOne(RpcCall& call) {
  const std::string tenant = call.text("p_tenant");
  requireMember(call.tx, tenant);
  const int year = static_cast<int>(call.params.at("p_year").get<long long>());
  auto n = takeDocumentNumber(call.tx, tenant, documents::DocumentType::FT, year, "", std::chrono::system_clock::now());
  const std::string full = documents::formatFullNumber(documents::DocumentType::FT, n.series.code, year, n.number);
  pq::query(call.tx.conn,
            "INSERT INTO documents (tenant_id, type, series_code, year, number, full_number, status, agt_status, issue_date) "
            "VALUES ($1, 'FT', $2, $3, $4, $5, 'pending', 'pending', $6)",
            {tenant, n.series.code, std::to_string(year), std::to_string(n.number), full, std::to_string(year) + "-01-15"});
  documents::advanceSeries(call.tx.sql, tenant, n.series.id, n.number + 1);
  return n.number;
}

TEST_F(SeriesFunctions, ConcurrentIssuersOnTwoBackendsNumberWithoutGapsOrRepeats) {
  // Two backends on one database, as two processes behind a balancer. Company A has no FT series
  // this year: the first issuer asks the simulator for one while the others wait for it.
  auto add = [](Backend& b) { b.functions().add("test_issue", issueOne); };
  TestBackend* servers[] = {&start(add), &start(add)};
  const int year = thisYear();
  constexpr int kIssuers = 8, kEach = 12;
  std::atomic<int> failures{0};
  std::vector<std::thread> issuers;
  std::mutex mutex;
  std::vector<long long> numbers;
  for (int i = 0; i < kIssuers; ++i) {
    issuers.emplace_back([&, i] {
      for (int k = 0; k < kEach; ++k) {
        auto r = servers[(i + k) % 2]->call("POST", "/rest/v1/rpc/test_issue", "ua",
                                            json{{"p_tenant", "ta"}, {"p_year", year}}.dump());
        if (r.status != 200) {
          ++failures;
          ADD_FAILURE() << r.status << " " << r.body;
          continue;
        }
        std::lock_guard lock(mutex);
        numbers.push_back(r.json().get<long long>());
      }
    });
  }
  for (auto& t : issuers) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::sort(numbers.begin(), numbers.end());
  std::vector<long long> expected(kIssuers * kEach);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(numbers, expected);
  // One series was asked for, and it stands one above the last number.
  EXPECT_EQ(stored("SELECT count(*) || ' ' || max(next_number) FROM document_series WHERE tenant_id = 'ta' AND type = 'FT' "
                   "AND year = " + std::to_string(year) + " AND source = 'agt'"),
            "1 " + std::to_string(kIssuers * kEach + 1));
  EXPECT_EQ(stored("SELECT count(*) FROM documents WHERE tenant_id = 'ta' AND series_code = 'FT" + yy() + "01S1N'"),
            std::to_string(kIssuers * kEach));
}

}  // namespace
}  // namespace nimbora::backend::testing
