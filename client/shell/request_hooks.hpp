#pragma once
// Checks that run on every routed request once the session is loaded, before the route's
// handler. A hook may change the request's state (end an expired session) and may answer the
// request itself; the first answer wins and the route is not run. Features add theirs while the
// App starts.
#include <functional>
#include <optional>

#include "client/shell/request_context.hpp"

namespace nimbora::shell {

using RequestHook = std::function<std::optional<web::Response>(RequestContext&)>;
void addRequestHook(RequestHook hook);
std::optional<web::Response> runRequestHooks(RequestContext& ctx);

}  // namespace nimbora::shell
