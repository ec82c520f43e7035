/*
 * Tests loadConfig, which reads settings from an optional file and an environment lookup. envOf
 * turns a map into that lookup, complete supplies the three required settings, and errorOf returns
 * the ConfigError message, or empty on success. The tests check that each missing or bad setting
 * is named in the error without the secret appearing, that the environment overrides the file, and
 * that an unknown name in the file is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "backend/config.hpp"

namespace nimbora::backend {
namespace {

// Long enough to be accepted, and distinctive enough that finding it in an error message would
// mean the value was echoed.
const std::string kSecret(40, 's');

Environment envOf(std::map<std::string, std::string> values) {
  // The map is captured by value, so the lookup stays valid after envOf returns.
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::map<std::string, std::string> complete() {
  return {{"NIMBORA_DATABASE_URL", "host=/tmp dbname=x user=nimbora_api"},
          {"NIMBORA_JWT_SECRET", kSecret},
          {"NIMBORA_PUBLISHABLE_KEY", "pk-test"}};
}

std::string errorOf(const std::map<std::string, std::string>& env) {
  try {
    loadConfig(std::nullopt, envOf(env));
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "";
}

TEST(Config, RefusesToStartWithoutASecretAndNamesTheSetting) {
  struct Case {
    std::string drop;
    std::map<std::string, std::string> set;
    std::string named;
  };
  // `drop` removes a key and `set` overrides values. Erasing "" removes nothing, so the override
  // cases keep all three required settings. A publishable key equal to the JWT secret is refused.
  const Case cases[] = {
      {"NIMBORA_DATABASE_URL", {}, "NIMBORA_DATABASE_URL"},
      {"NIMBORA_JWT_SECRET", {}, "NIMBORA_JWT_SECRET"},
      {"NIMBORA_PUBLISHABLE_KEY", {}, "NIMBORA_PUBLISHABLE_KEY"},
      {"", {{"NIMBORA_JWT_SECRET", ""}}, "NIMBORA_JWT_SECRET"},
      {"", {{"NIMBORA_JWT_SECRET", "short"}}, "NIMBORA_JWT_SECRET"},
      {"", {{"NIMBORA_PUBLISHABLE_KEY", kSecret}}, "NIMBORA_PUBLISHABLE_KEY"},
      {"", {{"NIMBORA_PORT", "80a"}}, "NIMBORA_PORT"},
      {"", {{"NIMBORA_DB_POOL_SIZE", "0"}}, "NIMBORA_DB_POOL_SIZE"},
  };
  for (const auto& c : cases) {
    auto env = complete();
    env.erase(c.drop);
    for (const auto& [k, v] : c.set) env[k] = v;
    std::string error = errorOf(env);
    EXPECT_NE(error.find(c.named), std::string::npos) << c.drop << " → " << error;
    // The error names the setting, never its value.
    EXPECT_EQ(error.find(kSecret), std::string::npos);
  }
  EXPECT_EQ(errorOf(complete()), "");
}

TEST(Config, FileThenEnvironmentAndMisspeltNamesRefused) {
  auto file = std::filesystem::temp_directory_path() / ("nimbora-backend-config-" + std::to_string(::getpid()));
  {
    std::ofstream out(file);
    // Spaces around = and quotes around a value are stripped, as the assertions below show, and #
    // starts a comment line.
    out << "# backend\nNIMBORA_DATABASE_URL = host=/a dbname=b\nNIMBORA_JWT_SECRET=\"" << kSecret
        << "\"\nNIMBORA_PUBLISHABLE_KEY=pk-file\nNIMBORA_PORT=6000\n";
  }
  // NIMBORA_PORT is 6000 in the file and 7000 in the environment; the environment wins.
  Config c = loadConfig(file, envOf({{"NIMBORA_PORT", "7000"}}));
  EXPECT_EQ(c.databaseUrl, "host=/a dbname=b");
  EXPECT_EQ(c.jwtSecret, kSecret);
  EXPECT_EQ(c.publishableKey, "pk-file");
  EXPECT_EQ(c.port, 7000);

  {
    // A misspelt name appended to the otherwise valid file must make loading fail and be named in
    // the error.
    std::ofstream out(file, std::ios::app);
    out << "NIMBORA_JWT_SECRTE=oops\n";
  }
  try {
    loadConfig(file, envOf({}));
    ADD_FAILURE() << "a misspelt setting was accepted";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("NIMBORA_JWT_SECRTE"), std::string::npos) << e.what();
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace nimbora::backend
