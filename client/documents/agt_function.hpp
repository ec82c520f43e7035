#pragma once
// The backend's `agt` server function, as the remote series service (and later the AGT
// workspace) calls it: the JSON body carries `action`, `tenantId` (the current company) and the
// action's fields. The transport is the remote backend's; what is fixed here is the call and how
// its failures read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/context.hpp"
#include "client/documents/series.hpp"

namespace nimbora::documents {

class AgtFunctionClient {
 public:
  virtual ~AgtFunctionClient() = default;
  // `callAgtFunction`: the function's JSON answer, or an AppError as agtFunctionError maps it.
  virtual nlohmann::json callAgtFunction(core::Context& ctx, std::string_view action, const nlohmann::json& body) = 0;
};

// The request body: the body's fields plus `action` and `tenantId`.
nlohmann::json agtFunctionBody(std::string_view action, const std::string& tenantId, const nlohmann::json& body);

// A failed call as the user sees it: status 404 means the function is not deployed; an answer
// carrying error.message gives that message and error.code (default "error"); anything else
// (no answer, unreadable answer) is "Não foi possível contactar…". `status` 0 means no answer.
core::AppError agtFunctionError(int status, std::string_view responseBody);

// AGT's refusals arrive as one message "E31: texto | E48: texto"; each part splits at its first
// ":" into the code and the text after ": " (the whole part as the text when there is no colon).
std::vector<AgtError> splitAgtErrors(std::string_view message);

// The codes after which the remote series request falls back to the backend's own simulator
// (`request_series`): no AGT connection configured or possible.
bool agtFallbackCode(std::string_view code);

}  // namespace nimbora::documents
