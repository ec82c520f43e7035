/*
 * Registers no product routes yet; the router is left untouched.
 */
#include "client/masterdata/items_routes.hpp"

namespace nimbora::items {

void registerItemRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::items
