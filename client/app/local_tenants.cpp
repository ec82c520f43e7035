/*
 * Serves company records from the local store, limited to the tenant ids in the signed-in user's
 * session. get refuses ids outside that list, and listForUser keeps the list's order.
 */
#include "client/app/local_tenants.hpp"

#include <algorithm>

#include "client/store/tenants.hpp"

namespace nimbora {

namespace {

bool member(const core::Context& ctx, const std::string& id) {
  // Without a session nobody is a member, so get answers nothing.
  if (!ctx.session()) return false;
  const auto& ids = ctx.session()->user.tenantIds;
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::optional<nlohmann::json> LocalTenantDirectory::get(const core::Context& ctx, const std::string& id) const {
  if (!member(ctx, id)) return std::nullopt;
  return store_.read([&](store::Db& db) { return store::findTenant(db, id); });
}

std::vector<nlohmann::json> LocalTenantDirectory::listForUser(const core::Context& ctx) const {
  if (!ctx.session()) return {};
  return store_.read([&](store::Db& db) {
    std::vector<nlohmann::json> out;
    for (const auto& id : ctx.session()->user.tenantIds) {
      // Listed ids with no stored record are skipped, not reported.
      if (auto t = store::findTenant(db, id)) out.push_back(std::move(*t));
    }
    return out;
  });
}

}  // namespace nimbora
