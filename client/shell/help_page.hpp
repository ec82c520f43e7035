#pragma once
#include "client/shell/request_context.hpp"

namespace nimbora::shell {

// "/ajuda": help and support, with the desktop program section and the support data block.
web::Response helpPage(RequestContext& ctx);

}  // namespace nimbora::shell
