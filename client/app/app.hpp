#pragma once
// The application's single entry point. Both transports (the desktop host's URI scheme and the
// web edition's HTTP server) build a web::Request and call App::handle, from any thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/core/csv.hpp"
#include "client/core/services.hpp"
#include "client/core/settings.hpp"
#include "client/store/browser_profiles.hpp"
#include "client/store/demo.hpp"
#include "client/store/store.hpp"
#include "client/shell/registries.hpp"
#include "client/web/http.hpp"
#include "client/web/router.hpp"
#include "client/web/security.hpp"

namespace nimbora::app {

struct AppOptions {
  std::filesystem::path dataDir;  // per-user data folder (store, secret)
  std::string configPath;         // deployment settings (JSON); optional
  std::shared_ptr<const core::Clock> clock;  // the system clock unless a test fixes one
  // Settings given directly (tests: demoDelayMs = 0) instead of read from configPath and the
  // environment.
  std::optional<core::Deployment> deployment;
};

// The local store's file inside the data folder.
inline constexpr const char* kStoreFileName = "nimbora.db";

class App {
 public:
  explicit App(AppOptions options);
  ~App();

  web::Response handle(web::Request& req) const;

  const core::Deployment& deployment() const { return deployment_; }
  const AppOptions& options() const { return options_; }
  const shell::AppRouter& router() const { return router_; }
  const core::Clock& clock() const { return *clock_; }
  store::Store& store() const { return *store_; }
  // The demo store; null in remote mode.
  store::DemoStore* demo() const { return demo_.get(); }
  // Chosen once at start from the mode.
  const core::Services& services() const { return services_; }
  // Banners, search sources, settings sections and hooks the areas added at start.
  const shell::Registries& registries() const { return registries_; }

 private:
  AppOptions options_;
  core::Deployment deployment_;
  web::Security security_;
  shell::AppRouter router_;
  std::shared_ptr<const core::Clock> clock_;
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<store::BrowserProfiles> profiles_;
  std::unique_ptr<store::DemoStore> demo_;
  core::Services services_;
  shell::Registries registries_;
};

// Limits on what a request may name.
inline constexpr size_t kMaxPathLength = 2048;
// A path a request may not use: ".." or "." segments, backslashes, control characters.
bool unsafePath(std::string_view path);

}  // namespace nimbora::app
