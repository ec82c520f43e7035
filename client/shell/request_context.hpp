#pragma once
// What a route handler sees of one request: the request itself, the core context (clock,
// profile storage, session, services, settings) and the profile's CSRF token for its forms.
#include <functional>
#include <string>

#include "client/core/context.hpp"
#include "client/core/settings.hpp"
#include "client/web/http.hpp"
#include "client/web/router.hpp"

namespace nimbora {

struct RequestContext {
  web::Request& req;
  std::string csrfToken;
  core::Context& core;

  const settings::Deployment& settings() const { return core.settings(); }
};

using RouteHandler = std::function<web::Response(RequestContext&)>;
using AppRouter = web::Router<RouteHandler>;

}  // namespace nimbora
