#include "client/notifications/install.hpp"

#include "client/notifications/notifications.hpp"

namespace nimbora::notifications {

void install(store::Setup& setup) {
  setup.store.migrate(notificationsSchema());
  // The samples are the demo store's; a hosted backend keeps its own list.
  setup.services.add<NotificationService>(std::make_shared<LocalNotificationService>(setup.store, setup.demo != nullptr));
}

}  // namespace nimbora::notifications
