#include <gtest/gtest.h>

#include <sys/stat.h>

#include "client/app/app.hpp"
#include "client/companies/company_store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace std::chrono_literals;

TEST(AppStore, OpensTheStoreInTheDataFolderAndSeedsTheDemoOnce) {
  test::TempDir dir;
  auto clock = std::make_shared<core::FixedClock>(core::TimePoint(1'772'700'000'000ms));
  core::Deployment quick;
  quick.demoDelayMs = 0;
  quick.demoAccountEmail = "teste@demo.example";
  {
    app::App app({.dataDir = dir.path(), .clock = clock, .deployment = quick});
    EXPECT_EQ(app.deployment().demoDelayMs, 0);
    ASSERT_NE(app.demo(), nullptr);
    EXPECT_FALSE(app.services().remote());
    EXPECT_EQ(app.store().file(), dir.file(app::kStoreFileName));
    app.store().write([](store::Db& db) { db << "DELETE FROM tenants WHERE id = 't-palanca'"; });

    web::Request req;
    req.path = "/login";
    req.desktop = true;
    auto resp = app.handle(req);
    EXPECT_EQ(resp.status, 200);
  }
  app::App again({.dataDir = dir.path(), .clock = clock, .deployment = quick});
  auto ids = again.store().read([](store::Db& db) {
    std::vector<std::string> out;
    for (const auto& t : companies::listTenants(db)) out.push_back(t.id);
    return out;
  });
  EXPECT_EQ(ids, (std::vector<std::string>{"t-kianda", "t-mulemba", "t-tundavala"}));
  const std::string email = again.store().read([](store::Db& db) {
    std::string e;
    db << "SELECT email FROM profiles WHERE id = 'u-1'", soci::into(e);
    return e;
  });
  EXPECT_EQ(email, "teste@demo.example");
}
TEST(AppStore, TheDataFolderAndTheStoreFilesAreTheOwnersAloneWhateverTheUmask) {
  test::TempDir dir;
  const auto data = dir.path() / "dados";
  const mode_t before = ::umask(0);  // the most permissive umask there is
  {
    app::App app({.dataDir = data, .deployment = core::Deployment{.demoDelayMs = 0}});
    app.store().write([](store::Db& db) { db << "UPDATE tenants SET phone = phone"; });
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {app::kStoreFileName, "nimbora.db-wal", "nimbora.db-shm", "segredo-local"}) {
      ASSERT_EQ(::stat((data / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
  }
  // Files an older version left readable are narrowed at the next start.
  ::chmod((data / app::kStoreFileName).c_str(), 0644);
  ::chmod(data.c_str(), 0755);
  app::App again({.dataDir = data, .deployment = core::Deployment{.demoDelayMs = 0}});
  struct stat st {};
  ASSERT_EQ(::stat((data / app::kStoreFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::umask(before);
}
