/*
 * Tests the demo store: a first seed creates four companies, each with its own modules, layout and
 * verification, and the users' memberships, while later seeds keep data changed or deleted in
 * between. Company records are saved and read back through the tenants columns, including the JSON
 * ones, rows holding only table defaults and JSON that lacks or mangles parts. A per-company data
 * seed runs once per company, guarded by a mark in the store, and company-creation hooks run
 * inside the seeding transaction so a failing hook leaves nothing behind. demoRead seeds a table
 * again when its stored value is missing, unparsable or falsy. SeededDemo wires a DemoStore into a
 * Setup and installs companies and then accounts before any test calls seed.
 */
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

// A fixed instant, in milliseconds since the epoch, used for every seed and save here.
const core::TimePoint kNow{1'772'700'000'000ms};  // 2026-03-05

// A demo store with the seeds the App gives it: the companies', then the users'.
struct SeededDemo {
  core::FixedClock clock{kNow};
  core::Services services;
  core::Deployment deployment;
  DemoStore demo;
  // The email, empty by default, becomes the deployment's demo account email, which the first test
  // reads back as u-1's profile email.
  SeededDemo(Store& s, std::string email = {}) : demo(s) {
    deployment.demoAccountEmail = std::move(email);
    // Built only after every member exists, since it takes the store, the demo store's address,
    // the services, the deployment and the clock.
    store::Setup setup{s, &demo, services, deployment, clock};
    companies::install(setup);
    accounts::install(setup);
  }
  // The CompanyEvents object from this SeededDemo's own services, so hooks added on one instance
  // are not seen by another.
  companies::CompanyEvents& events() { return services.get<companies::CompanyEvents>(); }
};

struct DemoTest : ::testing::Test {
  test::TempDir dir;
  // The file sits in this test's temp dir, so two Store objects in one test open the same data,
  // which the restart tests rely on; log messages are dropped.
  StoreOptions options() { return StoreOptions{.file = dir.file("nimbora.db"), .log = [](const std::string&) {}}; }

  static std::vector<companies::Company> tenants(Store& s) {
    return s.read([](Db& db) { return listTenants(db); });
  }
  static std::optional<companies::Company> tenant(Store& s, const std::string& id) {
    return s.read([&](Db& db) { return findTenant(db, id); });
  }
  // user id -> "tenant:role,…" of its memberships
  static std::map<std::string, std::string> memberships(Store& s) {
    // ORDER BY makes each joined string deterministic: tenants in id order within each user.
    return s.read([](Db& db) {
      std::map<std::string, std::string> out;
      soci::rowset<soci::row> rows =
          db.prepare << "SELECT user_id, tenant_id, role FROM memberships ORDER BY user_id, tenant_id";
      for (const auto& r : rows) {
        // operator[] creates the user's entry on first sight; later memberships are appended after
        // a comma.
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
  // seed takes the time the seeded rows are stamped with.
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
  // Per tenant: the modules switched off (sorted), the print layout, whether the brand is the
  // default one and whether the company is verified.
  const Expected expected[] = {
      {"t-kianda", {"treasury"}, "classic", true, true},
      {"t-mulemba", {"inventory", "purchases"}, "modern", false, true},
      {"t-palanca", {"treasury"}, "compact", false, true},
      {"t-tundavala", {}, "classic", true, false},
  };
  std::set<std::string> nifs;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    const auto found = tenant(s, e.id);
    ASSERT_TRUE(found);
    const companies::Company& t = *found;
    std::vector<std::string> off;
    // Collects the disabled keys and sorts them, so the comparison does not depend on the order of
    // kModuleKeys.
    for (auto key : companies::kModuleKeys) {
      if (!t.modules.enabled(key)) off.emplace_back(key);
    }
    std::sort(off.begin(), off.end());
    EXPECT_EQ(off, e.modulesOff);
    EXPECT_EQ(companies::layoutCode(t.print.layout), e.layout);
    ASSERT_EQ(t.templates.size(), 1u);
    EXPECT_EQ(companies::layoutCode(t.templates[0].print.layout), e.layout);
    EXPECT_EQ(t.templates[0].id, "sys-default");
    EXPECT_EQ(t.templates[0].name, "Padrão Nimbora+");
    EXPECT_EQ(t.activeTemplateId, "sys-default");
    // Compares against a default-constructed Brand to tell a default brand from a custom one.
    EXPECT_EQ(t.brand == companies::Brand{}, e.defaultBrand);
    EXPECT_EQ(t.verified, e.verified);
    // Verification goes together with e-invoicing being on and holding a key, so an unverified
    // company has neither.
    EXPECT_EQ(t.agt.einvoicing, e.verified);
    EXPECT_EQ(t.agt.einvoicingKey.has_value(), e.verified);
    EXPECT_EQ(t.tax.regime, "general");
    EXPECT_EQ(t.tax.taxCode, "IVA14");
    EXPECT_EQ(t.currency, "AOA");
    EXPECT_EQ(t.documentLanguage, "pt");
    EXPECT_EQ(t.tax.withholdingRate, 6.5);
    EXPECT_EQ(t.establishments, std::vector<std::string>{"SEDE"});
    EXPECT_EQ(t.agt.agtCertificate, "");
    EXPECT_EQ(t.tax.taxRates.size(), 4u);
    EXPECT_EQ(t.tax.taxRates[0].id, "iva14");
    EXPECT_EQ(t.identity.nif.size(), 10u);
    EXPECT_FALSE(t.bank.iban.empty());
    EXPECT_FALSE(t.suspended);
    nifs.insert(t.identity.nif);
  }
  // Four distinct NIFs, one per company.
  EXPECT_EQ(nifs.size(), 4u);

  const auto members = memberships(s);
  // u-1 is admin of all four companies; the other three users each have one role in t-kianda only.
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
      t.identity.tradeName = "Kianda Renovada";
      t.modules.treasury = true;
      saveTenant(db, t, kNow);
      // Also deletes a whole tenant and a user's only membership, which later seeds must not
      // recreate.
      db << "DELETE FROM tenants WHERE id = 't-tundavala'";
      db << "DELETE FROM memberships WHERE user_id = 'u-4'";
    });
  }
  Store s(options());
  SeededDemo seeded(s);
  // Seeds twice at later times; neither brings back the deleted rows or overwrites the changed
  // ones.
  seeded.demo.seed(kNow + 24h);
  seeded.demo.seed(kNow + 48h);
  EXPECT_EQ(tenant(s, "t-kianda")->identity.tradeName, "Kianda Renovada");
  EXPECT_TRUE(tenant(s, "t-kianda")->modules.treasury);
  EXPECT_FALSE(tenant(s, "t-tundavala"));
  EXPECT_EQ(tenants(s).size(), 3u);
  EXPECT_EQ(memberships(s).count("u-4"), 0u);
}

