/*
 * Implements the per-request context: it keeps references to the clock, profile storage, services
 * and settings, holds the session in memory, derives the company and user ids from that session,
 * and performs the demo latency wait at most once per request.
 */
#include "client/core/context.hpp"

#include <random>
#include <thread>

#include "client/core/app_error.hpp"

namespace nimbora::core {

Context::Context(const Clock& clock, ProfileStorage& profile, const Services& services,
                 const core::Deployment& settings)
    : clock_(clock), profile_(profile), services_(services), settings_(settings) {}

void Context::setSession(std::optional<Session> session) { session_ = std::move(session); }

void Context::loadSession() {
  auto value = profile_.getJson(kSessionKey);
  // A missing key and a stored value that sessionFromJson rejects both end as no session, and any
  // earlier session is always replaced.
  session_ = value ? sessionFromJson(*value) : std::nullopt;
}

std::string Context::requireCompany() const {
  if (auto id = companyOrNull()) return *id;
  throw AppError("Sem empresa selecionada");
}

std::optional<std::string> Context::companyOrNull() const {
  // A session without a tenant id counts as no company, so requireCompany throws for a signed-in
  // user who has not picked one.
  if (session_ && session_->tenantId) return session_->tenantId;
  return std::nullopt;
}

std::string Context::userId() const { return session_ ? session_->user.id : std::string(kFallbackUserId); }

void Context::demoDelay(std::optional<std::chrono::milliseconds> base) {
  if (delayed_ || settings_.demoDelayMs <= 0) return;
  // The flag is set before waiting, so every later call on this context returns at once.
  delayed_ = true;
  // One generator per thread, seeded once, so requests on the same thread reuse it instead of
  // reseeding.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> jitter(0, core::demoDelayJitterMs);
  const auto wait = base.value_or(std::chrono::milliseconds(settings_.demoDelayMs)) +
                    std::chrono::milliseconds(jitter(random));
  if (sleeper_) {
    sleeper_(wait);
  } else {
    std::this_thread::sleep_for(wait);
  }
}

}  // namespace nimbora::core
