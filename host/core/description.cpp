/*
 * Works out the per-user data folder and fills a Description from build settings. The folder comes
 * from the environment, with the password database as the fallback. Config, web-view data and
 * cache are placed under that folder, and the Description lists the two command names the table
 * registers.
 */
#include "host/core/description.hpp"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "client/core/settings.hpp"
#include "host/core/commands.hpp"

namespace nimbora::host {

namespace {

std::filesystem::path passwdHome() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::string buf(16384, '\0');
  // getpwuid_r stores the entry's strings in buf; a failed call, no entry or an empty home all
  // give an empty path, which the caller treats as not found.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || !*pw.pw_dir) {
    return {};
  }
  return pw.pw_dir;
}

}  // namespace

std::filesystem::path userDataDir(const Environment& env, std::string_view applicationId) {
  const std::string id(applicationId);
  // Only an absolute XDG_DATA_HOME counts; a relative or empty value falls through to HOME.
  if (const char* xdg = env("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / id;
  std::filesystem::path home;
  if (const char* h = env("HOME"); h && *h == '/') home = h;
  if (home.empty()) home = passwdHome();
  if (home.empty()) throw std::runtime_error("pasta pessoal desconhecida");
  return home / ".local/share" / id;
}

Description describe(const Environment& env) {
  Description d;
  d.applicationId = std::string(core::applicationId);
  d.productName = std::string(core::productName);
  d.version = std::string(core::version);
  d.window.title = d.productName;
  d.dataDir = userDataDir(env, d.applicationId);
  std::error_code ec;
  // configPath stays empty unless the file is a regular file; an error during the check sets ec
  // and leaves it empty instead of throwing.
  if (std::filesystem::is_regular_file(d.dataDir / "config.json", ec)) d.configPath = d.dataDir / "config.json";
  d.webViewDataDir = d.dataDir / "webview" / "data";
  d.webViewCacheDir = d.dataDir / "webview" / "cache";
  d.commands = {std::string(kLocalKeyCommand), std::string(kOpenUrlCommand)};
  return d;
}

}  // namespace nimbora::host
