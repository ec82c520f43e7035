#include <gtest/gtest.h>

#include "client/core/context.hpp"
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