TEST_F(DemoTest, TenantRecordsRoundTripThroughTheirColumns) {
  using companies::Company;
  Store s(options());
  // Every field away from its default.
  Company company = companies::newCompany({.id = "t-x", .legalName = "X, Lda.", .nif = "5000000099",
                                           .email = "x@x.example", .address = "Rua 1", .phone = "+244 1"},
                                          kNow);
  company.identity.city = "Luanda";
  company.identity.province = "Bengo";
  company.identity.website = "https://x.example";
  company.logoUrl = "https://x.example/logo.png";
  company.brand = {"#112233", "#445566"};
  company.tax = {.taxCode = "M00",
                 .cashVat = true,
                 .regime = "simplified",
                 .withholdingRate = 10,
                 .withholdingType = "IRT",
                 .taxRates = {{"iva14", "IVA 14%", 14, "NOR"}, {"iva0", "Isento", 0, std::nullopt}}};
  company.currency = "USD";
  company.documentLanguage = "en";
  company.modules.treasury = false;
  company.bank = {.bankName = "B", .accountNumber = "123", .iban = "AO06", .swift = "S"};
  company.print.layout = companies::PaperLayout::blank;
  company.print.blocks = companies::defaultPrintBlocks();
  company.print.accent = "#112233";
  company.print.sendMessage = "Segue o documento.";
  // A second template is added beside whatever newCompany provides, and is made the active one.
  company.templates.push_back({"tpl-1", "Meu", false, company.print, "2026-03-01T10:00:00.000Z"});
  company.activeTemplateId = "tpl-1";
  company.establishments = {"SEDE", "Loja Viana"};
  company.agt = {.einvoicing = true, .einvoicingKey = "••••7K2Q", .agtCertificate = "cert"};
  company.verified = true;
  company.suspended = companies::Suspension{"2026-03-01T10:00:00.000Z", "Faturas em atraso."};
  s.write([&](Db& db) { saveTenant(db, company, kNow); });
  // Reading the row back gives a Company equal to the one saved.
  EXPECT_EQ(tenant(s, "t-x"), company);

  // The columns hold what the backend's table holds, the JSON ones in the client's shape.
  const auto column = [&](const std::string& name, const std::string& id = "t-x") {
    return s.read([&](Db& db) {
      soci::indicator ind = soci::i_ok;
      std::string v;
      db << "SELECT " + name + " FROM tenants WHERE id = :id", soci::use(id), soci::into(v, ind);
      return ind == soci::i_null ? std::string("NULL") : v;
    });
  };
  // The accent column holds the brand's second colour.
  EXPECT_EQ(column("brand_accent"), "#445566");
  EXPECT_EQ(column("regime"), "simplified");
  EXPECT_EQ(column("suspended_reason"), "Faturas em atraso.");
  EXPECT_EQ(json::parse(column("bank")), json({{"bankName", "B"}, {"accountNumber", "123"}, {"iban", "AO06"}, {"swift", "S"}}));
  // The modules JSON spells out all six keys, including the ones left on.
  EXPECT_EQ(json::parse(column("modules")), json({{"invoicing", true}, {"inventory", true}, {"purchases", true},
                                                  {"treasury", false}, {"saft", true}, {"accounting", true}}));
  // A tax rate without an AGT code omits the key rather than writing null.
  EXPECT_EQ(json::parse(column("tax_rates")),
            json::array({{{"id", "iva14"}, {"label", "IVA 14%"}, {"rate", 14}, {"agtCode", "NOR"}},
                         {{"id", "iva0"}, {"label", "Isento"}, {"rate", 0}}}));
  EXPECT_EQ(json::parse(column("establishments")), json::array({"SEDE", "Loja Viana"}));
  EXPECT_EQ(json::parse(column("print"))["blocks"].size(), 7u);
  // The added template sits at index 1 and its JSON holds exactly these four keys: the boolean
  // member is not among them.
  EXPECT_EQ(json::parse(column("templates"))[1], json({{"id", "tpl-1"},
                                                       {"name", "Meu"},
                                                       {"print", json::parse(column("print"))},
                                                       {"updatedAt", "2026-03-01T10:00:00.000Z"}}));

  // Optional fields cleared clear their columns.
  company.identity.website.reset();
  company.logoUrl.reset();
  company.tax.withholdingType.reset();
  company.bank.accountNumber.reset();
  company.agt.einvoicingKey.reset();
  company.suspended.reset();
  s.write([&](Db& db) { saveTenant(db, company, kNow); });
  EXPECT_EQ(tenant(s, "t-x"), company);
  // Clearing the suspension empties both its time and its reason.
  for (const char* c : {"website", "logo_url", "withholding_type", "einvoicing_key", "suspended_at", "suspended_reason"})
    EXPECT_EQ(column(c), "NULL") << c;
  // An unset bank field is dropped from the JSON rather than stored as null.
  EXPECT_FALSE(json::parse(column("bank")).contains("accountNumber"));

  // Rows an older version wrote: the table's defaults, and JSON that lacks or mangles parts,
  // read with the defaults of what they lack.
  s.write([](Db& db) {
    // A row with only the required columns must read as a default Company with just an id and a
    // legal name.
    db << "INSERT INTO tenants (id, legal_name, created_at, updated_at) VALUES ('t-old', 'Velha, Lda.', 'x', 'x')";
    // t-hand's JSON: modules and bank each set a single key, print sets a layout and an empty
    // footer, tax_rates mixes a full rate, one with only an id and a string, and templates and
    // establishments are not JSON at all.
    db << "INSERT INTO tenants (id, modules, bank, print, tax_rates, templates, establishments, created_at, updated_at)"
          " VALUES ('t-hand', '{\"saft\": false}', '{\"iban\": \"AO06\"}', '{\"layout\": \"modern\", \"footer\": \"\"}',"
          " '[{\"id\": \"iva5\", \"label\": \"IVA 5%\", \"rate\": 5}, {\"id\": \"sem-taxa\"}, \"x\"]', 'not json',"
          " 'not json', 'x', 'x')";
  });
  Company old;
  old.id = "t-old";
  old.identity.legalName = "Velha, Lda.";
  EXPECT_EQ(tenant(s, "t-old"), old);
  Company hand;
  hand.id = "t-hand";
  hand.modules.saft = false;
  hand.bank.iban = "AO06";
  hand.print.layout = companies::PaperLayout::modern;
  hand.print.footer = "";  // stored empty: prints nothing
  // Only the complete rate survives; the id-only entry and the string are dropped, and the
  // unreadable templates and establishments read as defaults.
  hand.tax.taxRates = {{"iva5", "IVA 5%", 5, std::nullopt}};
  EXPECT_EQ(tenant(s, "t-hand"), hand);
}

