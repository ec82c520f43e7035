#include "client/settings/install.hpp"

#include <mutex>

#include "client/settings/frame.hpp"
#include "client/settings/sections.hpp"

namespace nimbora::settings_screen {

void install(FeatureSetup&) {
  // The registry is the process's: several Apps in one process (tests) fill it once.
  static std::once_flag once;
  std::call_once(once, [] {
    for (auto s : {companySection(), logoSection(), bankSection(), appearanceSection(), securitySection(), taxesSection(),
                   modulesSection()}) {
      addSection(std::move(s));
    }
    for (auto& s : laterSections()) addSection(std::move(s));
  });
}

void registerRoutes(AppRouter& router) { registerScreenRoutes(router); }

}  // namespace nimbora::settings_screen
