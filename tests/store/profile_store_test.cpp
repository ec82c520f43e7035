#include <gtest/gtest.h>

#include "client/core/context.hpp"
#include "client/store/browser_profiles.hpp"
#include "client/store/profile_store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::store;

TEST(ProfileStore, KeepsOneKeySpacePerProfileAcrossRestarts) {
  test::TempDir dir;
  const StoreOptions options{.file = dir.file("nimbora.db"), .log = [](const std::string&) {}};
  {
    Store s(options);
    ProfileStore browser(s, "0123456789abcdef0123456789abcdef");
    ProfileStore desktop(s, "desktop");
    browser.set("vendra.theme-mode", "dark");
    browser.set("vendra.theme-mode", "light");
    browser.set("vendra.cols.docs", R"({"cliente":false})");
    browser.set("vendraXcols", "not under the prefix");
    desktop.set("vendra.theme-mode", "dark");
    EXPECT_EQ(browser.get("vendra.theme-mode"), "light");
    EXPECT_EQ(desktop.get("vendra.theme-mode"), "dark");
    EXPECT_FALSE(desktop.get("vendra.cols.docs"));
    // "_" and "%" in a prefix are literal characters, not patterns.
    EXPECT_EQ(browser.keys("vendra.cols."), (std::vector<std::string>{"vendra.cols.docs"}));
    EXPECT_EQ(browser.keys("vendra_"), std::vector<std::string>{});
    EXPECT_EQ(browser.keys().size(), 3u);
    browser.remove("vendraXcols");
    browser.remove("never-set");
    EXPECT_EQ(browser.keys().size(), 2u);
  }
  Store s(options);
  ProfileStore browser(s, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(browser.get("vendra.theme-mode"), "light");
  EXPECT_EQ(browser.getJson("vendra.cols.docs")->at("cliente"), false);
  browser.set("vendra.session", "{corrompido");
  EXPECT_FALSE(browser.getJson("vendra.session"));

  // The request context reads the session through it; an unparsable one is no session.
  core::SystemClock clock;
  core::Services services;
  core::Deployment settings;
  core::Context ctx(clock, browser, services, settings);
  ctx.loadSession();
  EXPECT_FALSE(ctx.session());
  browser.setJson("vendra.session", core::toJson(core::Session{{.id = "u-2", .role = "billing"}, "t-kianda"}));
  ctx.loadSession();
  ASSERT_TRUE(ctx.session());
  EXPECT_EQ(ctx.requireCompany(), "t-kianda");
  EXPECT_EQ(ctx.userId(), "u-2");
}

TEST(ProfileStore, ARequestsObjectReadsOnceAndKeepsItsOwnWrites) {
  test::TempDir dir;
  Store s({.file = dir.file("nimbora.db"), .log = [](const std::string&) {}});
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string logo(20000, 'x');  // longer than what the first read takes along
  {
    ProfileStore before(s, id);
    before.set("vendra.theme-mode", "dark");
    before.set("rascunho", logo);
    before.set("nimbora.session.start", "1");
  }
  ProfileStore request(s, id);
  request.readOnce();
  EXPECT_EQ(request.get("vendra.theme-mode"), "dark");
  EXPECT_EQ(request.get("rascunho"), logo);
  EXPECT_FALSE(request.get("nunca-gravado"));

  // Its own writes and removals are what it reads next, and what the store holds.
  request.set("vendra.theme-mode", "light");
  request.set("vendra.sidebar-collapsed", "1");
  request.set("rascunho", logo + "y");
  request.remove("nimbora.session.start");
  EXPECT_EQ(request.get("vendra.theme-mode"), "light");
  EXPECT_EQ(request.get("vendra.sidebar-collapsed"), "1");
  EXPECT_EQ(request.get("rascunho"), logo + "y");
  EXPECT_FALSE(request.get("nimbora.session.start"));
  ProfileStore after(s, id);
  EXPECT_EQ(after.get("vendra.theme-mode"), "light");
  EXPECT_EQ(after.get("rascunho"), logo + "y");
  EXPECT_FALSE(after.get("nimbora.session.start"));

  // Moved to another id, it reads that profile afresh.
  ProfileStore(s, "fedcba9876543210fedcba9876543210").set("vendra.theme-mode", "dark");
  request.rebind("fedcba9876543210fedcba9876543210");
  EXPECT_EQ(request.get("vendra.theme-mode"), "dark");
  EXPECT_FALSE(request.get("vendra.sidebar-collapsed"));
}

TEST(BrowserProfiles, OnlyIssuedLiveIdsAreValidAndOldRowsAreSwept) {
  test::TempDir dir;
  Store s({.file = dir.file("nimbora.db"), .log = [](const std::string&) {}});
  BrowserProfiles profiles(s);
  const auto t0 = test::kNow;
  const std::string id = profiles.issue(t0);
  EXPECT_TRUE(profiles.valid(id, t0));
  EXPECT_FALSE(profiles.valid("0123456789abcdef0123456789abcdef", t0));  // never issued

  // Renewing moves the storage and ends the old id, also for another server on the same file.
  ProfileStore(s, id).set("vendra.theme-mode", "dark");
  const std::string renewed = profiles.renew(id, t0);
  EXPECT_FALSE(profiles.valid(id, t0));
  EXPECT_FALSE(BrowserProfiles(s).valid(id, t0));
  EXPECT_EQ(ProfileStore(s, renewed).get("vendra.theme-mode"), "dark");

  // Unused for longer than the idle limit, an id is dead; a visit within it keeps it alive.
  const std::string idle = profiles.issue(t0);
  const auto later = t0 + BrowserProfiles::kIdleLimit - std::chrono::hours(1);
  EXPECT_TRUE(profiles.valid(renewed, later));
  EXPECT_FALSE(BrowserProfiles(s).valid(idle, later + std::chrono::hours(2)));
  EXPECT_TRUE(BrowserProfiles(s).valid(renewed, later + std::chrono::hours(2)));

  // Now and then issuing sweeps the ended and idle rows.
  for (int i = 0; i < 1000; ++i) profiles.issue(later + std::chrono::hours(2));
  const auto rows = s.read([](Db& db) {
    long long n = 0;
    db << "SELECT count(*) FROM browser_profiles WHERE ended_ms IS NOT NULL", soci::into(n);
    return n;
  });
  EXPECT_EQ(rows, 0);
}
