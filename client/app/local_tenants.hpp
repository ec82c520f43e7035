#pragma once
#include "client/core/tenant_directory.hpp"
#include "client/store/store.hpp"

namespace nimbora {

// Company records read from the local store, limited to the signed-in user's companies.
class LocalTenantDirectory : public core::TenantDirectory {
 public:
  explicit LocalTenantDirectory(store::Store& store) : store_(store) {}
  std::optional<nlohmann::json> get(const core::Context& ctx, const std::string& id) const override;
  std::vector<nlohmann::json> listForUser(const core::Context& ctx) const override;

 private:
  store::Store& store_;
};

}  // namespace nimbora
