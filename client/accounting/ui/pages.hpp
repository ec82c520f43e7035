#pragma once
// The accounting screen ("Contabilidade"): its tabs, the forms that post, close and add
// accounts, and the report files.
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::accounting::ui {

web::Response accountingPage(shell::RequestContext& ctx);
web::Response manualPost(shell::RequestContext& ctx);
web::Response manualCheck(shell::RequestContext& ctx);
web::Response manualForm(shell::RequestContext& ctx);
web::Response manualDelete(shell::RequestContext& ctx);
web::Response accountPost(shell::RequestContext& ctx);
web::Response closePost(shell::RequestContext& ctx);
web::Response reopenPost(shell::RequestContext& ctx);
web::Response reportFile(shell::RequestContext& ctx);

}  // namespace nimbora::accounting::ui
