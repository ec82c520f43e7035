#include "client/invoicing/install.hpp"

namespace nimbora::invoicing {

void registerDocumentRoutes(AppRouter& router) { (void)router; }

}  // namespace nimbora::invoicing
