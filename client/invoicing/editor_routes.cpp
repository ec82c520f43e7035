/*
 * Registers no editor routes yet; the router is left untouched.
 */
#include "client/invoicing/install.hpp"

namespace nimbora::invoicing {

void registerEditorRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::invoicing
