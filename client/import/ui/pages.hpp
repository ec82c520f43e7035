#pragma once
// The import dialog's handlers (import_dialog.cpp); routes.cpp maps them.
#include "client/shell/registries.hpp"

namespace nimbora::import::ui {

web::Response dialog(shell::RequestContext& ctx);
web::Response upload(shell::RequestContext& ctx);
web::Response poll(shell::RequestContext& ctx);
web::Response start(shell::RequestContext& ctx);
web::Response cancel(shell::RequestContext& ctx);
web::Response templateFile(shell::RequestContext& ctx);

}  // namespace nimbora::import::ui
