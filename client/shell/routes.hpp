#pragma once
#include "client/shell/app.hpp"

namespace nimbora {

// Every route of the client. Screens not built yet answer a page with their title, so that
// features replace them in place.
void registerRoutes(AppRouter& router);

// "/login" inside the desktop host, "/site" in a browser.
std::string startRoute(const web::Request& req);

}  // namespace nimbora
