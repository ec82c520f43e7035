#pragma once
// The product screens: /produtos (list, side panel form) and the form's partial updates.
#include "client/shell/request_context.hpp"

namespace nimbora::items {

void registerItemRoutes(AppRouter& router);

}  // namespace nimbora::items
