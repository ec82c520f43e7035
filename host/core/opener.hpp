#pragma once
// The link opener: hands a URL to the system's default handler for its scheme (browser, mail
// program, dialler). Only mailto, tel, http and https are in scope.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/outcome.hpp"

namespace nimbora::host {

inline constexpr std::string_view kOpenerRefused =
    "Endereço recusado: só se abrem endereços mailto, tel, http e https.";

// The URL's scheme (lower case) when it is one the opener may open; http and https also need
// a host. Control characters and spaces are refused.
bool openerAllows(std::string_view url);

class Opener {
 public:
  // Launches with the system handler; nothing on success, else the error text.
  using Launcher = std::function<std::optional<std::string>(const std::string& url)>;

  // With a log file, URLs are appended to it (one a line) instead of launched: the desktop
  // check has no browser and must see what would have been opened.
  explicit Opener(Launcher launch, std::filesystem::path log = {});
  // NIMBORA_OPENER_LOG, when set.
  static std::filesystem::path logFromEnvironment();

  Outcome open(std::string_view url);

 private:
  Launcher launch_;
  std::filesystem::path log_;
  std::mutex logMutex_;
};

}  // namespace nimbora::host
