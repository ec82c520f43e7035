/*
 * Declares the demo-mode InvitationService. It reports itself as disabled, and each of its
 * operations is implemented to throw.
 */
#pragma once
// Invitations in demo mode: every operation fails with "Os convites só existem com o servidor."
#include "client/companies/tenant_service.hpp"

namespace nimbora::companies {

// Holds no state, so one shared instance can serve every caller.
class DemoInvitationService final : public InvitationService {
 public:
  // Lets callers hide the invitation feature up front instead of meeting the error that each
  // method throws.
  bool enabled() const override { return false; }
  CreatedInvitation create(core::Context& ctx, const std::string& tenantId, const std::string& name,
                           const std::string& email, const std::string& role) const override;
  nlohmann::json list(core::Context& ctx, const std::string& tenantId) const override;
  nlohmann::json revoke(core::Context& ctx, const std::string& invitationId) const override;
  InvitationInfo info(core::Context& ctx, const std::string& token) const override;
  std::string accept(core::Context& ctx, const std::string& token) const override;
  void registerAccount(core::Context& ctx, const std::string& token, const std::string& name,
                       const std::string& email, const std::string& password) const override;
};

}  // namespace nimbora::companies
