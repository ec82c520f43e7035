#pragma once
// The routes of the account screens, one function per screen file; install.cpp registers them.
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::auth {

void registerLoginRoutes(AppRouter& router);
void registerSignupRoutes(AppRouter& router);
void registerRecoveryRoutes(AppRouter& router);
void registerCompanyRoutes(AppRouter& router);
void registerSessionRoutes(AppRouter& router);
void registerSecurityRoutes(AppRouter& router);

// Layout pieces: the session watcher (settings for session.js and the warning dialog) and the
// e-mail verification banner (with the demo link once a verification was resent).
web::html::Node sessionWatcher(RequestContext& ctx);
web::html::Node verificationBanner(RequestContext& ctx, const std::string& demoToken);

// Where a fresh session goes: `next` when safe, else "/" with a company, else "/empresas".
std::string landingFor(const RequestContext& ctx, const std::string& next);

}  // namespace nimbora::auth
