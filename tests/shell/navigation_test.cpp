/*
 * Tests for the side navigation. `visibleNavigation` filters the groups by a role and an optional
 * modules switch, and `isActive` decides which item is highlighted for a path.
 */
#include <gtest/gtest.h>

#include "client/shell/navigation.hpp"

using namespace nimbora::shell;

namespace {

// Flattens the groups in order, so an equality check also checks the order of the items.
std::vector<std::string> paths(const std::vector<NavGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) {
    for (const auto& i : g.items) out.emplace_back(i.path);
  }
  return out;
}

// An unknown path throws, which fails the test instead of returning a reference to nothing.
const NavItem& item(std::string_view path) {
  for (const auto& g : navigation()) {
    for (const auto& i : g.items) {
      if (i.path == path) return i;
    }
  }
  throw std::runtime_error("no item");
}

}  // namespace

TEST(Navigation, FiltersByModuleAndPermission) {
  nimbora::companies::Modules noPurchases, noInvoicing;
  noPurchases.purchases = false;
  noInvoicing.invoicing = false;
  using V = std::vector<std::string>;
  const V all = {"/", "/vendas", "/documentos", "/transacoes", "/clientes", "/produtos", "/compras",
                 "/fiscal", "/templates", "/definicoes/empresa", "/ajuda"};
  // With no modules given, nothing is filtered by module, so the admin sees all eleven items.
  EXPECT_EQ(paths(visibleNavigation({"admin", nullptr})), all);
  // Readers do not sell.
  auto readonly = paths(visibleNavigation({"readonly", nullptr}));
  EXPECT_EQ(std::count(readonly.begin(), readonly.end(), "/vendas"), 0);
  // The read-only role loses exactly one item, `/vendas`.
  EXPECT_EQ(readonly.size(), all.size() - 1);
  auto purchasesOff = paths(visibleNavigation({"admin", &noPurchases}));
  EXPECT_EQ(std::count(purchasesOff.begin(), purchasesOff.end(), "/compras"), 0);
  // Without invoicing, "Compras" is all that is left of "Gestão" and "Início" of "Operações".
  auto groups = visibleNavigation({"admin", &noInvoicing});
  EXPECT_EQ(paths(groups), (V{"/", "/compras", "/fiscal", "/templates", "/definicoes/empresa", "/ajuda"}));
  // The first group keeps only "/".
  EXPECT_EQ(groups[0].items.size(), 1u);
}

TEST(Navigation, ActiveRuleUsesExactHomeAndAlsoPaths) {
  struct Case {
    const char* item;
    const char* path;
    bool active;
  } cases[] = {
      {"/", "/", true},
      {"/", "/documentos", false},
      {"/documentos", "/documentos/novo", true},
      {"/documentos", "/documentosx", false},
      {"/transacoes", "/verificar-conta", true},
      {"/produtos", "/inventario/2026", true},
      {"/compras", "/fornecedores", true},
      {"/fiscal", "/saft", true},
      {"/fiscal", "/saftx", false},
      {"/definicoes/empresa", "/definicoes/series", true},
  };
  // Home matches only exactly. Other items match their own path and deeper segments but not a
  // longer word: `/documentosx` and `/saftx` fail. They also match related paths, such as `/saft`
  // for `/fiscal`.
  for (const auto& c : cases) EXPECT_EQ(isActive(item(c.item), c.path), c.active) << c.item << " @ " << c.path;
}
