#pragma once
// The command palette: its commands (filtered by module and permission) rendered into the
// layout, and the global search over the sources the features register.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/navigation.hpp"
#include "client/shell/registries.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

struct PaletteCommand {
  std::string group;  // "Ações" or "Ir para"
  std::string label;
  std::string hint;
  std::string target;
  std::string icon;
};
std::vector<PaletteCommand> paletteCommands(const Access& access);

web::html::Node paletteDialog(RequestContext& ctx, const Access& access);
// GET /pesquisa?q=: the result groups as palette entries (nothing under 2 characters).
web::Response paletteSearch(RequestContext& ctx);

}  // namespace nimbora::shell
