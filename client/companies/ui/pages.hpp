#pragma once
// The handlers of the company chooser and the invitation page; routes.cpp names them.
#include "client/shell/request_context.hpp"

namespace nimbora::companies::ui {

web::Response chooserPage(shell::RequestContext& ctx);
web::Response selectPost(shell::RequestContext& ctx);
web::Response signOutPost(shell::RequestContext& ctx);
web::Response invitationPage(shell::RequestContext& ctx);

}  // namespace nimbora::companies::ui
