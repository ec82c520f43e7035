// The company's notifications on a real store: the demo samples arrive once per company, and
// "Marcar como lidas" reads every entry of that company only.
#include <gtest/gtest.h>

#include "client/notifications/notifications.hpp"
#include "tests/support/world.hpp"

namespace nimbora::test {
namespace {

using notifications::LocalNotificationService;

TEST(Notifications, SamplesOncePerCompanyThenMarkAllReadKeepsOtherCompaniesUnread) {
  World world;
  world.store().migrate(notifications::notificationsSchema());
  LocalNotificationService service{world.store(), true};
  auto& kianda = world.as("admin", "t-kianda");
  auto& mulemba = world.as("admin", "t-mulemba");

  const auto first = service.list(kianda);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].title, "Fatura vencida");  // newest first
  EXPECT_FALSE(first[0].read);
  EXPECT_FALSE(first[1].read);
  EXPECT_TRUE(first[2].read);
  EXPECT_EQ(first[2].to.value_or(""), "/saft");
  EXPECT_TRUE(notifications::anyUnread(first));

  const auto read = service.markAllRead(kianda);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_FALSE(notifications::anyUnread(read));
  // Reading again gives no new samples, and the other company's are still unread.
  EXPECT_EQ(service.list(kianda).size(), 3u);
  EXPECT_TRUE(notifications::anyUnread(service.list(mulemba)));
}

TEST(Notifications, WithoutTheDemoStoreTheListStartsEmpty) {
  World world;
  world.store().migrate(notifications::notificationsSchema());
  LocalNotificationService service{world.store(), false};
  EXPECT_TRUE(service.list(world.admin()).empty());
  EXPECT_TRUE(service.markAllRead(world.admin()).empty());
}

}  // namespace
}  // namespace nimbora::test
