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
    const char* mask;
  } cases[] = {
      {"admin", "Administrador da empresa", "11111111"},
      {"billing", "Faturação", "11110011"},
      {"sales", "Vendedor", "10100000"},
      {"readonly", "Só leitura", "00000000"},
      {"intruso", "intruso", "00000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roleLabel(c.role), c.label);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(can(c.role, all[i]), c.mask[i] == '1') << c.role << " " << all[i];
  }
  EXPECT_FALSE(can("admin", "documents.delete"));
}

TEST(Permissions, ServicesRefuseWithForbidden) {
  EXPECT_NO_THROW(requirePermission("billing", perm::documentsVoid));
  try {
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
