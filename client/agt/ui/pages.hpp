#pragma once
// The AGT screens' handlers (routes.cpp holds the route table).
#include "client/shell/request_context.hpp"
#include "client/shell/settings_sections.hpp"

namespace nimbora::agt::ui {

web::Response workspacePage(shell::RequestContext& ctx);
web::Response precheckPost(shell::RequestContext& ctx);
web::Response submitPost(shell::RequestContext& ctx);
web::Response requeuePost(shell::RequestContext& ctx);
web::Response periodCheckPost(shell::RequestContext& ctx);

web::Response documentPanel(shell::RequestContext& ctx);
web::Response documentJson(shell::RequestContext& ctx);
web::Response consultPost(shell::RequestContext& ctx);

shell::Section connectionSection();

}  // namespace nimbora::agt::ui
