/*
 * Handles every request in one place and in a fixed order. It first rejects long or unsafe paths,
 * then assigns a profile, then serves a static asset if one matches. Otherwise it checks the CSRF
 * token and only then routes. A profile cookie is added only when Security created a new profile
 * for this request.
 */
#include "client/shell/app.hpp"

#include <cstdio>

#include "client/shell/pages.hpp"
#include "client/shell/routes.hpp"
#include "client/web/assets.hpp"

namespace nimbora {

// Example: "/a/../b" yields the segment "a" and then "..", so it is rejected. "/a/" ends on an
// empty segment and "//x" has an empty one, and both are allowed.
bool unsafePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return true;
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

App::App(AppOptions options)
    : options_(std::move(options)),
      deployment_(settings::loadDeployment(options_.configPath)),
      security_(web::Security::fromFile(options_.dataDir / "segredo-local")) {
  registerRoutes(router_);
}

App::~App() = default;

web::Response App::handle(web::Request& req) const {
  // These two checks return before a profile is assigned, so their errors never set a cookie.
  if (req.path.size() > kMaxPathLength) return web::Response::error(414, "Endereço demasiado longo.");
  if (unsafePath(req.path)) return web::Response::error(400, "Endereço inválido.");

  bool newProfile = false;
  if (req.desktop) {
    req.profileId = "desktop";  // one profile per desktop user; the host sets no cookie
  } else {
    req.profileId = security_.profileFor(req, newProfile);
  }

  web::Response resp;
  const bool brotli = !req.desktop && req.header("Accept-Encoding").find("br") != std::string::npos;
  // Assets are served before the CSRF check and keep their body on HEAD, because only routed
  // responses are cleared.
  if (auto asset = web::assets::serve(req, brotli)) {
    resp = std::move(*asset);
  } else if (!security_.checkCsrf(req)) {
    resp = web::Response::error(403, "Pedido recusado: o token de segurança falta ou não é válido. Recarregue a página.");
  } else {
    bool otherMethod = false;
    auto match = router_.match(req.method, req.path, &otherMethod);
    RequestContext ctx{req, *this, security_.csrfToken(req.profileId)};
    if (match) {
      req.params = std::move(match->params);
      resp = (*match->handler)(ctx);
    } else if (otherMethod) {
      resp = web::Response::error(405, "Método não permitido.");
    } else {
      resp = notFoundPage(ctx);
    }
    if (req.method == "HEAD") resp.body.clear();
  }
  if (newProfile) resp.setCookie(security_.profileCookie(req.profileId));
  return resp;
}

}  // namespace nimbora
