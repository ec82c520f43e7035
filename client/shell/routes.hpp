#pragma once
#include <string>

#include "client/shell/request_context.hpp"

namespace nimbora::shell {

// The shell's own routes (public pages, redirects) and a placeholder for every screen not built
// yet. Registered after the features' routes: the first route that matches wins, so a feature
// replaces its placeholder in place.
void registerShellRoutes(AppRouter& router);

// Unknown addresses: inside the layout for a signed-in user, else the start route.
web::Response unknownRoute(RequestContext& ctx);

}  // namespace nimbora::shell
