#pragma once
// The demo forms of the account service and of two-factor authentication, over the local
// store's profiles, memberships and tenants, with their demo latencies.
#include <optional>
#include <string>

#include "client/accounts/auth_service.hpp"
#include "client/accounts/throttle.hpp"
#include "client/accounts/two_factor.hpp"
#include "client/store/store.hpp"

namespace nimbora::accounts {

// Profile-storage keys of the demo form.
inline constexpr const char* kResetTokensKey = "vendra.reset-tokens";
inline constexpr const char* kChosenTenantPrefix = "vendra.tenant.";
// A sign-in waiting for its second factor (user id, expiry, attempts); never a session.
inline constexpr const char* kPendingLoginKey = "nimbora.login-pending";

// The store's tables of this area (the demo two-factor records).
const store::MigrationSet& authSchema();

class LocalAuthService final : public AuthService {
 public:
  explicit LocalAuthService(store::Store& store) : store_(store) {}

  std::optional<core::Session> restore(core::Context& ctx) override;
  void saveSession(core::Context& ctx, const std::optional<core::Session>& session) override;
  core::User login(core::Context& ctx, const std::string& email, const std::string& password) override;
  core::User verifyLoginCode(core::Context& ctx, const std::string& code) override;
  RegisterResult registerAccount(core::Context& ctx, const SignUpForm& form) override;
  void logout(core::Context& ctx) override;
  void logoutEverywhere(core::Context& ctx) override;
  std::optional<SessionPolicy> touch(core::Context& ctx) override;
  std::optional<core::User> currentUser(core::Context& ctx) override;
  std::string roleFor(core::Context& ctx, const std::string& userId, const std::string& companyId) override;
  std::optional<std::string> resendVerification(core::Context& ctx, const core::User& user) override;
  core::User verifyEmail(core::Context& ctx, const std::string& token) override;
  std::optional<std::string> requestReset(core::Context& ctx, const std::string& email) override;
  bool canReset(core::Context& ctx, const std::string& token) override;
  void resetPassword(core::Context& ctx, const std::string& token, const std::string& password) override;
  std::vector<TenantSummary> listTenants(core::Context& ctx, const std::string& userId) override;

 private:
  store::Store& store_;
  Throttle throttle_;
};

// Demo two-factor records live with the account (table two_factor), so every browser that signs
// in to the account asks for the code.
class LocalTwoFactor final : public TwoFactor {
 public:
  explicit LocalTwoFactor(store::Store& store) : store_(store) {}

  bool status(core::Context& ctx) override;
  void load(core::Context&) override {}
  TotpSetup beginSetup(core::Context& ctx) override;
  std::optional<TotpSetup> pendingSetup(core::Context& ctx) override;
  void confirmSetup(core::Context& ctx, const std::string& code) override;
  bool verify(core::Context& ctx, const std::string& code) override;
  void disable(core::Context& ctx, const std::string& code) override;
  void cancelSetup(core::Context& ctx) override;

 private:
  store::Store& store_;
};

struct TwoFactorRecord {
  bool enabled = false;
  std::string secret;
};
std::optional<TwoFactorRecord> findTwoFactor(store::Db& db, const std::string& userId);

// Base 36 of a number, as JavaScript's toString(36).
std::string base36(long long value);

}  // namespace nimbora::accounts
