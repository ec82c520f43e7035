#pragma once
// What a route handler sees of one request: the request itself, the core context (clock,
// profile storage, session, services, settings), the profile's CSRF token for its forms and the
// App's registries (banners, search sources, settings sections, hooks).
#include <functional>
#include <optional>
#include <string>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/core/settings.hpp"
#include "client/web/http.hpp"
#include "client/web/router.hpp"

namespace nimbora::shell {

struct Registries;

struct RequestContext {
  web::Request& req;
  std::string csrfToken;
  core::Context& core;
  const Registries* registries_ = nullptr;

  // The App's registries; only a context the App made has them.
  const Registries& registries() const;

  const core::Deployment& settings() const { return core.settings(); }
  // The chosen company, read once per request; null without a session, without a company, or
  // when the user no longer belongs to it.
  const companies::Company* tenant();

  // Cache behind tenant(); not for handlers.
  bool tenantLoaded_ = false;
  std::optional<companies::Company> tenant_;
};

using RouteHandler = std::function<web::Response(RequestContext&)>;
using AppRouter = web::Router<RouteHandler>;

}  // namespace nimbora::shell
