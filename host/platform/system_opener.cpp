#include "host/platform/system_opener.hpp"

#include <gio/gio.h>

namespace nimbora::host {

std::optional<std::string> openWithSystemHandler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error && error->message ? error->message : "sem aplicação para este endereço";
  if (error) g_error_free(error);
  return text;
}

}  // namespace nimbora::host
