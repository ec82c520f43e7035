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

  // Moves the browser profile to a new id (sign-in, sign-out, the second-factor step, a password
  // change): the old id ends, the CSRF token and the cookie follow, so an id known before the
  // change is worth nothing after it. Nothing in the desktop host or outside the App.
  void renewProfile() {
    if (profileRenewer_) profileRenewer_(*this);
  }
  std::function<void(RequestContext&)> profileRenewer_;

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
