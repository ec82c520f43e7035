/*
 * Holds the static main and fiscal navigation tables and filters them by Access. An item is shown
 * when its module is empty, the switches are unknown or the module is on, and when its permission
 * is empty or held by the role. Groups left with no items are dropped. isActive finds the current
 * item by exact match, or by a path prefix at a segment boundary against the item path and its
 * extra paths.
 */
#include "client/shell/navigation.hpp"

#include "client/core/permissions.hpp"

namespace nimbora::shell {

namespace {

namespace mod = core::module;
namespace perm = core::perm;

bool atOrBelow(std::string_view path, std::string_view base) {
  if (path == base) return true;
  // A prefix counts only at a '/' boundary: base "/vendas" matches "/vendas/3" but not "/vendasx".
  // Base "/" therefore matches only "/" itself or paths beginning "//", which is why Início is
  // marked exact.
  return path.size() > base.size() && path.substr(0, base.size()) == base && path[base.size()] == '/';
}

}  // namespace

const std::vector<NavGroup>& navigation() {
  // The fields are positional, as the entries show: path, label, a description, module,
  // permission, extra paths used by isActive, the exact flag and the icon name.
  static const std::vector<NavGroup> groups = {
      {"Operações",
       {
           {"/", "Início", "Resumo do negócio", "", "", {}, true, "house"},
           {"/vendas", "Vender", "Ponto de venda e caixa", mod::invoicing, perm::documentsCreate, {}, false, "shopping-cart"},
           {"/documentos", "Documentos", "Faturas, recibos e proformas", mod::invoicing, "", {}, false, "file-text"},
           {"/transacoes", "Pagamentos", "Recibos e pagamentos recebidos", mod::invoicing, "", {"/verificar-conta"}, false,
            "wallet"},
       }},
      {"Gestão",
       {
           {"/clientes", "Clientes", "Clientes e dados fiscais", mod::invoicing, "", {}, false, "users"},
           {"/produtos", "Produtos", "Catálogo, preços e stock", mod::invoicing, "", {"/inventario"}, false, "package"},
           {"/compras", "Compras", "Compras e fornecedores", mod::purchases, "", {"/fornecedores"}, false, "truck"},
       }},
      {"Fiscal",
       {
           {"/fiscal", "Fiscal e contas", "AGT, SAF-T e contabilidade", "", "", {"/agt", "/saft", "/contabilidade"}, false,
            "landmark"},
       }},
      {"Configurações",
       {
           {"/templates", "Modelos de fatura", "Aspeto das suas faturas", "", "", {}, false, "palette"},
           {"/definicoes/empresa", "Configurações", "Empresa, utilizadores e impostos", "", "", {"/definicoes"}, false,
            "settings"},
       }},
      {"Apoio",
       {
           {"/ajuda", "Ajuda e apoio", "App Windows e contactos", "", "", {}, false, "life-buoy"},
       }},
  };
  return groups;
}

const std::vector<NavItem>& fiscalNavigation() {
  static const std::vector<NavItem> items = {
      {"/agt", "Estado na AGT", "Documentos por comunicar ou recusados", mod::invoicing, perm::saftExport, {}, false, "send"},
      {"/saft", "SAF-T (AO)", "Exportação para a AGT", mod::saft, "", {}, false, "file-code"},
      {"/contabilidade", "Contabilidade", "PGC-AO, IVA e balancetes", mod::accounting, "", {}, false, "book-open"},
  };
  return items;
}

bool Access::allows(std::string_view module, std::string_view permission) const {
  // When modules is null (no company record), the module test is skipped.
  if (!module.empty() && modules && !modules->enabled(module)) return false;
  return permission.empty() || core::can(role, permission);
}

std::vector<NavGroup> visibleNavigation(const Access& access) {
  std::vector<NavGroup> out;
  for (const auto& g : navigation()) {
    // Matching items are copied into new groups, so the result does not refer to the static table.
    NavGroup kept{g.label, {}};
    for (const auto& item : g.items) {
      if (access.allows(item.module, item.permission)) kept.items.push_back(item);
    }
    if (!kept.items.empty()) out.push_back(std::move(kept));
  }
  return out;
}

bool isActive(const NavItem& item, std::string_view currentPath) {
  if (item.exact ? currentPath == item.path : atOrBelow(currentPath, item.path)) return true;
  // Example: on /agt/7 the "Fiscal e contas" item is active through its extra path "/agt",
  // although its own path is "/fiscal".
  for (auto also : item.also) {
    if (atOrBelow(currentPath, also)) return true;
  }
  return false;
}

}  // namespace nimbora::shell
