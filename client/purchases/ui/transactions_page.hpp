#pragma once
#include "client/shell/request_context.hpp"
#include "client/web/http.hpp"

namespace nimbora::purchases::ui {

// "Pagamentos": what customers paid, through receipts and invoice-receipts, drafts left out.
web::Response transactionsPage(shell::RequestContext& ctx);

}  // namespace nimbora::purchases::ui
