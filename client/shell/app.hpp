#pragma once
// The application's single entry point. Both transports (the desktop host's URI scheme and the
// web edition's HTTP server) build a web::Request and call App::handle, from any thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/core/settings.hpp"
#include "client/web/http.hpp"
#include "client/web/router.hpp"
#include "client/web/security.hpp"

namespace nimbora {

class App;

// What a route handler sees of one request.
struct RequestContext {
  web::Request& req;
  const App& app;
  std::string csrfToken;
};

using RouteHandler = std::function<web::Response(RequestContext&)>;
using AppRouter = web::Router<RouteHandler>;

struct AppOptions {
  std::filesystem::path dataDir;  // per-user data folder (store, secret)
  std::string configPath;         // deployment settings (JSON); optional
};

class App {
 public:
  explicit App(AppOptions options);
  ~App();

  web::Response handle(web::Request& req) const;

  const settings::Deployment& deployment() const { return deployment_; }
  const AppOptions& options() const { return options_; }
  const AppRouter& router() const { return router_; }

 private:
  AppOptions options_;
  settings::Deployment deployment_;
  web::Security security_;
  AppRouter router_;
};

// Limits on what a request may name.
inline constexpr size_t kMaxPathLength = 2048;
// A path a request may not use: ".." or "." segments, backslashes, control characters.
bool unsafePath(std::string_view path);

}  // namespace nimbora
