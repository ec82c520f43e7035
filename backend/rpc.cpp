#include "backend/rpc.hpp"

#include "backend/api_error.hpp"
#include "backend/pq.hpp"
#include "backend/series_functions.hpp"

namespace nimbora::backend {

std::string RpcCall::text(const std::string& name) const {
  auto it = params.find(name);
  if (it == params.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw ApiError(400, "P0001", "Falta o parâmetro " + name + ".", std::string("validation"));
  }
  return it->get<std::string>();
}

void RpcRegistry::add(std::string name, RpcFunction function, bool signedIn) {
  functions_[std::move(name)] = Entry{std::move(function), signedIn};
}

const RpcRegistry::Entry* RpcRegistry::find(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

void registerBuiltInFunctions(RpcRegistry& registry) {
  // The caller's role in a company, or null when not an active member. Reads through the
  // membership policies like any route, so it shows what the database lets the caller see.
  registry.add("my_role", [](RpcCall& call) -> nlohmann::json {
    auto rows = pq::query(call.tx.conn, "SELECT role FROM memberships WHERE tenant_id = $1 AND user_id = app_user_id() AND active",
                          {call.text("p_tenant")});
    if (rows.rows.empty() || !rows.rows[0][0]) return nullptr;
    return *rows.rows[0][0];
  });
  registerSeriesFunctions(registry);
}

}  // namespace nimbora::backend
