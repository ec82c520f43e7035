#pragma once
// The context of one request, passed to every service call: the clock, the profile's storage,
// the session (user and chosen company), the chosen services and the deployment settings.
// One per request and one thread at a time; the objects it refers to outlive it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "client/core/clock.hpp"
#include "client/core/profile_storage.hpp"
#include "client/core/services.hpp"
#include "client/core/session.hpp"
#include "client/core/settings.hpp"

namespace nimbora::core {

// The demo store's first user, whom the user-id reader falls back to.
inline constexpr const char* kFallbackUserId = "u-1";

class Context {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  Context(const Clock& clock, ProfileStorage& profile, const Services& services,
          const core::Deployment& settings);

  const Clock& clock() const { return clock_; }
  TimePoint now() const { return clock_.now(); }
  ProfileStorage& profile() const { return profile_; }
  const Services& services() const { return services_; }
  const core::Deployment& settings() const { return settings_; }

  const std::optional<Session>& session() const { return session_; }
  // Sets the session and with it the company and user context.
  void setSession(std::optional<Session> session);
  // Loads "vendra.session" from profile storage; an unreadable value counts as no session.
  void loadSession();

  // The chosen company, or AppError "Sem empresa selecionada".
  std::string requireCompany() const;
  std::optional<std::string> companyOrNull() const;
  // The signed-in user's id, else "u-1".
  std::string userId() const;

  // The client's network address as the transport saw it (empty inside the desktop host).
  const std::string& clientAddress() const { return clientAddress_; }
  void setClientAddress(std::string address) { clientAddress_ = std::move(address); }

  // The demo store's simulated latency: `base` (the setting's value when not given) plus a
  // random 0 to 120 ms. A request waits at most once, however many service calls it makes; a
  // setting of 0 switches the wait off.
  void demoDelay(std::optional<std::chrono::milliseconds> base = std::nullopt);
  bool delayed() const { return delayed_; }
  // Tests replace the sleep to observe it.
  void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

 private:
  const Clock& clock_;
  ProfileStorage& profile_;
  const Services& services_;
  const core::Deployment& settings_;
  std::optional<Session> session_;
  std::string clientAddress_;
  bool delayed_ = false;
  Sleeper sleeper_;
};

}  // namespace nimbora::core
