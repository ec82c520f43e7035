/*
 * Keeps hooks in one process-wide list and runs them in the order added, returning the first
 * answer.
 */
#include "client/shell/request_hooks.hpp"

#include <vector>

namespace nimbora::shell {

namespace {

std::vector<RequestHook>& hooks() {
  static std::vector<RequestHook> list;
  return list;
}

}  // namespace

void addRequestHook(RequestHook hook) { hooks().push_back(std::move(hook)); }

std::optional<web::Response> runRequestHooks(RequestContext& ctx) {
  for (const auto& hook : hooks()) {
    if (auto answer = hook(ctx)) return answer;
  }
  return std::nullopt;
}

}  // namespace nimbora::shell
