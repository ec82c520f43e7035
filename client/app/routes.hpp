#pragma once
#include "client/shell/request_context.hpp"

namespace nimbora {

// The whole route table: every feature's routes first, then the shell's (public pages and the
// placeholders of screens still to come).
void registerRoutes(AppRouter& router);

}  // namespace nimbora
