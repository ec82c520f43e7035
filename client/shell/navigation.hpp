#pragma once
// The navigation table of the sidebar and the command palette, filtered by the company's
// modules and the user's permissions.
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"

namespace nimbora::shell {

struct NavItem {
  std::string_view path;
  std::string_view label;
  std::string_view description;
  std::string_view module;      // empty: always on
  std::string_view permission;  // empty: everyone
  std::vector<std::string_view> also;
  bool exact = false;
  std::string_view icon;
};

struct NavGroup {
  std::string_view label;
  std::vector<NavItem> items;
};

const std::vector<NavGroup>& navigation();
// The fiscal sub-navigation ("/agt", "/saft", "/contabilidade").
const std::vector<NavItem>& fiscalNavigation();

// What the current user may see: items whose module is on and whose permission is held;
// groups left empty are dropped.
struct Access {
  std::string role;
  const companies::Modules* modules = nullptr;  // null while no company is loaded: all on
  bool allows(std::string_view module, std::string_view permission) const;
};
std::vector<NavGroup> visibleNavigation(const Access& access);

// Active when the path is the item's (exactly for "/"), below it, or equal to or below one of
// its `also` paths.
bool isActive(const NavItem& item, std::string_view currentPath);

}  // namespace nimbora::shell
