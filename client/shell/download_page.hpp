#pragma once
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

// "/download": the desktop program's download page, always in the light theme.
web::Response downloadPage(RequestContext& ctx);
// The download button: a link to the installer, or a disabled button when no address is set.
web::html::Node installerButton(const core::Deployment& d);

}  // namespace nimbora::shell
