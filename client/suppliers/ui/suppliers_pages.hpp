#pragma once
// The suppliers screen: list, search, inactive switch, the side panel with the supplier form.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::suppliers::ui {

web::Response listPage(shell::RequestContext& ctx);
web::Response savePost(shell::RequestContext& ctx);
web::Response duplicateNotice(shell::RequestContext& ctx);

}  // namespace nimbora::suppliers::ui
