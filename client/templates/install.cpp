#include "client/templates/install.hpp"

#include "client/templates/templates.hpp"

namespace nimbora::templates {

void install(store::Setup& setup) {
  // Templates live in the company record, so the same service serves both modes.
  setup.services.add<TemplateService>(
      std::make_shared<TemplateService>(setup.services.get<companies::TenantService>()));
}

}  // namespace nimbora::templates
