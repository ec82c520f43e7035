#pragma once
// Server functions called as POST /rest/v1/rpc/<name> with one JSON object of `p_` parameters.
// Only names registered here can be called; each runs in the caller's transaction.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/db_pool.hpp"
#include "backend/request_user.hpp"

namespace nimbora::backend {

struct RpcCall {
  Transaction& tx;
  const RequestUser& user;
  const nlohmann::json& params;  // an object whose keys all start with "p_"

  // The parameter, or ApiError 400 (P0001, hint "validation") naming it when missing or not text.
  std::string text(const std::string& name) const;
};

using RpcFunction = std::function<nlohmann::json(RpcCall&)>;

class RpcRegistry {
 public:
  // `signedIn`: the caller must carry a user's token (401 otherwise).
  void add(std::string name, RpcFunction function, bool signedIn = true);
  struct Entry {
    RpcFunction function;
    bool signedIn = true;
  };
  const Entry* find(std::string_view name) const;

 private:
  std::map<std::string, Entry, std::less<>> functions_;
};

// The functions this build serves.
void registerBuiltInFunctions(RpcRegistry& registry);

}  // namespace nimbora::backend
