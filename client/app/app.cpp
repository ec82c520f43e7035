#include "client/app/app.hpp"

#include <cstdio>

#include "client/app/features.hpp"
#include "client/core/app_error.hpp"
#include "client/shell/pages.hpp"
#include "client/shell/routes.hpp"
#include "client/store/browser_profiles.hpp"
#include "client/store/profile_store.hpp"
#include "client/core/text.hpp"
#include "client/web/assets.hpp"
#include "client/web/fields.hpp"
#include "client/web/server.hpp"

namespace nimbora::app {

bool unsafePath(std::string_view path) {
  if (path.empty() || path.front() != '/' || !core::validUtf8(path)) return true;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return true;
  }
  size_t pos = 0;
  while (pos < path.size()) {
    size_t start = pos + 1;
    size_t end = path.find('/', start);
    std::string_view seg = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (seg == ".." || seg == ".") return true;
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return false;
}

namespace {

// The data folder holds the store (live sessions) and the local secret: its owner's alone.
const AppOptions& withPrivateDataDir(const AppOptions& options) {
  std::filesystem::create_directories(options.dataDir);
  std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return options;
}

}  // namespace

App::App(AppOptions options)
    : options_(withPrivateDataDir(options)),
      deployment_(options_.deployment ? *options_.deployment : core::loadDeployment(options_.configPath)),
      security_(web::Security::fromFile(options_.dataDir / "segredo-local")),
      clock_(options_.clock ? options_.clock : std::make_shared<core::SystemClock>()),
      store_(std::make_unique<store::Store>(store::StoreOptions{.file = options_.dataDir / kStoreFileName})),
      profiles_(std::make_unique<store::BrowserProfiles>(*store_)),
      services_(deployment_.remote()) {
  if (!deployment_.remote()) demo_ = std::make_unique<store::DemoStore>(*store_);
  // Areas add their services (remote or local by the mode), migrations and seeds before the
  // demo seed runs, so their hooks see every seeded company.
  store::Setup domain{*store_, demo_.get(), services_, deployment_, *clock_};
  shell::FeatureSetup screens{domain, router_, registries_};
  installFeatures(domain, screens);
  if (demo_) demo_->seed(clock_->now());
}

namespace {

// Expected failures reach the page as their message: htmx shows it in a toast.
web::Response appErrorResponse(const core::AppError& e) {
  int status = 422;
  if (e.code() == core::codes::notFound) status = 404;
  if (e.code() == core::codes::forbidden) status = 403;
  return web::Response::error(status, e.message());
}

}  // namespace


App::~App() = default;

web::Response App::handle(web::Request& req) const {
  if (req.path.size() > kMaxPathLength || unsafePath(req.path)) {
    auto refused = req.path.size() > kMaxPathLength ? web::Response::error(414, "Endereço demasiado longo.")
                                                     : web::Response::error(400, "Endereço inválido.");
    web::addSecurityHeaders(refused, true);
    return refused;
  }

  // Only ids this server issued and has not ended are taken; anything else counts as none.
  const core::TimePoint now = clock_->now();
  if (req.desktop) {
    req.profileId = "desktop";  // one profile per desktop user; the host sets no cookie
  } else {
    const std::string id = req.cookie(std::string(web::kProfileCookie));
    req.profileId = web::Security::validProfileId(id) && profiles_->valid(id, now) ? id : std::string();
  }
  bool sendCookie = false;

  web::Response resp;
  bool asset = false;
  const bool brotli = !req.desktop && req.header("Accept-Encoding").find("br") != std::string::npos;
  if (auto file = web::assets::serve(req, brotli)) {
    resp = std::move(*file);
    asset = true;
  } else if (!security_.checkCsrf(req)) {
    resp = web::Response::error(403, "Pedido recusado: o token de segurança falta ou não é válido. Recarregue a página.");
  } else if (auto problem = web::fieldProblem(req)) {
    resp = web::Response::error(422, *problem);
  } else {
    bool otherMethod = false;
    auto match = router_.match(req.method, req.path, &otherMethod);
    // A page needs a profile; assets (the favicon among them) and addresses no route knows
    // (icons a browser guesses, probes) never make one: such a request often comes without the
    // cookie, and a new id in its answer would replace the one whose token the page's forms hold.
    if (req.profileId.empty() && match) {
      req.profileId = profiles_->issue(now);
      sendCookie = true;
    }
    store::ProfileStore profile(*store_, req.profileId);
    profile.readOnce();
    core::Context core(*clock_, profile, services_, deployment_);
    core.setClientAddress(req.remoteAddress);
    core.loadSession();
    shell::RequestContext ctx{req, security_.csrfToken(req.profileId), core, &registries_};
    if (!req.desktop) {
      ctx.profileRenewer_ = [&](shell::RequestContext& c) {
        c.req.profileId = profiles_->renew(c.req.profileId, c.core.now());
        profile.rebind(c.req.profileId);
        c.csrfToken = security_.csrfToken(c.req.profileId);
        sendCookie = true;
      };
    }
    if (match) {
      req.params = std::move(match->params);
      try {
        std::optional<web::Response> early;
        for (const auto& hook : registries_.requestHooks) {
          if ((early = hook(ctx))) break;
        }
        resp = early ? std::move(*early) : (*match->handler)(ctx);
      } catch (const core::AppError& e) {
        resp = appErrorResponse(e);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "nimbora: erro em %s %s: %s\n", req.method.c_str(), web::redactPath(req.path).c_str(), e.what());
        resp = shell::errorScreen(ctx);
      }
    } else if (otherMethod) {
      resp = web::Response::error(405, "Método não permitido.");
    } else {
      resp = shell::unknownRoute(ctx);
    }
    if (req.method == "HEAD") resp.body.clear();
  }
  // Pages hold a user's data: never kept by a cache.
  if (!asset && resp.headerValue("Cache-Control").empty()) resp.headers.emplace("Cache-Control", "no-store");
  web::addSecurityHeaders(resp, req.path.starts_with("/f/") || req.path.starts_with("/convite/"));
  if (sendCookie) {
    resp.setCookie(security_.profileCookie(req.profileId));
    // A page updated in place keeps working with the new id's token.
    if (req.isHtmx()) resp.headers.emplace("X-CSRF-Token", security_.csrfToken(req.profileId));
  }
  return resp;
}

}  // namespace nimbora::app
