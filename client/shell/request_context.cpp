#include "client/shell/request_context.hpp"

#include "client/core/tenant_directory.hpp"

namespace nimbora {

const nlohmann::json* RequestContext::tenant() {
  if (!tenantLoaded_) {
    tenantLoaded_ = true;
    const auto& s = core.session();
    if (s && s->tenantId) {
      if (const auto* dir = core.services().find<core::TenantDirectory>()) tenant_ = dir->get(core, *s->tenantId);
    }
  }
  return tenant_ ? &*tenant_ : nullptr;
}

}  // namespace nimbora
