/*
 * Shapes calls to the backend `agt` function and reads its failures: it builds the request body,
 * maps a failed answer to an AppError, splits AGT's combined refusal text into code and text
 * pairs, and names the codes that send the series request to the fallback.
 */
#include "client/documents/agt_function.hpp"

#include "client/core/text.hpp"

namespace nimbora::documents {

nlohmann::json agtFunctionBody(std::string_view action, const std::string& tenantId, const nlohmann::json& body) {
  // A body that is not an object (array, null) is dropped; `action` and `tenantId` overwrite any
  // fields of the same name.
  nlohmann::json out = body.is_object() ? body : nlohmann::json::object();
  out["action"] = std::string(action);
  out["tenantId"] = tenantId;
  return out;
}

core::AppError agtFunctionError(int status, std::string_view responseBody) {
  if (status == 404) {
    return core::AppError("A função de comunicação com a AGT ainda não está implantada no servidor.",
                          core::codes::notAvailable);
  }
  // Parsing with exceptions off: a malformed answer becomes a discarded value and falls through to
  // the generic message.
  auto parsed = nlohmann::json::parse(responseBody, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) {
    auto error = parsed.find("error");
    if (error != parsed.end() && error->is_object()) {
      auto message = error->find("message");
      // A missing, non-text or empty message also falls through to the generic message.
      if (message != error->end() && message->is_string() && !message->get<std::string>().empty()) {
        auto code = error->find("code");
        return core::AppError(message->get<std::string>(),
                              code != error->end() && code->is_string() && !code->get<std::string>().empty()
                                  ? code->get<std::string>()
                                  : std::string(core::codes::error));
      }
    }
  }
  return core::AppError("Não foi possível contactar o servidor de comunicação com a AGT.", core::codes::notAvailable);
}

std::vector<AgtError> splitAgtErrors(std::string_view message) {
  std::vector<AgtError> out;
  std::size_t start = 0;
  // With `<=`, an empty message still runs the loop once and yields no parts.
  while (start <= message.size()) {
    const std::size_t bar = message.find(" | ", start);
    // Example: "E31: a | E48: b" gives {"E31","a"} and {"E48","b"}; a trailing " | " leaves an
    // empty part that the blank check skips.
    std::string_view part = message.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    const std::string trimmed = core::jsTrim(part);
    if (!trimmed.empty()) {
      const auto colon = trimmed.find(':');
      if (colon == std::string::npos) {
        out.push_back({"", trimmed});
      } else {
        std::string text = trimmed.substr(colon + 1);
        // Only one leading space is dropped, so "E31:  x" keeps " x".
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        out.push_back({trimmed.substr(0, colon), text});
      }
    }
    if (bar == std::string_view::npos) break;
    // Skips the three characters of " | ".
    start = bar + 3;
  }
  return out;
}

bool agtFallbackCode(std::string_view code) {
  return code == "not_configured" || code == "not_adhered" || code == "no_key" || code == "not_available";
}

}  // namespace nimbora::documents
