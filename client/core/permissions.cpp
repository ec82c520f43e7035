/*
 * Fixed tables of roles, permissions and modules, with lookups by key. can finds the role with
 * findRole and then searches that role's permission span; requirePermission turns a false result
 * from can into an AppError. roleLabel and moduleLabel fall back to the key itself when nothing
 * matches. All tables are static arrays, so every span and pointer these functions return stays
 * valid for the life of the program.
 */
#include "client/core/permissions.hpp"

#include <algorithm>

#include "client/core/app_error.hpp"

namespace nimbora::core {

namespace {

// Admin holds all eight permissions, billing lacks settingsManage and usersManage, and sales has
// only two. The display order comes from kPermissions, not from these arrays.
constexpr std::string_view kAdmin[] = {perm::documentsCreate, perm::documentsVoid, perm::customersWrite,
                                       perm::itemsWrite,      perm::settingsManage, perm::usersManage,
                                       perm::saftExport,      perm::accountingPost};
constexpr std::string_view kBilling[] = {perm::documentsCreate, perm::documentsVoid, perm::customersWrite,
                                         perm::itemsWrite,      perm::saftExport,    perm::accountingPost};
constexpr std::string_view kSales[] = {perm::documentsCreate, perm::customersWrite};

// Each role's span points into the arrays above. The readonly role has an empty span, so can is
// false for every permission it is asked about.
const RoleInfo kRoles[] = {
    {"admin", "Administrador da empresa", kAdmin},
    {"billing", "Faturação", kBilling},
    {"sales", "Vendedor", kSales},
    {"readonly", "Só leitura", {}},
};

const PermissionInfo kPermissions[] = {
    {perm::documentsCreate, "Criar e emitir documentos"},
    {perm::documentsVoid, "Anular documentos"},
    {perm::customersWrite, "Gerir clientes"},
    {perm::itemsWrite, "Gerir produtos e serviços"},
    {perm::saftExport, "Exportar SAF-T"},
    {perm::accountingPost, "Lançar na contabilidade"},
    {perm::settingsManage, "Alterar definições da empresa"},
    {perm::usersManage, "Gerir utilizadores"},
};

const ModuleInfo kModules[] = {
    {module::invoicing, "Faturação"}, {module::inventory, "Inventário"}, {module::purchases, "Compras"},
    {module::treasury, "Tesouraria"}, {module::saft, "SAF-T (AO)"},      {module::accounting, "Contabilidade"},
};

}  // namespace

std::span<const RoleInfo> roles() { return kRoles; }

std::span<const PermissionInfo> permissions() { return kPermissions; }

// Linear, case-sensitive search. An unknown key, the empty key included, gives nullptr.
const RoleInfo* findRole(std::string_view key) {
  for (const auto& r : kRoles) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

std::string_view roleLabel(std::string_view key) {
  const auto* r = findRole(key);
  return r ? r->label : key;
}

// For example, can("sales", "documents.void") finds the sales role, searches its two entries
// without a match and returns false.
bool can(std::string_view role, std::string_view permission) {
  const auto* r = findRole(role);
  return r && std::find(r->permissions.begin(), r->permissions.end(), permission) != r->permissions.end();
}

// An unknown role also throws here, because can is false for it.
void requirePermission(std::string_view role, std::string_view permission) {
  if (!can(role, permission)) throw AppError("Não tem permissão para esta operação.", "forbidden");
}

std::span<const ModuleInfo> modules() { return kModules; }

// Same fallback as roleLabel: moduleLabel("x") returns "x".
std::string_view moduleLabel(std::string_view key) {
  for (const auto& m : kModules) {
    if (m.key == key) return m.label;
  }
  return key;
}

}  // namespace nimbora::core
