#pragma once
// The application description: build settings, the window, the application origin, the
// per-user folders and the command table's names. Built once at start-up, before anything else.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace nimbora::host {

struct WindowSettings {
  std::string label = "main";
  std::string title = "Nimbora+";
  int width = 1280;  // inner size, logical pixels
  int height = 800;
  int minWidth = 960;
  int minHeight = 600;
  std::string startRoute = "/login";
};

struct Description {
  std::string applicationId;  // names the single-instance guard and the per-user data folder
  std::string productName;
  std::string version;
  // The application origin: a custom scheme, the same on every run, because the web view keeps
  // the client's storage per origin.
  std::string scheme = "nimbora";
  std::string originHost = "app";
  WindowSettings window;
  std::filesystem::path dataDir;          // $XDG_DATA_HOME/<applicationId>
  std::filesystem::path configPath;       // <dataDir>/config.json when present
  std::filesystem::path webViewDataDir;   // cookies, local storage: kept across runs and updates
  std::filesystem::path webViewCacheDir;
  std::vector<std::string> commands;      // the page-to-host command table

  std::string origin() const { return scheme + "://" + originHost; }
  std::string startUrl() const { return origin() + window.startRoute; }
};

using Environment = std::function<const char*(const char* name)>;

// $XDG_DATA_HOME/<id> when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/<id>,
// else the password database's home directory. Throws when no home can be found.
std::filesystem::path userDataDir(const Environment& env, std::string_view applicationId);

Description describe(const Environment& env);

}  // namespace nimbora::host
