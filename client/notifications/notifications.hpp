#pragma once
// The company's notifications: a short list with an unread marker, shown by the top bar's bell.
#include <optional>
#include <string>
#include <vector>

#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::notifications {

struct Notification {
  std::string id;
  std::string title;
  std::string detail;
  std::string at;  // ISO timestamp
  bool read = false;
  std::optional<std::string> to;  // route opened by a click
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // Newest first.
  virtual std::vector<Notification> list(core::Context& ctx) = 0;
  // Every entry read; the new list.
  virtual std::vector<Notification> markAllRead(core::Context& ctx) = 0;
};

bool anyUnread(const std::vector<Notification>& list);

const store::MigrationSet& notificationsSchema();

// Over the local store. A demo company gets three samples the first time its list is read: an
// overdue invoice and a document AGT did not accept (both unread), and the end of a VAT period.
class LocalNotificationService final : public NotificationService {
 public:
  LocalNotificationService(store::Store& store, bool seedSamples) : store_(store), seedSamples_(seedSamples) {}
  std::vector<Notification> list(core::Context& ctx) override;
  std::vector<Notification> markAllRead(core::Context& ctx) override;

 private:
  store::Store& store_;
  bool seedSamples_;
};

}  // namespace nimbora::notifications
