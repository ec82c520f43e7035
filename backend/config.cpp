/*
 * Reads nimbora-backend's settings into a Config. An optional file of NAME=value lines is parsed
 * first, then each known NIMBORA_ variable found in the environment replaces the file's value, and
 * every setting is checked before it is stored. A missing, malformed or out-of-range value throws
 * ConfigError with a message naming the setting. settingValue reads a single setting from the same
 * places without building a Config.
 */
#include "backend/config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace nimbora::backend {

namespace {

constexpr std::size_t kMinSecretBytes = 32;

// The only names a file may define and the only variables read from the environment; main reads
// the auth service's names through settingValue from the same file.
const std::vector<std::string>& knownNames() {
  static const std::vector<std::string> names{
      "NIMBORA_DATABASE_URL", "NIMBORA_LISTEN_ADDRESS", "NIMBORA_PORT",     "NIMBORA_JWT_SECRET",
      "NIMBORA_PUBLISHABLE_KEY", "NIMBORA_DB_POOL_SIZE", "NIMBORA_WORKERS", "NIMBORA_MAX_ROWS",
      "NIMBORA_STATEMENT_TIMEOUT_MS", "NIMBORA_LOG", "NIMBORA_MIGRATE_DATABASE_URL",
      // the auth service's (backend/auth/deployment.hpp)
      "NIMBORA_SITE_URL", "NIMBORA_SMTP_URL", "NIMBORA_SMTP_FROM", "NIMBORA_SMTP_USER", "NIMBORA_SMTP_PASSWORD",
      "NIMBORA_AUTH_REDIRECT_ORIGINS", "NIMBORA_ACCESS_TOKEN_TTL"};
  return names;
}

// Drops spaces and tabs at both ends, and a trailing carriage return left by CRLF line endings.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

std::map<std::string, std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ConfigError("não foi possível ler o ficheiro de configuração " + file.string());
  std::map<std::string, std::string> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    // Blank lines and lines starting with # are skipped; a # after a value stays part of the
    // value.
    if (t.empty() || t.front() == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) {
      throw ConfigError(file.string() + ":" + std::to_string(number) + ": esperava NOME=valor");
    }
    std::string name = trim(std::string_view(t).substr(0, eq));
    std::string value = trim(std::string_view(t).substr(eq + 1));
    // One pair of matching quotes is removed: NAME="a b" gives a b, while a value opening with "
    // and closing with ' keeps both quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (std::find(knownNames().begin(), knownNames().end(), name) == knownNames().end()) {
      throw ConfigError(file.string() + ":" + std::to_string(number) + ": definição desconhecida " + name);
    }
    // A name repeated in the file keeps its last value.
    out[name] = value;
  }
  return out;
}

template <class T>
T number(const std::string& name, const std::string& value, T min, T max) {
  T out{};
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size() || out < min || out > max) {
    throw ConfigError(name + " tem de ser um número entre " + std::to_string(min) + " e " + std::to_string(max));
  }
  return out;
}

}  // namespace

Environment processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv runs at each call, so the Environment sees variables as they are when asked.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

Config loadConfig(const std::optional<std::filesystem::path>& file, const Environment& env) {
  std::map<std::string, std::string> values;
  if (file) values = readFile(*file);
  for (const auto& name : knownNames()) {
    // Environment values replace the file's even when empty, and get treats an empty value as
    // unset, so an empty variable hides the file's value.
    if (auto v = env(name)) values[name] = *v;
  }
  auto get = [&](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  auto required = [&](const char* name) {
    auto v = get(name);
    if (!v) throw ConfigError(std::string("falta a definição ") + name + " (no ficheiro de configuração ou no ambiente)");
    return *v;
  };

  Config c;
  c.databaseUrl = required("NIMBORA_DATABASE_URL");
  c.jwtSecret = required("NIMBORA_JWT_SECRET");
  // Length is counted in bytes, so 32 ASCII characters is the shortest secret accepted.
  if (c.jwtSecret.size() < kMinSecretBytes) {
    throw ConfigError("NIMBORA_JWT_SECRET tem de ter pelo menos " + std::to_string(kMinSecretBytes) + " caracteres");
  }
  c.publishableKey = required("NIMBORA_PUBLISHABLE_KEY");
  if (c.publishableKey == c.jwtSecret) {
    throw ConfigError("NIMBORA_PUBLISHABLE_KEY é pública: não pode ser igual a NIMBORA_JWT_SECRET");
  }
  if (auto v = get("NIMBORA_LISTEN_ADDRESS")) c.listenAddress = *v;
  // Example: NIMBORA_PORT=70000 throws, while 0 is accepted.
  if (auto v = get("NIMBORA_PORT")) c.port = number<int>("NIMBORA_PORT", *v, 0, 65535);
  if (auto v = get("NIMBORA_DB_POOL_SIZE")) c.poolSize = number<std::size_t>("NIMBORA_DB_POOL_SIZE", *v, 1, 500);
  if (auto v = get("NIMBORA_WORKERS")) c.workers = number<unsigned>("NIMBORA_WORKERS", *v, 0, 1024);
  if (auto v = get("NIMBORA_MAX_ROWS")) c.maxRows = number<std::size_t>("NIMBORA_MAX_ROWS", *v, 1, 1000000);
  if (auto v = get("NIMBORA_STATEMENT_TIMEOUT_MS")) {
    c.statementTimeout = std::chrono::milliseconds(number<long>("NIMBORA_STATEMENT_TIMEOUT_MS", *v, 0, 3600000));
  }
  if (auto v = get("NIMBORA_LOG")) {
    if (*v != "0" && *v != "1") throw ConfigError("NIMBORA_LOG tem de ser 0 ou 1");
    c.log = *v == "1";
  }
  return c;
}

std::optional<std::string> settingValue(const std::optional<std::filesystem::path>& file, std::string_view name,
                                        const Environment& env) {
  // Unlike loadConfig, the environment is asked first, and the file is read only when the variable
  // is unset or empty; the file is parsed again on every call, so an unknown name in it throws
  // here too.
  if (auto v = env(name); v && !v->empty()) return v;
  if (!file) return std::nullopt;
  auto values = readFile(*file);
  auto it = values.find(std::string(name));
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace nimbora::backend
