/*
 * Filters the fixed fiscal entries by the user's role and the company's module switches, then
 * turns the remaining entries into tab links or into the target of the fiscal index. fiscalNav and
 * fiscalIndexTarget each call visibleFiscalEntries, so the filter is recomputed on every call.
 */
#include "client/shell/fiscal_nav.hpp"

#include "client/shell/layout.hpp"

namespace nimbora::shell {

using namespace web::html;

std::vector<const NavItem*> visibleFiscalEntries(RequestContext& ctx) {
  Access access;
  // Without a session the role is empty; entries with no permission still pass.
  access.role = ctx.core.session() ? ctx.core.session()->user.role : std::string();
  access.modules = companyModules(ctx);
  std::vector<const NavItem*> items;
  for (const auto& item : fiscalNavigation())
    if (access.allows(item.module, item.permission)) items.push_back(&item);
  return items;
}

Node fiscalNav(RequestContext& ctx) {
  const auto items = visibleFiscalEntries(ctx);
  // One entry alone is no navigation.
  if (items.size() < 2) return {};
  Node tabs = nav().cls("tabs fiscal-nav").attr("aria-label", "Fiscal e contas");
  for (const auto* item : items) {
    Node link = a(std::string(item->path)).cls("tab").text(std::string(item->label));
    // isActive also matches subpaths of a non-exact entry, so a page such as /saft/2024 marks the
    // SAF-T tab as current.
    if (isActive(*item, ctx.req.path)) link.attr("aria-current", "page");
    tabs.add(std::move(link));
  }
  return tabs;
}

std::string fiscalIndexTarget(RequestContext& ctx) {
  const auto items = visibleFiscalEntries(ctx);
  return items.empty() ? std::string("/") : std::string(items.front()->path);
}

}  // namespace nimbora::shell
