#pragma once
// The tenant service: reads and writes company records and the company's users and roles.
// Every operation is limited to companies the signed-in user belongs to; changes check the
// user's role in that company.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"

namespace nimbora::companies {

// A user as a company sees it: one company, the role and active flag of the membership.
struct CompanyUser {
  std::string id;
  std::string name;   // full name, else e-mail, else "Utilizador"
  std::string email;  // empty when unknown
  std::string role;
  std::vector<std::string> tenantIds;
  bool active = true;
};

class TenantService {
 public:
  virtual ~TenantService() = default;
  // "Empresa não encontrada." (not_found) for an unknown company or one the user is not in.
  virtual Company get(core::Context& ctx, const std::string& id) const = 0;
  // Applies the changes to the record and returns the stored record. Needs settings.manage in
  // that company.
  virtual Company update(core::Context& ctx, const std::string& id, const CompanyChanges& changes) const = 0;
  virtual std::vector<CompanyUser> listUsers(core::Context& ctx, const std::string& id) const = 0;
  // Both act on the current company and need users.manage.
  virtual CompanyUser updateUserRole(core::Context& ctx, const std::string& userId, const std::string& role) const = 0;
  virtual CompanyUser setUserActive(core::Context& ctx, const std::string& userId, bool active) const = 0;
  // Demo form only: adds the user (or an existing account with that e-mail) to the company.
  virtual CompanyUser inviteUser(core::Context& ctx, const std::string& tenantId, const std::string& name,
                                 const std::string& email, const std::string& role) const = 0;
};

// Invitations by e-mail exist only with the backend; the demo form refuses every operation.
struct InvitationInfo {
  std::string state;  // "pending", "accepted", "revoked", anything else: expired
  std::string tenant;
  std::string role;
  std::string email;
};

struct CreatedInvitation {
  std::string link;
  std::string email;
  std::string expiresAt;
};

class InvitationService {
 public:
  virtual ~InvitationService() = default;
  virtual bool enabled() const = 0;
  virtual CreatedInvitation create(core::Context& ctx, const std::string& tenantId, const std::string& name,
                                   const std::string& email, const std::string& role) const = 0;
  virtual nlohmann::json list(core::Context& ctx, const std::string& tenantId) const = 0;
  virtual nlohmann::json revoke(core::Context& ctx, const std::string& invitationId) const = 0;
  virtual InvitationInfo info(core::Context& ctx, const std::string& token) const = 0;
  virtual std::string accept(core::Context& ctx, const std::string& token) const = 0;
  virtual void registerAccount(core::Context& ctx, const std::string& token, const std::string& name,
                               const std::string& email, const std::string& password) const = 0;
};

inline constexpr const char* kInvitationsUnavailable = "Os convites só existem com o servidor.";

}  // namespace nimbora::companies
