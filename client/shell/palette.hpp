#pragma once
// The command palette: its commands (filtered by module and permission) rendered into the
// layout, and the global search over the sources the features register.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/navigation.hpp"
#include "client/shell/request_context.hpp"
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

struct SearchHit {
  std::string label;
  std::string hint;
  std::string target;
};

// A source of the global search ("Documentos", "Clientes", "Produtos"), queried with the typed
// text (trimmed, at least 2 characters) for at most `limit` hits.
class SearchSource {
 public:
  virtual ~SearchSource() = default;
  virtual std::string group() const = 0;
  virtual size_t limit() const = 0;
  virtual std::vector<SearchHit> search(RequestContext& ctx, const std::string& text) const = 0;
};
// Sources answer in the order they were added; features add theirs while the App starts.
void addSearchSource(std::shared_ptr<const SearchSource> source);

web::html::Node paletteDialog(RequestContext& ctx, const Access& access);
// GET /pesquisa?q=: the result groups as palette entries (nothing under 2 characters).
web::Response paletteSearch(RequestContext& ctx);

}  // namespace nimbora::shell
