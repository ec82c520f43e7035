#pragma once
// The handlers of the account screens, by the file that holds them; routes.cpp names them.
#include <string>

#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::accounts::ui {

// login_page.cpp
web::Response loginPage(shell::RequestContext& ctx);
web::Response loginPost(shell::RequestContext& ctx);
web::Response codePost(shell::RequestContext& ctx);
web::Response backPost(shell::RequestContext& ctx);

// register_page.cpp
web::Response registerPage(shell::RequestContext& ctx);
web::Response registerPost(shell::RequestContext& ctx);
web::Response strengthPost(shell::RequestContext& ctx);

// recovery_pages.cpp
web::Response recoverPage(shell::RequestContext& ctx);
web::Response recoverPost(shell::RequestContext& ctx);
web::Response resetPage(shell::RequestContext& ctx);
web::Response resetPost(shell::RequestContext& ctx);
web::Response resetCheck(shell::RequestContext& ctx);
web::Response verifyPage(shell::RequestContext& ctx);
web::Response verifyPost(shell::RequestContext& ctx);

// session_pages.cpp
web::Response activityPost(shell::RequestContext& ctx);
web::Response endPost(shell::RequestContext& ctx);
web::Response resendPost(shell::RequestContext& ctx);
web::Response verifiedPost(shell::RequestContext& ctx);

// security_cards.cpp
web::Response beginPost(shell::RequestContext& ctx);
web::Response confirmPost(shell::RequestContext& ctx);
web::Response cancelPost(shell::RequestContext& ctx);
web::Response disablePost(shell::RequestContext& ctx);
web::Response everywherePost(shell::RequestContext& ctx);

// Layout pieces: the session watcher (settings for session.js and the warning dialog) and the
// e-mail verification banner (with the demo link once a verification was resent).
web::html::Node sessionWatcher(shell::RequestContext& ctx);
web::html::Node verificationBanner(shell::RequestContext& ctx, const std::string& demoToken);
// Where a fresh session goes: `next` when safe, else "/" with a company, else "/empresas".
std::string landingFor(const shell::RequestContext& ctx, const std::string& next);

}  // namespace nimbora::accounts::ui
