#pragma once
// nimbora-backend's settings: a file of NIMBORA_NAME=value lines (# starts a comment), then the
// environment's NIMBORA_* variables, which win. There is no default for a secret or for the
// database: without one the backend does not start, and the error names the setting.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nimbora::backend {

struct Config {
  std::string databaseUrl;         // NIMBORA_DATABASE_URL: libpq URL or key=value, as nimbora_api
  std::string listenAddress = "127.0.0.1";  // NIMBORA_LISTEN_ADDRESS
  int port = 54330;                // NIMBORA_PORT (0: any free port)
  std::string jwtSecret;           // NIMBORA_JWT_SECRET: HS256 key of the access tokens, 32 bytes or more
  std::string publishableKey;      // NIMBORA_PUBLISHABLE_KEY: the clients' `apikey`
  std::size_t poolSize = 8;        // NIMBORA_DB_POOL_SIZE: PostgreSQL sessions
  unsigned workers = 0;            // NIMBORA_WORKERS: request threads (0: the server's default)
  std::size_t maxRows = 1000;      // NIMBORA_MAX_ROWS: most rows one read answers
  std::chrono::milliseconds statementTimeout{30000};  // NIMBORA_STATEMENT_TIMEOUT_MS
  bool log = true;                 // NIMBORA_LOG: one line per request
};

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one variable of the environment (nullopt when unset).
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
Environment processEnvironment();

// Throws ConfigError naming the setting that is missing or wrong. A NIMBORA_ name in the file
// that is not a setting is an error too (a misspelt secret would otherwise go unnoticed).
Config loadConfig(const std::optional<std::filesystem::path>& file, const Environment& env = processEnvironment());

// One setting by name from the same places (the file, then the environment), for commands that
// need only that one: NIMBORA_MIGRATE_DATABASE_URL, the owner role's URL that `migrate` uses.
std::optional<std::string> settingValue(const std::optional<std::filesystem::path>& file, std::string_view name,
                                        const Environment& env = processEnvironment());

}  // namespace nimbora::backend
