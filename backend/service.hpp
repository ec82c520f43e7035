#pragma once
// nimbora-backend's request handler: who is calling (request_user), then the route. It holds no
// state between requests beyond its settings, the schema's allow-list and the database pool,
// so several processes can serve one database.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend/catalog.hpp"
#include "backend/config.hpp"
#include "backend/db_pool.hpp"
#include "backend/request_user.hpp"
#include "backend/rpc.hpp"
#include "client/web/http.hpp"
#include "client/web/router.hpp"
#include "client/web/server.hpp"

namespace nimbora::backend {

class Backend;

enum class Access {
  open,      // anyone (health checks)
  apikey,    // the publishable key, with or without a user's token
  signedIn,  // a user's valid token
};

struct RouteContext {
  web::Request& request;
  const RequestUser& user;
  Backend& backend;
};

using Route = std::function<web::Response(RouteContext&)>;
using Authenticator = std::function<RequestUser(const web::Request&)>;

class Backend {
 public:
  // Connects the pool (checking the login role) and reads the allow-list from the schema.
  explicit Backend(Config config);
  ~Backend();

  web::Response handle(web::Request& request);
  // Where and how to listen: the configured address and port, 1 MiB bodies, errors as JSON.
  web::ServerOptions serverOptions() const;

  // Routes matched before the REST ones (the sign-in service; tests).
  void addRoute(std::string method, std::string_view pattern, Access access, Route route);
  // Replaces how callers are identified (by default requestUser with this configuration).
  void setAuthenticator(Authenticator authenticator);

  const Config& config() const { return config_; }
  DbPool& pool() { return *pool_; }
  const Catalog& catalog() const { return catalog_; }
  RpcRegistry& functions() { return functions_; }

 private:
  struct Entry {
    Access access;
    Route route;
  };
  web::Response dispatch(web::Request& request);

  Config config_;
  std::unique_ptr<DbPool> pool_;
  Catalog catalog_;
  RpcRegistry functions_;
  Authenticator authenticator_;
  web::Router<Entry> routes_;
};

// 1 MiB: the largest body the backend reads.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

}  // namespace nimbora::backend