TEST_F(DemoTest, CompanyDataIsSeededOnceOnItsFirstRead) {
  Store s(options());
  std::vector<std::string> seededFor;
  // The generator refuses an unknown tenant before recording anything; otherwise it records the
  // tenant and inserts a fixed probe row, so running it a second time fails.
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
    // A session with no company selected is refused before any seed is tried.
    ctx.setSession(core::Session{{.id = "u-1"}, std::nullopt});
    try {
      demo.demoData(ctx);
      FAIL();
    } catch (const core::AppError& e) {
      EXPECT_EQ(e.message(), "Sem empresa selecionada");
    }
    ctx.setSession(core::Session{{.id = "u-1"}, "t-kianda"});
    // The second call does not run the generator again: seededFor ends with a single t-kianda.
    EXPECT_EQ(demo.demoData(ctx), "t-kianda");
    EXPECT_EQ(demo.demoData(ctx), "t-kianda");
    // The generator's not_found refusal reaches the caller, and t-nenhuma is never recorded.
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
    // t-mulemba has no mark, so its generator runs, records its id, then fails on the existing
    // probe row.
    ctx.setSession(core::Session{{.id = "u-1"}, "t-mulemba"});
    EXPECT_THROW(demo.demoData(ctx), soci::soci_error);  // the probe row exists: the seed fails whole
  }
  // seededFor is a plain vector outside the transaction, so it keeps t-mulemba even though that
  // seed rolled back.
  EXPECT_EQ(seededFor, (std::vector<std::string>{"t-kianda", "t-mulemba"}));
  const long long marks = s.read([](Db& db) {
    long long n = 0;
    db << "SELECT count(*) FROM demo_seed WHERE name LIKE 'data.%'", soci::into(n);
    return n;
  });
  // Only t-kianda's mark was written; the failed seeds left none.
  EXPECT_EQ(marks, 1);
}

