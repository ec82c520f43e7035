/*
 * Holds the pool, catalog, RPC registry, authenticator and added routes built once at
 * construction, and turns each request into a response. handle wraps dispatch and converts every
 * exception into a JSON error: ApiError as it stands, database errors through fromPq, and anything
 * else as 500 XX000 after logging to stderr. dispatch tries the added routes first, then
 * /rest/v1/rpc/<name>, then /rest/v1/<table>, and answers 404 for anything else.
 */
#include "backend/service.hpp"

#include <cstdio>
#include <stdexcept>

#include <soci/soci.h>

#include "backend/api_error.hpp"
#include "backend/rest.hpp"

namespace nimbora::backend {

Backend::Backend(Config config) : config_(std::move(config)) {
  pool_ = std::make_unique<DbPool>(config_.databaseUrl, config_.poolSize, config_.statementTimeout);
  catalog_ = pool_->transaction(std::nullopt, [](Transaction& tx) { return Catalog::load(tx.conn); });
  // A schema without tables stops construction, so the server never starts with an empty
  // allow-list.
  if (catalog_.tables().empty()) {
    throw std::runtime_error("a base de dados não tem tabelas para nimbora_api: aplique as migrações (nimbora-backend migrate)");
  }
  registerBuiltInFunctions(functions_);
  // Captures this: it reads config_ and the current clock on every request.
  authenticator_ = [this](const web::Request& req) {
    return requestUser(req, config_, std::chrono::system_clock::now());
  };
}

Backend::~Backend() = default;

void Backend::addRoute(std::string method, std::string_view pattern, Access access, Route route) {
  routes_.add(std::move(method), pattern, Entry{access, std::move(route)});
}

void Backend::setAuthenticator(Authenticator authenticator) { authenticator_ = std::move(authenticator); }

web::ServerOptions Backend::serverOptions() const {
  web::ServerOptions o;
  o.host = config_.listenAddress;
  o.port = config_.port;
  o.log = config_.log;
  o.workers = config_.workers;
  // The same limit for every request, whatever the method or path.
  o.maxBodyBytes = [](std::string_view, std::string_view, std::string_view) { return kMaxBodyBytes; };
  o.errorResponse = [](int status, std::string_view message) {
    return errorResponse(status, std::to_string(status), std::string(message));
  };
  return o;
}

web::Response Backend::dispatch(web::Request& req) {
  bool otherMethod = false;
  if (auto m = routes_.match(req.method, req.path, &otherMethod)) {
    req.params = std::move(m->params);
    RequestUser user;
    // Open routes skip authentication entirely, leaving the user default-constructed.
    if (m->handler->access != Access::open) user = authenticator_(req);
    // Apikey routes continue without a user; only signedIn requires one.
    if (m->handler->access == Access::signedIn && !user.userId) throw ApiError(401, "PGRST301", "É preciso iniciar sessão.");
    RouteContext ctx{req, user, *this};
    return m->handler->route(ctx);
  }
  // The path matched an added route under another method, so 405 is given instead of falling
  // through to the REST paths.
  if (otherMethod) throw ApiError(405, "PGRST117", "Método não permitido.");

  constexpr std::string_view rpcPrefix = "/rest/v1/rpc/", restPrefix = "/rest/v1/";
  const std::string_view path = req.path;
  rest::Context ctx{*pool_, catalog_, config_, functions_};
  // Requires a non-empty name after the prefix and POST only.
  if (path.substr(0, rpcPrefix.size()) == rpcPrefix && path.size() > rpcPrefix.size()) {
    if (req.method != "POST") throw ApiError(405, "PGRST117", "Método não permitido.");
    RequestUser user = authenticator_(req);
    return rest::rpc(ctx, req, user, std::string(path.substr(rpcPrefix.size())));
  }
  // Exactly one segment after the prefix: "/rest/v1/orders" names table "orders", while
  // "/rest/v1/orders/1" falls to 404.
  if (path.substr(0, restPrefix.size()) == restPrefix && path.size() > restPrefix.size() &&
      path.find('/', restPrefix.size()) == std::string_view::npos) {
    RequestUser user = authenticator_(req);
    return rest::table(ctx, req, user, std::string(path.substr(restPrefix.size())));
  }
  throw ApiError(404, "PGRST125", "Endereço desconhecido.");
}

web::Response Backend::handle(web::Request& req) {
  try {
    return dispatch(req);
  } catch (const ApiError& e) {
    return errorResponse(e);
  } catch (const pq::Error& e) {
    ApiError api = fromPq(e);
    // Only server-side failures are logged; client errors mapped from the database are returned
    // silently.
    if (api.status >= 500) std::fprintf(stderr, "nimbora-backend: %s %s: %s [%s]\n", req.method.c_str(), req.path.c_str(), e.what(), e.sqlState().c_str());
    return errorResponse(api);
  } catch (const soci::soci_error& e) {
    std::fprintf(stderr, "nimbora-backend: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.get_error_message().c_str());
    return errorResponse(500, "XX000", "Erro interno.");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nimbora-backend: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    return errorResponse(500, "XX000", "Erro interno.");
  }
}

}  // namespace nimbora::backend
