#pragma once
// The page-to-host command table. The page sends {"cmd": name, "args": {...}} as JSON text
// and gets back a JSON value or an error text. Exactly two commands exist; every other name
// is refused.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "host/core/local_key.hpp"
#include "host/core/opener.hpp"
#include "host/core/outcome.hpp"

namespace nimbora::host {

inline constexpr std::string_view kLocalKeyCommand = "local_key";
inline constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";
inline constexpr size_t kMaxMessageBytes = 64 * 1024;

class CommandTable {
 public:
  // Returns the JSON text of the result, or the rejection.
  using Handler = std::function<Outcome(const nlohmann::json& args)>;

  void add(std::string name, Handler handler);
  bool has(std::string_view name) const;

  Outcome invoke(std::string_view name, const nlohmann::json& args) const;
  // One message from the page (JSON text). A malformed message is refused.
  Outcome handleMessage(std::string_view message) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// The program's table: `local_key` and the opener's open-URL command.
CommandTable makeCommandTable(LocalKey& localKey, Opener& opener);

}  // namespace nimbora::host
