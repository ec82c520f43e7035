#include <gtest/gtest.h>

#include <map>

#include "client/core/app_error.hpp"
#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "client/accounts/install.hpp"
#include "client/companies/company_events.hpp"
#include "client/companies/company_store.hpp"
#include "client/companies/install.hpp"
#include "client/store/setup.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::store;
using nimbora::companies::findTenant;
using nimbora::companies::listTenants;
using nimbora::companies::saveTenant;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const core::TimePoint kNow{1'772'700'000'000ms};  // 2026-03-05

// A demo store with the seeds the App gives it: the companies', then the users'.
struct SeededDemo {
  core::FixedClock clock{kNow};
  core::Services services;
  core::Deployment deployment;
  DemoStore demo;
  SeededDemo(Store& s, std::string email = {}) : demo(s) {
    deployment.demoAccountEmail = std::move(email);
    store::Setup setup{s, &demo, services, deployment, clock};
    companies::install(setup);
    accounts::install(setup);
  }
  companies::CompanyEvents& events() { return services.get<companies::CompanyEvents>(); }
};

struct DemoTest : ::testing::Test {
  test::TempDir dir;
  StoreOptions options() { return StoreOptions{.file = dir.file("nimbora.db"), .log = [](const std::string&) {}}; }

  static std::vector<json> tenants(Store& s) {
    return s.read([](Db& db) { return listTenants(db); });
  }
  static json tenant(Store& s, const std::string& id) {
    auto t = s.read([&](Db& db) { return findTenant(db, id); });
    return t ? *t : json();
  }
  // user id -> "tenant:role,…" of its memberships
  static std::map<std::string, std::string> memberships(Store& s) {
    return s.read([](Db& db) {
      std::map<std::string, std::string> out;
      soci::rowset<soci::row> rows =
          db.prepare << "SELECT user_id, tenant_id, role FROM memberships ORDER BY user_id, tenant_id";
      for (const auto& r : rows) {
        auto& v = out[text(r, "user_id")];
        v += (v.empty() ? "" : ",") + text(r, "tenant_id") + ":" + text(r, "role");
      }
      return out;
    });
  }
};

}  // namespace

TEST_F(DemoTest, FirstStartSeedsTheFourCompaniesAndUsers) {
  Store s(options());
  SeededDemo seeded(s, "demo@empresa.example");
  seeded.demo.seed(kNow);

  const auto all = tenants(s);
  ASSERT_EQ(all.size(), 4u);
  struct Expected {
    const char* id;
    std::vector<std::string> modulesOff;
    const char* layout;
    bool defaultBrand;
    bool verified;
  };
  const Expected expected[] = {
      {"t-kianda", {"treasury"}, "classic", true, true},
      {"t-mulemba", {"inventory", "purchases"}, "modern", false, true},
      {"t-palanca", {"treasury"}, "compact", false, true},
      {"t-tundavala", {}, "classic", true, false},
  };
  std::set<std::string> nifs;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    const json t = tenant(s, e.id);
    ASSERT_TRUE(t.is_object());
    std::vector<std::string> off;
    for (const auto& [key, on] : t["modules"].items()) {
      if (!on.get<bool>()) off.push_back(key);
    }
    std::sort(off.begin(), off.end());
    EXPECT_EQ(off, e.modulesOff);
    EXPECT_EQ(t["modules"].size(), 6u);
    EXPECT_EQ(t["print"]["layout"], e.layout);
    EXPECT_EQ(t["templates"][0]["print"]["layout"], e.layout);
    EXPECT_EQ(t["templates"][0]["id"], "sys-default");
    EXPECT_EQ(t["templates"][0]["name"], "Padrão Nimbora+");
    EXPECT_EQ(t["activeTemplateId"], "sys-default");
    EXPECT_EQ(t["brand"]["primary"] == "#0a7d65" && t["brand"]["accent"] == "#f26b1d", e.defaultBrand);
    EXPECT_EQ(t["verified"], e.verified);
    EXPECT_EQ(t["einvoicing"], e.verified);
    EXPECT_EQ(t.contains("einvoicingKey"), e.verified);
    EXPECT_EQ(t["regime"], "general");
    EXPECT_EQ(t["taxCode"], "IVA14");
    EXPECT_EQ(t["currency"], "AOA");
    EXPECT_EQ(t["documentLanguage"], "pt");
    EXPECT_EQ(t["withholdingRate"], 6.5);
    EXPECT_EQ(t["establishments"], json::array({"SEDE"}));
    EXPECT_EQ(t["agtCertificate"], "");
    EXPECT_EQ(t["taxRates"].size(), 4u);
    EXPECT_EQ(t["taxRates"][0]["id"], "iva14");
    EXPECT_EQ(t["nif"].get<std::string>().size(), 10u);
    EXPECT_FALSE(t["bank"]["iban"].get<std::string>().empty());
    EXPECT_FALSE(t.contains("suspended"));
    nifs.insert(t["nif"].get<std::string>());
  }
  EXPECT_EQ(nifs.size(), 4u);

  const auto members = memberships(s);
  EXPECT_EQ(members.at("u-1"), "t-kianda:admin,t-mulemba:admin,t-palanca:admin,t-tundavala:admin");
  EXPECT_EQ(members.at("u-2"), "t-kianda:billing");
  EXPECT_EQ(members.at("u-3"), "t-kianda:sales");
  EXPECT_EQ(members.at("u-4"), "t-kianda:readonly");
  const std::string email = s.read([](Db& db) {
    std::string e;
    db << "SELECT email FROM profiles WHERE id = 'u-1'", soci::into(e);
    return e;
  });
  EXPECT_EQ(email, "demo@empresa.example");
}

