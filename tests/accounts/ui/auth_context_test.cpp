// The sign-in page's `next`: only a path of this application survives.
#include <gtest/gtest.h>

#include "client/accounts/ui/auth_context.hpp"

using namespace nimbora::accounts;

TEST(SignInPage, NextIsKeptOnlyForPathsOfThisApplication) {
  EXPECT_EQ(ui::safeNext("/documentos?x=1"), std::optional<std::string>("/documentos?x=1"));
  EXPECT_EQ(ui::safeNext("/"), std::optional<std::string>("/"));
  for (const char* bad : {"", "//evil.example", "/\\evil.example", "https://evil.example", "documentos", "/a\nb"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ui::safeNext(bad), std::nullopt);
  }
}
