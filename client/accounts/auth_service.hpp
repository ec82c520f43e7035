#pragma once
// The account service: sign-in, sign-up, e-mail verification, password recovery, the saved
// session and the user's companies. Two forms behind these operations: the remote one over the
// backend's Auth service (with the hosted backend) and the demo one over the local store.
#include <optional>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/core/session.hpp"

namespace nimbora::accounts {

struct SignUpForm {
  std::string name;
  std::string personalNif;
  std::string kind = "company";  // "individual" or "company"
  std::string company;
  std::string nif;
  std::string address;
  std::string phone;
  std::string companyEmail;
  std::string email;
  std::string referrer;
  std::string password;
  std::string confirm;
};

struct RegisterResult {
  std::optional<core::User> user;
  bool confirmationRequired = false;
};

// A company as the chooser and the top bar show it.
using TenantSummary = companies::CompanySummary;

// The platform's session policy (the backend's answer, else the defaults).
struct SessionPolicy {
  double idleMinutes = 30;
  double maxHours = 12;
  bool expired = false;
};

// Codes the screens look at.
inline constexpr const char* kInvalidCredentials = "invalid_credentials";
inline constexpr const char* kMfaRequired = "mfa_required";
inline constexpr const char* kInvalidToken = "invalid_token";

class AuthService {
 public:
  virtual ~AuthService() = default;

  virtual std::optional<core::Session> restore(core::Context& ctx) = 0;
  // Writes "vendra.session" (removes it for nothing) and the user's chosen company.
  virtual void saveSession(core::Context& ctx, const std::optional<core::Session>& session) = 0;
  // The user with the role of the only company when there is exactly one ("readonly" otherwise).
  virtual core::User login(core::Context& ctx, const std::string& email, const std::string& password) = 0;
  virtual core::User verifyLoginCode(core::Context& ctx, const std::string& code) = 0;
  // `register` in the service's vocabulary (a reserved word here).
  virtual RegisterResult registerAccount(core::Context& ctx, const SignUpForm& form) = 0;
  virtual void logout(core::Context& ctx) = 0;
  virtual void logoutEverywhere(core::Context& ctx) = 0;
  virtual std::optional<SessionPolicy> touch(core::Context& ctx) = 0;
  virtual std::optional<core::User> currentUser(core::Context& ctx) = 0;
  virtual std::string roleFor(core::Context& ctx, const std::string& userId, const std::string& companyId) = 0;
  // The demo form answers the verification token (no e-mail is sent); the remote one nothing.
  virtual std::optional<std::string> resendVerification(core::Context& ctx, const core::User& user) = 0;
  virtual core::User verifyEmail(core::Context& ctx, const std::string& token) = 0;
  // The demo form answers the recovery token for a known e-mail; nothing otherwise.
  virtual std::optional<std::string> requestReset(core::Context& ctx, const std::string& email) = 0;
  virtual bool canReset(core::Context& ctx, const std::string& token) = 0;
  virtual void resetPassword(core::Context& ctx, const std::string& token, const std::string& password) = 0;
  virtual std::vector<TenantSummary> listTenants(core::Context& ctx, const std::string& userId) = 0;
};

// Checks the sign-up form in order; the first failure is an AppError (validation) with its
// message. Both forms of the service run it before anything else.
void validateSignUp(const SignUpForm& form);

}  // namespace nimbora::accounts