TEST_F(DemoTest, ASecondStartKeepsChangedData) {
  {
    Store s(options());
    SeededDemo seeded(s);
    seeded.demo.seed(kNow);
    s.write([](Db& db) {
      auto t = *findTenant(db, "t-kianda");
      t["tradeName"] = "Kianda Renovada";
      t["modules"]["treasury"] = true;
      saveTenant(db, t, kNow);
      db << "DELETE FROM tenants WHERE id = 't-tundavala'";
      db << "DELETE FROM memberships WHERE user_id = 'u-4'";
    });
  }
  Store s(options());
  SeededDemo seeded(s);
  seeded.demo.seed(kNow + 24h);
  seeded.demo.seed(kNow + 48h);
  EXPECT_EQ(tenant(s, "t-kianda")["tradeName"], "Kianda Renovada");
  EXPECT_EQ(tenant(s, "t-kianda")["modules"]["treasury"], true);
  EXPECT_TRUE(tenant(s, "t-tundavala").is_null());
  EXPECT_EQ(tenants(s).size(), 3u);
  EXPECT_EQ(memberships(s).count("u-4"), 0u);
}

TEST_F(DemoTest, TenantRecordsRoundTripThroughTheirColumns) {
  Store s(options());
  json company = {{"id", "t-x"},
                  {"legalName", "X, Lda."},
                  {"website", "https://x.example"},
                  {"brand", {{"primary", "#112233"}, {"accent", "#445566"}}},
                  {"cashVat", true},
                  {"withholdingRate", 10},
                  {"bank", {{"bankName", "B"}, {"iban", "AO06"}, {"swift", "S"}}},
                  {"suspended", {{"at", "2026-03-01T10:00:00.000Z"}, {"reason", "Faturas em atraso."}}},
                  {"series", json::array({{{"id", "agt-FT2601S1N"}}})}};
  s.write([&](Db& db) { saveTenant(db, company, kNow); });
  json back = tenant(s, "t-x");
  EXPECT_EQ(back["website"], "https://x.example");
  EXPECT_FALSE(back.contains("logoUrl"));
  EXPECT_EQ(back["brand"]["accent"], "#445566");
  EXPECT_EQ(back["cashVat"], true);
  EXPECT_EQ(back["withholdingRate"], 10.0);
  EXPECT_EQ(back["bank"]["bankName"], "B");
  EXPECT_EQ(back["suspended"]["reason"], "Faturas em atraso.");
  EXPECT_FALSE(back.contains("series"));  // the series have their own table
  // Fields the record lacks take the company defaults.
  EXPECT_EQ(back["currency"], "AOA");
  EXPECT_EQ(back["establishments"], json::array({"SEDE"}));

  back.erase("website");
  back.erase("suspended");
  s.write([&](Db& db) { saveTenant(db, back, kNow); });
  json again = tenant(s, "t-x");
  EXPECT_FALSE(again.contains("website"));
  EXPECT_FALSE(again.contains("suspended"));
}

