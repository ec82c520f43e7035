/*
 * Registry access that fails outside the App, and a company lookup made at most once per request.
 */
#include "client/shell/request_context.hpp"

#include <stdexcept>

#include "client/companies/tenant_directory.hpp"
#include "client/shell/registries.hpp"

namespace nimbora::shell {

const Registries& RequestContext::registries() const {
  if (!registries_) throw std::logic_error("pedido sem os registos da aplicação");
  return *registries_;
}

const companies::Company* RequestContext::tenant() {
  if (!tenantLoaded_) {
    // The flag is set first, so an absent session, company or directory is cached as null too.
    tenantLoaded_ = true;
    const auto& s = core.session();
    if (s && s->tenantId) {
      if (const auto* dir = core.services().find<companies::TenantDirectory>()) tenant_ = dir->get(core, *s->tenantId);
    }
  }
  return tenant_ ? &*tenant_ : nullptr;
}

}  // namespace nimbora::shell
