#pragma once
// The application error: what every service throws for an expected failure. Screens show
// `message` unchanged (a toast) and only a few callers look at `code`.
#include <optional>
#include <stdexcept>
#include <string>

namespace nimbora::core {

class AppError : public std::runtime_error {
 public:
  explicit AppError(std::string message, std::string code = "error");

  const std::string& message() const noexcept { return message_; }
  const std::string& code() const noexcept { return code_; }

 private:
  std::string message_;
  std::string code_;
};

// Codes shared across the client; areas add their own ("immutable", "insufficient_stock", …).
namespace codes {
inline constexpr const char* error = "error";
inline constexpr const char* duplicate = "duplicate";
inline constexpr const char* forbidden = "forbidden";
inline constexpr const char* validation = "validation";
inline constexpr const char* notFound = "not_found";
inline constexpr const char* offline = "offline";
inline constexpr const char* invalidState = "invalid_state";
inline constexpr const char* notAvailable = "not_available";
}  // namespace codes

// A failure reported by the backend (or by the local store in the same terms): a PostgreSQL SQL
// state or a REST-layer code such as "PGRST116", the backend's message and, for refusals raised
// by server functions, a short hint that becomes the application error's code.
struct DbError {
  std::string code;
  std::string message;
  std::optional<std::string> hint;
  std::string details;
};

struct DbErrorOptions {
  // Message for unique-key violations, in place of the generic one.
  std::optional<std::string> duplicate;
};

AppError mapDbError(const DbError& error, const DbErrorOptions& options = {});

}  // namespace nimbora::core