TEST_F(DemoTest, CompanyDataIsSeededOnceOnItsFirstRead) {
  Store s(options());
  std::vector<std::string> seededFor;
  auto generator = [&](Db& db, const std::string& tenantId, core::TimePoint) {
    if (!findTenant(db, tenantId)) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
    seededFor.push_back(tenantId);
    db << "INSERT INTO demo_tables (name, value, updated_at) VALUES ('probe', '1', 'x')";
  };
  core::FixedClock clock(kNow);
  core::Services services;
  core::Deployment settings;
  ProfileStore profile(s, "desktop");
  core::Context ctx(clock, profile, services, settings);
  {
    SeededDemo seeded(s);
    auto& demo = seeded.demo;
    demo.seed(kNow);
    // Without a generator the data set is empty and nothing is recorded.
    ctx.setSession(core::Session{{.id = "u-1"}, "t-kianda"});
    EXPECT_EQ(demo.demoData(ctx), "t-kianda");
    demo.setCompanyDataSeed(generator);
    ctx.setSession(core::Session{{.id = "u-1"}, std::nullopt});
    try {
      demo.demoData(ctx);
      FAIL();
    } catch (const core::AppError& e) {
      EXPECT_EQ(e.message(), "Sem empresa selecionada");
    }
    ctx.setSession(core::Session{{.id = "u-1"}, "t-kianda"});
    EXPECT_EQ(demo.demoData(ctx), "t-kianda");
    EXPECT_EQ(demo.demoData(ctx), "t-kianda");
    ctx.setSession(core::Session{{.id = "u-1"}, "t-nenhuma"});
    try {
      demo.demoData(ctx);
      FAIL();
    } catch (const core::AppError& e) {
      EXPECT_EQ(e.code(), "not_found");
    }
  }
  {
    // After a restart the mark in the store keeps the seed from running again.
    DemoStore demo(s);
    demo.setCompanyDataSeed(generator);
    ctx.setSession(core::Session{{.id = "u-1"}, "t-kianda"});
    demo.demoData(ctx);
    ctx.setSession(core::Session{{.id = "u-1"}, "t-mulemba"});
    EXPECT_THROW(demo.demoData(ctx), soci::soci_error);  // the probe row exists: the seed fails whole
  }
  EXPECT_EQ(seededFor, (std::vector<std::string>{"t-kianda", "t-mulemba"}));
  const long long marks = s.read([](Db& db) {
    long long n = 0;
    db << "SELECT count(*) FROM demo_seed WHERE name LIKE 'data.%'", soci::into(n);
    return n;
  });
  EXPECT_EQ(marks, 1);
}

TEST_F(DemoTest, CompanySeedHooksRunInsideTheSeedingTransaction) {
  Store s(options());
  SeededDemo seeded(s);
  std::vector<std::string> seen;
  seeded.events().onCreated([&](Db&, const json& company, core::TimePoint) {
    seen.push_back(company["id"].get<std::string>());
    if (seen.size() == 3) throw core::AppError("falhou a série");
  });
  EXPECT_THROW(seeded.demo.seed(kNow), core::AppError);
  EXPECT_TRUE(tenants(s).empty());  // nothing half-seeded

  SeededDemo again(s);
  seen.clear();
  again.events().onCreated([&](Db&, const json& company, core::TimePoint) { seen.push_back(company["id"]); });
  again.demo.seed(kNow);
  EXPECT_EQ(seen.size(), 4u);
  again.demo.seed(kNow);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(DemoTest, DemoReadReseedsMissingUnparsableOrFalsyTables) {
  Store s(options());
  DemoStore demo(s);
  int seeds = 0;
  auto seed = [&] {
    ++seeds;
    return json::array({{{"id", "n-1"}}});
  };
  EXPECT_EQ(demo.demoRead("notifications", seed).size(), 1u);
  EXPECT_EQ(seeds, 1);
  demo.demoWrite("notifications", json::array({{{"id", "n-1"}}, {{"id", "n-2"}}}));
  EXPECT_EQ(demo.demoRead("notifications", seed).size(), 2u);
  EXPECT_EQ(seeds, 1);
  // An empty list is truthy and stays.
  demo.demoWrite("notifications", json::array());
  EXPECT_TRUE(demo.demoRead("notifications", seed).empty());

  for (const char* stored : {"{broken", "null", "0", "false", "\"\""}) {
    s.write([&](Db& db) {
      const std::string v = stored;
      db << "UPDATE demo_tables SET value = :v WHERE name = 'notifications'", soci::use(v);
    });
    const int before = seeds;
    EXPECT_EQ(demo.demoRead("notifications", seed).size(), 1u) << stored;
    EXPECT_EQ(seeds, before + 1) << stored;
  }
}
