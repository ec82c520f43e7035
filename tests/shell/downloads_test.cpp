// A download's answer: the file name safe in both forms of Content-Disposition.
#include <gtest/gtest.h>

#include "client/core/csv.hpp"
#include "client/shell/pages.hpp"

using namespace nimbora;

TEST(Downloads, CarryTheFileNameSafely) {
  auto r = shell::downloadResponse(core::downloadCsv("balancete \"março\".csv", {{"a", "b"}}));
  EXPECT_EQ(r.headerValue("Content-Type"), "text/csv;charset=utf-8");
  EXPECT_EQ(r.headerValue("Content-Disposition"),
            "attachment; filename=\"balancete _mar__o_.csv\"; filename*=UTF-8''balancete%20%22mar%C3%A7o%22.csv");
  EXPECT_EQ(r.body, "\xEF\xBB\xBF" "a;b");
}
