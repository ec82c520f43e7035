/*
 * Builds the command palette. paletteCommands collects the quick actions and navigation entries
 * that the Access allows. paletteDialog renders them as hidden option items beside the visible
 * search box and list. paletteSearch answers the typed query from each registered search source
 * with more items of the same shape. Every item comes from entry(), which stores its group, target
 * and label as data attributes.
 */
#include "client/shell/palette.hpp"

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::shell {

using namespace web::html;
namespace mod = core::module;
namespace perm = core::perm;

namespace {

Node entry(const std::string& group, const std::string& label, const std::string& hint, const std::string& target,
           const std::string& iconName) {
  // Each item starts unselected, and its destination lives in data-href rather than in a link.
  Node li = el("li").cls("palette__item").attr("role", "option").attr("aria-selected", "false");
  li.attr("data-group", group).attr("data-href", target).attr("data-label", label);
  if (!iconName.empty()) li.add(icon(iconName));
  li.add(span(label).cls("palette__label"));
  if (!hint.empty()) li.add(span(hint).cls("palette__hint"));
  return li;
}

// UTF-8 code points of a trimmed text.
size_t codePoints(const std::string& s) {
  size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "ção" has 5 bytes but 3
  // code points, so the two-character minimum counts characters, not bytes.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::vector<PaletteCommand> paletteCommands(const Access& access) {
  std::vector<PaletteCommand> out;
  // Both creation actions share the documentsCreate permission; the product action below needs
  // itemsWrite instead.
  if (access.allows("", perm::documentsCreate)) {
    out.push_back({"Ações", "Novo documento", "N", "/documentos/novo", "plus"});
    out.push_back({"Ações", "Novo cliente", "", "/clientes?novo=1", "users"});
  }
  if (access.allows("", perm::itemsWrite)) out.push_back({"Ações", "Novo produto ou serviço", "", "/produtos?novo=1", "package"});
  // The main navigation and then the fiscal sub-navigation become "Ir para" entries in table
  // order, each filtered by its own module and permission.
  for (const auto& g : navigation()) {
    for (const auto& item : g.items) {
      if (access.allows(item.module, item.permission)) {
        out.push_back({"Ir para", std::string(item.label), "", std::string(item.path), std::string(item.icon)});
      }
    }
  }
  for (const auto& item : fiscalNavigation()) {
    if (access.allows(item.module, item.permission)) {
      out.push_back({"Ir para", std::string(item.label), "", std::string(item.path), std::string(item.icon)});
    }
  }
  const PaletteCommand extra[] = {{"Ir para", "Stock", "", "/inventario", "package"},
                                  {"Ir para", "Fornecedores", "", "/fornecedores", "truck"},
                                  {"Ir para", "Indique e ganhe", "", "/afiliados", "sparkles"}};
  // rules[i] gates extra[i]. Stock needs the inventory module, Fornecedores needs the purchases
  // module, and the referral page needs settingsManage, the same permission its route demands.
  const std::pair<std::string_view, std::string_view> rules[] = {
      {mod::inventory, ""}, {mod::purchases, ""}, {"", perm::settingsManage}};
  for (size_t i = 0; i < 3; ++i) {
    if (access.allows(rules[i].first, rules[i].second)) out.push_back(extra[i]);
  }
  return out;
}

Node paletteDialog(RequestContext& ctx, const Access& access) {
  (void)ctx;
  Node commands = ul().id("paleta-comandos").attr("hidden", "");
  for (const auto& c : paletteCommands(access)) commands.add(entry(c.group, c.label, c.hint, c.target, c.icon));
  return el("dialog").cls("palette").id("paleta").attr("aria-label", "Paleta de comandos")(
      div().cls("palette__input")(
          icon("search"),
          el("input")
              .attr("type", "text")
              .id("paleta-texto")
              .attr("aria-label", "Pesquisar ou executar comando")
              .attr("placeholder", "Pesquisar documentos, clientes, produtos ou comandos")
              .attr("autocomplete", "off")
              .attr("role", "combobox")
              .attr("aria-controls", "paleta-lista")
              .attr("aria-expanded", "true"),
          el("kbd").cls("kbd")(text("Esc"))),
      ul().cls("palette__list").id("paleta-lista").attr("role", "listbox").attr("aria-label", "Resultados"),
      std::move(commands), ul().id("paleta-resultados").attr("hidden", ""));
}

web::Response paletteSearch(RequestContext& ctx) {
  const std::string q = core::jsTrim(ctx.req.queryParam("q"));
  Node list = fragment();
  // Without a session, or below two code points, the reply is an empty fragment with status 200.
  if (ctx.core.session() && codePoints(q) >= 2) {
    for (const auto& source : ctx.registries().searchSources) {
      std::vector<SearchHit> hits;
      try {
        hits = source->search(ctx, q);
      } catch (const core::AppError& e) {
        // A source the backend cannot answer while offline leaves the others' results.
        if (e.code() != core::codes::offline) throw;
        continue;
      }
      // Each source is cut to its own limit, and the groups appear in the order the sources were
      // registered.
      if (hits.size() > source->limit()) hits.resize(source->limit());
      for (const auto& h : hits) list.add(entry(source->group(), h.label, h.hint, h.target, ""));
    }
  }
  return web::Response::html(list.str());
}

}  // namespace nimbora::shell
