#pragma once
// The demo tenant service over the local store (tables tenants, profiles and memberships). It is
// also the shell's company directory, so the layout and the guards only ever see companies the
// signed-in user is an active member of.
#include <optional>
#include <string>
#include <vector>

#include "client/companies/tenant_service.hpp"
#include "client/companies/tenant_directory.hpp"
#include "client/store/store.hpp"

namespace nimbora::companies {

class LocalTenantService final : public TenantService, public companies::TenantDirectory {
 public:
  explicit LocalTenantService(store::Store& store) : store_(store) {}

  Company get(core::Context& ctx, const std::string& id) const override;
  Company update(core::Context& ctx, const std::string& id, const CompanyChanges& changes) const override;
  std::vector<CompanyUser> listUsers(core::Context& ctx, const std::string& id) const override;
  CompanyUser updateUserRole(core::Context& ctx, const std::string& userId, const std::string& role) const override;
  CompanyUser setUserActive(core::Context& ctx, const std::string& userId, bool active) const override;
  CompanyUser inviteUser(core::Context& ctx, const std::string& tenantId, const std::string& name,
                         const std::string& email, const std::string& role) const override;

  // companies::TenantDirectory
  std::optional<Company> get(const core::Context& ctx, const std::string& id) const override;
  std::vector<CompanyEntry> listForUser(const core::Context& ctx) const override;

 private:
  store::Store& store_;
};

// The role of a user's active membership in a company, if any.
std::optional<std::string> membershipRole(store::Db& db, const std::string& tenantId, const std::string& userId);

}  // namespace nimbora::companies