TEST_F(DemoTest, CompanySeedHooksRunInsideTheSeedingTransaction) {
  Store s(options());
  SeededDemo seeded(s);
  std::vector<std::string> seen;
  // The hook throws on the third company it sees.
  seeded.events().onCreated([&](Db&, const companies::Company& company, core::TimePoint) {
    seen.push_back(company.id);
    if (seen.size() == 3) throw core::AppError("falhou a série");
  });
  EXPECT_THROW(seeded.demo.seed(kNow), core::AppError);
  // All companies are created in one transaction, so the failure on the third leaves no tenant at
  // all.
  EXPECT_TRUE(tenants(s).empty());  // nothing half-seeded

  // A new SeededDemo has its own services, so the first instance's throwing hook is not called
  // again.
  SeededDemo again(s);
  seen.clear();
  again.events().onCreated([&](Db&, const companies::Company& company, core::TimePoint) { seen.push_back(company.id); });
  again.demo.seed(kNow);
  // The retry creates all four companies and calls the hook once for each.
  EXPECT_EQ(seen.size(), 4u);
  again.demo.seed(kNow);
  // A second seed finds the companies in place and calls the hook no more.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(DemoTest, DemoReadReseedsMissingUnparsableOrFalsyTables) {
  Store s(options());
  // A DemoStore used without a Setup or seed call, just for its tables.
  DemoStore demo(s);
  int seeds = 0;
  auto seed = [&] {
    ++seeds;
    return json::array({{{"id", "n-1"}}});
  };
  // The table is missing, so the seed runs and its one-row array is returned.
  EXPECT_EQ(demo.demoRead("notifications", seed).size(), 1u);
  EXPECT_EQ(seeds, 1);
  demo.demoWrite("notifications", json::array({{{"id", "n-1"}}, {{"id", "n-2"}}}));
  // A stored value wins over the seed, which is not called again.
  EXPECT_EQ(demo.demoRead("notifications", seed).size(), 2u);
  EXPECT_EQ(seeds, 1);
  // An empty list is truthy and stays.
  demo.demoWrite("notifications", json::array());
  EXPECT_TRUE(demo.demoRead("notifications", seed).empty());

  // Each value stored by hand is unparsable or falsy JSON: a broken object, null, 0, false and an
  // empty string.
  for (const char* stored : {"{broken", "null", "0", "false", "\"\""}) {
    s.write([&](Db& db) {
      const std::string v = stored;
      // Overwrites the row that the earlier reads and writes created.
      db << "UPDATE demo_tables SET value = :v WHERE name = 'notifications'", soci::use(v);
    });
    const int before = seeds;
    EXPECT_EQ(demo.demoRead("notifications", seed).size(), 1u) << stored;
    // Each such value runs the seed exactly once more.
    EXPECT_EQ(seeds, before + 1) << stored;
  }
}
