#pragma once
// The backend's error answer: HTTP status and the body { code, message, hint, details }, where
// code is a PostgreSQL SQL state or a REST-layer code ("PGRST116", "PGRST301", …).
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "backend/pq.hpp"
#include "client/web/http.hpp"

namespace nimbora::backend {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, const std::string& message, std::optional<std::string> hint = std::nullopt,
           std::optional<std::string> details = std::nullopt)
      : std::runtime_error(message), status(status), code(std::move(code)), hint(std::move(hint)), details(std::move(details)) {}

  int status;
  std::string code;
  std::optional<std::string> hint;
  std::optional<std::string> details;
};

// The HTTP status of a PostgreSQL error; `signedIn` turns a refused privilege of an anonymous
// caller into 401 instead of 403.
int statusForSqlState(const std::string& sqlState, bool signedIn = true);

// A statement's failure as the caller sees it. Server-side faults (a lost connection, a bug)
// keep their text for the log and answer a plain message.
ApiError fromPq(const pq::Error& error, bool signedIn = true);

web::Response errorResponse(const ApiError& error);
web::Response errorResponse(int status, const std::string& code, const std::string& message);

}  // namespace nimbora::backend
