/*
 * Tests Context, which combines a clock, profile storage, services and deployment settings. It
 * covers reading the company and user from the session, restoring a saved session from storage,
 * the demo delay, and the Services registry. MemoryStorage keeps values in a map, so tests can
 * seed the session key directly. Each Context is built from the fixture's members, and a session
 * with a tenantId must be set or loaded before requireCompany succeeds.
 */
#include <gtest/gtest.h>

#include <map>

#include "client/core/app_error.hpp"
#include "client/core/context.hpp"

using namespace nimbora;
using namespace nimbora::core;
using namespace std::chrono_literals;

namespace {

// Profile storage in memory: the context only needs get/set here.
class MemoryStorage final : public ProfileStorage {
 public:
  // A missing key yields nullopt rather than an empty string.
  std::optional<std::string> get(std::string_view key) const override {
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
  void remove(std::string_view key) override { values.erase(std::string(key)); }
  // Returns an empty list for any argument.
  std::vector<std::string> keys(std::string_view) const override { return {}; }
  std::map<std::string, std::string> values;
};

struct ContextTest : ::testing::Test {
  // A fixed clock keeps time-dependent behaviour repeatable between runs.
  FixedClock clock{TimePoint(1'772'700'000'000ms)};
  MemoryStorage storage;
  Services services;
  core::Deployment settings;
};

}  // namespace

// Without a session, requireCompany throws with the message below and companyOrNull is empty, yet
// userId still reads u-1. A session with a user but no tenantId still has no company.
TEST_F(ContextTest, ReadersOfCompanyAndUser) {
  Context ctx(clock, storage, services, settings);
  try {
    ctx.requireCompany();
    FAIL() << "no company";
  } catch (const AppError& e) {
    EXPECT_EQ(e.message(), "Sem empresa selecionada");
  }
  EXPECT_FALSE(ctx.companyOrNull());
  EXPECT_EQ(ctx.userId(), "u-1");

  Session s;
  s.user.id = "u-3";
  ctx.setSession(s);
  EXPECT_EQ(ctx.userId(), "u-3");
  EXPECT_THROW(ctx.requireCompany(), AppError);
  s.tenantId = "t-kianda";
  ctx.setSession(s);
  EXPECT_EQ(ctx.requireCompany(), "t-kianda");
  EXPECT_EQ(ctx.companyOrNull(), "t-kianda");
}

// The saved JSON restores the role, the tenant list, the email-verified flag and the selected
// tenant. Serialising and parsing again keeps the e-mail.
TEST_F(ContextTest, LoadsTheSavedSessionAndIgnoresUnreadableValues) {
  storage.values[kSessionKey] =
      R"({"user":{"id":"u-2","name":"Mateus","email":"m@x.example","role":"billing","tenantIds":["t-a","t-b"],)"
      R"("active":true,"emailVerified":false},"tenantId":"t-b"})";
  Context ctx(clock, storage, services, settings);
  ctx.loadSession();
  ASSERT_TRUE(ctx.session());
  EXPECT_EQ(ctx.session()->user.role, "billing");
  EXPECT_EQ(ctx.session()->user.tenantIds, (std::vector<std::string>{"t-a", "t-b"}));
  EXPECT_EQ(ctx.session()->user.emailVerified, false);
  EXPECT_EQ(ctx.requireCompany(), "t-b");
  // Written back, the record reads the same.
  EXPECT_EQ(sessionFromJson(toJson(*ctx.session()))->user.email, "m@x.example");

  // Each unreadable value clears the session rather than keeping the valid one loaded before it.
  // These are broken JSON, null, a user without an id, an empty id and an array. In every case
  // userId falls back to u-1.
  for (const char* bad : {"{not json", "null", R"({"user":{"name":"x"}})", R"({"user":{"id":""}})", "[]"}) {
    storage.values[kSessionKey] = bad;
    ctx.loadSession();
    EXPECT_FALSE(ctx.session()) << bad;
    EXPECT_EQ(ctx.userId(), "u-1");
  }
}

// Only the first demoDelay on a Context sleeps, and later calls add nothing even when they pass
// their own base. The first wait falls between 220 and 340 ms.
TEST_F(ContextTest, DemoDelayWaitsAtMostOncePerRequest) {
  std::vector<std::chrono::milliseconds> waits;
  Context ctx(clock, storage, services, settings);
  ctx.setSleeper([&](std::chrono::milliseconds ms) { waits.push_back(ms); });
  ctx.demoDelay();
  ctx.demoDelay(120ms);
  ctx.demoDelay();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_GE(waits[0], 220ms);
  EXPECT_LE(waits[0], 340ms);

  // A service's own base replaces the setting's for the first wait.
  Context other(clock, storage, services, settings);
  // With a base of 500 ms the bounds become 500 to 620 ms, so in both cases the wait exceeds its
  // lower bound by at most 120 ms.
  other.setSleeper([&](std::chrono::milliseconds ms) { waits.push_back(ms); });
  other.demoDelay(500ms);
  EXPECT_GE(waits.back(), 500ms);
  EXPECT_LE(waits.back(), 620ms);

  // With demoDelayMs at zero no wait happens even when a base is passed, so the count stays at
  // two.
  settings.demoDelayMs = 0;
  Context off(clock, storage, services, settings);
  off.setSleeper([&](std::chrono::milliseconds ms) { waits.push_back(ms); });
  off.demoDelay(250ms);
  EXPECT_EQ(waits.size(), 2u);
}

// A Services built with false starts empty: find gives nullptr and get throws logic_error until
// add registers an implementation under the interface type. remote() then reports false.
TEST(Services, ChosenOnceAndFoundByInterface) {
  struct TenantService {
    virtual ~TenantService() = default;
    virtual std::string kind() const = 0;
  };
  struct LocalTenants : TenantService {
    std::string kind() const override { return "local"; }
  };
  Services services(false);
  EXPECT_EQ(services.find<TenantService>(), nullptr);
  EXPECT_THROW(services.get<TenantService>(), std::logic_error);
  services.add<TenantService>(std::make_shared<LocalTenants>());
  EXPECT_EQ(services.get<TenantService>().kind(), "local");
  EXPECT_FALSE(services.remote());
}
