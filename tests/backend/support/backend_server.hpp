#pragma once
// nimbora-backend's handler served in-process by the real HTTP server on a free port, over a
// database of the shared test cluster, and a small libcurl client to call it.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/service.hpp"
#include "client/web/server.hpp"
#include "tests/backend/support/pg_cluster.hpp"

namespace nimbora::backend::testing {

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string, web::CaseLess> headers;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One request; `headers` as "Name: value". A failed transfer throws std::runtime_error.
HttpResponse httpRequest(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
                         const std::string& body = {});

class TestBackend {
 public:
  // `setup` runs on the Backend before the server starts (test routes, functions).
  explicit TestBackend(const TestDatabase& db, const std::function<void(Backend&)>& setup = {});
  ~TestBackend();

  Backend& backend() { return *backend_; }
  const Config& config() const { return backend_->config(); }
  std::string url(const std::string& path) const;
  // An access token for `userId`, valid for `ttl` (negative: already expired).
  std::string tokenFor(const std::string& userId, std::chrono::seconds ttl = std::chrono::hours(1)) const;

  // A request with the project's apikey, as `userId` when given (else without Authorization).
  HttpResponse call(const std::string& method, const std::string& path, const std::optional<std::string>& userId,
                    const std::string& body = {}, std::vector<std::string> headers = {});

 private:
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<web::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace nimbora::backend::testing
