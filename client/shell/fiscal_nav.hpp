#pragma once
// The fiscal sub-navigation above "Estado na AGT", "SAF-T (AO)" and "Contabilidade", and where
// the fiscal index goes.
#include <string>
#include <vector>

#include "client/shell/navigation.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

// The entries whose module is on and whose permission the user holds, in order.
std::vector<const NavItem*> visibleFiscalEntries(RequestContext& ctx);
// Tabs of the visible entries, the current page marked; nothing when fewer than two remain.
web::html::Node fiscalNav(RequestContext& ctx);
// The first visible entry, or "/" when none.
std::string fiscalIndexTarget(RequestContext& ctx);

}  // namespace nimbora::shell
