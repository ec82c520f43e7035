#pragma once
// Opening a URL with the desktop's default handler for its scheme. A Windows port replaces
// this file (ShellExecute).
#include <optional>
#include <string>

namespace nimbora::host {

// Nothing on success, otherwise the error text.
std::optional<std::string> openWithSystemHandler(const std::string& url);

}  // namespace nimbora::host
