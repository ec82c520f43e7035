/*
 * Checks the role rules of the core permissions module: which role holds which permission and
 * under what label, the forbidden error that requirePermission raises, the module catalogue, and
 * that the permission list behind the settings matrix names every permission a role holds exactly
 * once. Each test calls the free functions directly, with no fixture or shared state.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"

using namespace nimbora::core;

TEST(Permissions, RoleTable) {
  const char* all[] = {"documents.create", "documents.void", "customers.write", "items.write",
                       "settings.manage",  "users.manage",   "saft.export",     "accounting.post"};
  // Which of the eight each role holds, in the order above.
  struct Case {
    const char* role;
    const char* label;
    // Each character is '1' or '0' for the permission at the same index in all; for example
    // billing's "11110011" grants the first four and the last two, so settings.manage and
    // users.manage are refused.
    const char* mask;
  } cases[] = {
      {"admin", "Administrador da empresa", "11111111"},
      {"billing", "Faturação", "11110011"},
      {"sales", "Vendedor", "10100000"},
      {"readonly", "Só leitura", "00000000"},
      {"intruso", "intruso", "00000000"},
  };
  // An unknown role such as "intruso" is expected to get its own key back as its label and to hold
  // none of the eight.
  for (const auto& c : cases) {
    EXPECT_EQ(roleLabel(c.role), c.label);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(can(c.role, all[i]), c.mask[i] == '1') << c.role << " " << all[i];
  }
  // A key outside the eight is refused even for admin, so can does not grant admin everything.
  EXPECT_FALSE(can("admin", "documents.delete"));
}

TEST(Permissions, ServicesRefuseWithForbidden) {
  EXPECT_NO_THROW(requirePermission("billing", perm::documentsVoid));
  try {
    // The catch below only handles AppError; any other exception escapes and fails the test, and
    // no exception at all reaches FAIL.
    requirePermission("sales", perm::documentsVoid);
    FAIL() << "sales may not void";
  } catch (const AppError& e) {
    EXPECT_EQ(e.code(), "forbidden");
    EXPECT_EQ(e.message(), "Não tem permissão para esta operação.");
  }
}

TEST(Permissions, ModuleCatalogue) {
  EXPECT_EQ(moduleLabel("saft"), "SAF-T (AO)");
  EXPECT_EQ(modules().size(), 6u);
}

TEST(Permissions, TheMatrixListsEveryPermissionOnce) {
  // The settings matrix is drawn from this list: a permission a role holds but the list lacks
  // would be enforced without ever being shown.
  std::vector<std::string_view> listed;
  for (const auto& p : permissions()) {
    EXPECT_FALSE(p.label.empty()) << p.key;
    // Counting before push_back catches a key listed twice.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), p.key), 0) << p.key;
    listed.push_back(p.key);
  }
  for (const auto& r : roles()) {
    for (auto p : r.permissions) EXPECT_NE(std::find(listed.begin(), listed.end(), p), listed.end()) << r.key << " " << p;
  }
  // After the loop the list must hold exactly the eight keys tested in RoleTable.
  ASSERT_EQ(listed.size(), 8u);
  EXPECT_EQ(permissions().front().label, "Criar e emitir documentos");
  EXPECT_EQ(permissions()[6].label, "Alterar definições da empresa");
  EXPECT_EQ(permissions().back().label, "Gerir utilizadores");
}
