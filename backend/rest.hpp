#pragma once
// /rest/v1/<table> (read, insert, upsert, update, delete) and /rest/v1/rpc/<function>. Every
// request is checked against the catalog before any statement runs; every statement runs in the
// caller's transaction, so row-level security decides which rows exist for it.
#include <string>

#include "backend/catalog.hpp"
#include "backend/config.hpp"
#include "backend/db_pool.hpp"
#include "backend/request_user.hpp"
#include "backend/rpc.hpp"
#include "client/web/http.hpp"

namespace nimbora::backend::rest {

struct Context {
  DbPool& pool;
  const Catalog& catalog;
  const Config& config;
  const RpcRegistry& functions;
};

web::Response table(Context& ctx, const web::Request& request, const RequestUser& user, const std::string& name);
web::Response rpc(Context& ctx, const web::Request& request, const RequestUser& user, const std::string& name);

}  // namespace nimbora::backend::rest
