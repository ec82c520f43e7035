/*
 * Builds application errors and turns backend database failures into them, with user-facing
 * Portuguese messages and shared codes.
 */
#include "client/core/app_error.hpp"

#include <utility>

namespace nimbora::core {

AppError::AppError(std::string message, std::string code)
    : std::runtime_error(message), message_(std::move(message)), code_(std::move(code)) {
  // An empty code becomes the generic error code, so code() is never empty.
  if (code_.empty()) code_ = codes::error;
}

AppError mapDbError(const DbError& error, const DbErrorOptions& options) {
  const std::string& c = error.code;
  if (c == "23505") return AppError(options.duplicate.value_or("Este registo já existe."), codes::duplicate);
  // Refusals raised by server functions keep the backend's message and take a non-empty hint as
  // their code; otherwise they get the generic code.
  if (c == "P0001") {
    const bool hinted = error.hint && !error.hint->empty();
    return AppError(error.message, hinted ? *error.hint : codes::error);
  }
  if (c == "42501" || c == "PGRST301") return AppError("Não tem permissão para esta operação.", codes::forbidden);
  if (c == "23514") {
    return AppError("Há dados inválidos. Reveja os campos preenchidos (NIF, email, valores).", codes::validation);
  }
  if (c == "PGRST116") return AppError("Registo não encontrado.", codes::notFound);
  return AppError(error.message, codes::error);
}

}  // namespace nimbora::core
