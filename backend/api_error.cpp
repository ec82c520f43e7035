/*
 * Maps a PostgreSQL error to an HTTP answer. statusForSqlState looks first at a few exact SQL
 * states and then at the two-character class, with 500 as the fallback. fromPq uses that status to
 * choose between the statement's own text, hint and detail and a fixed message. errorResponse
 * renders an ApiError as the JSON body {code, message, hint, details} with its status, and the
 * three-argument overload builds the ApiError first.
 */
#include "backend/api_error.hpp"

#include <nlohmann/json.hpp>

namespace nimbora::backend {

int statusForSqlState(const std::string& s, bool signedIn) {
  // The class is the first two characters: "08006" gives "08" and so 503. Exact states are tested
  // before classes, so "23505" gives 409 rather than the 400 of class "23", and "42501" gives 401
  // or 403 rather than the 400 of class "42".
  auto cls = s.substr(0, 2);
  if (s == "42501") return signedIn ? 403 : 401;
  if (s == "42P01") return 404;
  if (s == "23503" || s == "23505") return 409;
  if (s == "25006") return 405;
  if (s == "57014") return 504;
  if (cls == "08" || cls == "53") return 503;
  if (cls == "09" || cls == "0L" || cls == "0P" || cls == "28") return 403;
  if (cls == "21" || cls == "22" || cls == "23" || cls == "42" || cls == "P0" || cls == "2F") return 400;
  if (cls == "40") return 409;
  return 500;
}

ApiError fromPq(const pq::Error& e, bool signedIn) {
  const int status = statusForSqlState(e.sqlState(), signedIn);
  // Statuses of 500 and above drop the server's text, hint and detail; 503 gets its own message
  // and every other one the generic one.
  if (status >= 500) {
    return ApiError(status, e.sqlState(), status == 503 ? "Base de dados indisponível." : "Erro interno.");
  }
  // An empty hint or detail becomes an absent optional, so it is rendered as JSON null rather than
  // "".
  auto opt = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
  return ApiError(status, e.sqlState(), e.what(), opt(e.hint()), opt(e.detail()));
}

web::Response errorResponse(const ApiError& error) {
  nlohmann::json body{{"code", error.code},
                      {"message", error.what()},
                      {"hint", error.hint ? nlohmann::json(*error.hint) : nlohmann::json()},
                      {"details", error.details ? nlohmann::json(*error.details) : nlohmann::json()}};
  // The replace handler puts a substitute in place of invalid UTF-8 in a database message instead
  // of letting dump throw while an error is being reported.
  auto r = web::Response::json(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), error.status);
  // Only 401 answers name the Bearer scheme.
  if (error.status == 401) r.header("WWW-Authenticate", "Bearer");
  return r;
}

web::Response errorResponse(int status, const std::string& code, const std::string& message) {
  return errorResponse(ApiError(status, code, message));
}

}  // namespace nimbora::backend
