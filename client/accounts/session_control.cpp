/*
 * Turns the session policy into millisecond limits and keeps the start and activity marks in the
 * profile's storage. currentLimits reads the stored policy, or SessionPolicy's defaults, and lets
 * the deployment's sessionIdleMinutes only shorten the idle limit. passedLimit then compares marks
 * read by readMark with those limits. startMarks and clearMarks bracket a session, and
 * recordActivity rewrites the activity mark at most once per throttle interval.
 */
#include "client/accounts/session_control.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"

namespace nimbora::accounts {

bool knownReason(std::string_view reason) {
  return reason == kReasonIdle || reason == kReasonExpired || reason == kReasonEverywhere;
}

std::string_view endedNotice(std::string_view reason) {
  if (reason == kReasonIdle) return "A sessão terminou por inatividade. Entre de novo para continuar.";
  if (reason == kReasonExpired) return "A sessão chegou ao tempo máximo. Por segurança, entre de novo.";
  if (reason == kReasonEverywhere) return "Terminou a sessão em todos os dispositivos.";
  return {};
}

SessionLimits sessionLimits(const SessionPolicy& policy, std::optional<double> stricter) {
  double idle = policy.idleMinutes;
  // The stricter value can only lower the idle limit: policy 30 with deployment 15 gives 15, and
  // deployment 45 leaves 30.
  if (stricter && *stricter < idle) idle = *stricter;
  // Rounded to whole ms: 15 minutes becomes 900000, and maxHours 8 becomes 28800000.
  return {static_cast<long long>(std::llround(idle * 60'000.0)),
          static_cast<long long>(std::llround(policy.maxHours * 3'600'000.0))};
}

std::optional<double> stricterIdleMinutes(const core::Deployment& settings) {
  const std::string text = core::jsTrim(settings.sessionIdleMinutes);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must parse. "15abc" stops short of the end and is refused. So are 0,
  // negatives, NaN (it fails value > 0) and infinities.
  if (ec != std::errc() || end != text.data() + text.size() || !(value > 0) || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

SessionPolicy currentPolicy(const core::Context& ctx) {
  SessionPolicy p;
  auto stored = ctx.profile().getJson(kPolicyKey);
  if (stored && stored->is_object()) {
    auto idle = stored->find("idleMinutes");
    auto max = stored->find("maxHours");
    // Each field is taken only when it is a positive number, so one bad field keeps its default
    // while the other is still adopted.
    if (idle != stored->end() && idle->is_number() && idle->get<double>() > 0) p.idleMinutes = idle->get<double>();
    if (max != stored->end() && max->is_number() && max->get<double>() > 0) p.maxHours = max->get<double>();
  }
  return p;
}

void adoptPolicy(core::Context& ctx, const SessionPolicy& policy) {
  ctx.profile().setJson(kPolicyKey, {{"idleMinutes", policy.idleMinutes}, {"maxHours", policy.maxHours}});
}

SessionLimits currentLimits(const core::Context& ctx) {
  return sessionLimits(currentPolicy(ctx), stricterIdleMinutes(ctx.settings()));
}

std::string idleTimeText(double minutes) {
  if (minutes < 60) return core::jsNumberText(minutes) + " minutos";
  // 60 gives "1 hora", 90 gives "1.5 horas" and 120 gives "2 horas"; the singular applies only at
  // exactly 60.
  return core::jsNumberText(minutes / 60) + " hora" + (minutes == 60 ? "" : "s");
}

std::optional<long long> readMark(const core::Context& ctx, const char* key) {
  auto text = ctx.profile().get(key);
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Zero, negatives and trailing text all count as no mark.
  if (ec != std::errc() || end != text->data() + text->size() || value <= 0) return std::nullopt;
  return value;
}

void startMarks(core::Context& ctx) {
  ctx.profile().remove(kActivityMark);
  ctx.profile().set(kStartMark, std::to_string(core::epochMs(ctx.now())));
}

void clearMarks(core::Context& ctx) {
  ctx.profile().remove(kActivityMark);
  ctx.profile().remove(kStartMark);
}

void recordActivity(core::Context& ctx, bool force) {
  const long long now = core::epochMs(ctx.now());
  const auto last = readMark(ctx, kActivityMark);
  // Skips the write while the last mark is under 5 s old. A mark later than now, e.g. after the
  // clock moved back, is overwritten.
  if (!force && last && now - *last < kActivityThrottleMs && now >= *last) return;
  ctx.profile().set(kActivityMark, std::to_string(now));
}

std::optional<std::string> passedLimit(std::optional<long long> start, std::optional<long long> activity, long long now,
                                       const SessionLimits& limits) {
  // Without a start mark the age is zero, so that case only expires when maxAgeMs is 0 or less.
  // Age is checked first, so a session both too old and idle reports expirou.
  if (now - start.value_or(now) >= limits.maxAgeMs) return std::string(kReasonExpired);
  // Strictly more than idleMs: with idleMs 900000 and activity at 1000, now 901000 is still live
  // and 901001 is idle.
  if (activity && now - *activity > limits.idleMs) return std::string(kReasonIdle);
  return std::nullopt;
}

}  // namespace nimbora::accounts
