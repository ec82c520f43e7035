#pragma once
// Session control: a signed-in session ends after a period without activity and, whatever the
// activity, after a maximum age. The marks live in the profile's storage (shared by every tab
// of a browser); the page's watcher (session.js) mirrors them in the browser to warn and to end
// every tab at once, and the server checks them on every request, so a session past its limits
// ends whatever the browser does.
#include <optional>
#include <string>

#include "client/accounts/auth_service.hpp"
#include "client/core/context.hpp"
#include "client/core/settings.hpp"

namespace nimbora::accounts {

inline constexpr const char* kStartMark = "nimbora.session.start";
inline constexpr const char* kActivityMark = "nimbora.session.activity";
inline constexpr const char* kEndedMark = "nimbora.session.ended";
// The backend's last policy answer (remote mode); the defaults apply without one.
inline constexpr const char* kPolicyKey = "nimbora.session.policy";

inline constexpr long long kWarningMs = 60'000;
inline constexpr long long kActivityThrottleMs = 5'000;
inline constexpr long long kReportEveryMs = 120'000;
inline constexpr long long kTickMs = 1'000;

// Header of requests a page makes on its own (timers), which are not user activity.
inline constexpr const char* kBackgroundHeader = "X-Nimbora-Background";

// The reasons a session ends, as "/login?motivo=" names them.
inline constexpr const char* kReasonIdle = "inatividade";
inline constexpr const char* kReasonExpired = "expirou";
inline constexpr const char* kReasonEverywhere = "todos";
bool knownReason(std::string_view reason);
// The notice of the sign-in page for a reason; empty for anything else.
std::string_view endedNotice(std::string_view reason);

struct SessionLimits {
  long long idleMs = 0;
  long long maxAgeMs = 0;
};

// The smaller of the policy's idle minutes and the stricter limit, and maxHours, in ms.
SessionLimits sessionLimits(const SessionPolicy& policy, std::optional<double> stricterIdleMinutes);
// The deployment's stricter idle limit (sessionIdleMinutes): a positive number, else nothing.
std::optional<double> stricterIdleMinutes(const core::Deployment& settings);
SessionPolicy currentPolicy(const core::Context& ctx);
void adoptPolicy(core::Context& ctx, const SessionPolicy& policy);
SessionLimits currentLimits(const core::Context& ctx);

// "45 minutos", "1 hora", "1.5 horas": minutes below 60, else hours with a decimal point.
std::string idleTimeText(double minutes);

// A mark in ms since the epoch; unreadable counts as none.
std::optional<long long> readMark(const core::Context& ctx, const char* key);
// Sign-in: the start mark now, no activity mark. Sign-out: neither.
void startMarks(core::Context& ctx);
void clearMarks(core::Context& ctx);
// The activity mark now, unless the last one is younger than the throttle (or `force`).
void recordActivity(core::Context& ctx, bool force = false);

// The limit a session has passed at `now`: "expirou" (maximum age, measured from the start mark
// or from now without one) before "inatividade" (more than the idle limit since the activity
// mark; no mark, no idle end).
std::optional<std::string> passedLimit(std::optional<long long> start, std::optional<long long> activity, long long now,
                                       const SessionLimits& limits);

}  // namespace nimbora::accounts
