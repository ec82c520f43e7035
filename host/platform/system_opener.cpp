#include "host/platform/system_opener.hpp"

#include <gio/gio.h>

#include "host/platform/rendering.hpp"

namespace nimbora::host {

std::optional<std::string> openWithSystemHandler(const std::string& url) {
  // The handler runs with the user's environment, not the renderer the host chose for itself.
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const auto& [name, value] : userEnvironment()) {
    if (value) {
      g_app_launch_context_setenv(context, name.c_str(), value->c_str());
    } else {
      g_app_launch_context_unsetenv(context, name.c_str());
    }
  }
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (launched) return std::nullopt;
  std::string text = error && error->message ? error->message : "sem aplicação para este endereço";
  if (error) g_error_free(error);
  return text;
}

}  // namespace nimbora::host
