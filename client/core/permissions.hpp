#pragma once
// Roles, permissions and company modules. Screens hide what a role may not do; services check
// again with requirePermission, so a refused change never happens whatever the page sent.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimbora::core {

namespace perm {
inline constexpr std::string_view documentsCreate = "documents.create";
inline constexpr std::string_view documentsVoid = "documents.void";
inline constexpr std::string_view customersWrite = "customers.write";
inline constexpr std::string_view itemsWrite = "items.write";
inline constexpr std::string_view settingsManage = "settings.manage";
inline constexpr std::string_view usersManage = "users.manage";
inline constexpr std::string_view saftExport = "saft.export";
inline constexpr std::string_view accountingPost = "accounting.post";
}  // namespace perm

// The company modules, by key (the keys of the company's `modules` map).
namespace module {
inline constexpr std::string_view invoicing = "invoicing";
inline constexpr std::string_view inventory = "inventory";
inline constexpr std::string_view purchases = "purchases";
inline constexpr std::string_view treasury = "treasury";
inline constexpr std::string_view saft = "saft";
inline constexpr std::string_view accounting = "accounting";
}  // namespace module

struct RoleInfo {
  std::string_view key;
  std::string_view label;
  std::span<const std::string_view> permissions;
};

std::span<const RoleInfo> roles();

// Every permission with its label, in the order the permission matrix lists them.
struct PermissionInfo {
  std::string_view key;
  std::string_view label;
};
std::span<const PermissionInfo> permissions();

const RoleInfo* findRole(std::string_view key);
// "Administrador da empresa", … ; the key itself for an unknown role.
std::string_view roleLabel(std::string_view key);
// False for an unknown role or permission.
bool can(std::string_view role, std::string_view permission);
// Throws AppError "Não tem permissão para esta operação." (forbidden) when the role lacks it.
void requirePermission(std::string_view role, std::string_view permission);

struct ModuleInfo {
  std::string_view key;
  std::string_view label;
};
std::span<const ModuleInfo> modules();
std::string_view moduleLabel(std::string_view key);

}  // namespace nimbora::core
