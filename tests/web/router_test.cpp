/*
 * Checks Router<int>: routes registered per method with literal segments, :name parameters and a
 * trailing * wildcard. match returns the handler and the captured parameters, or reports that the
 * path is known under another method.
 */
#include <gtest/gtest.h>

#include "client/web/router.hpp"

namespace web = nimbora::web;

TEST(Router, MatchesLiteralsParametersAndWildcard) {
  web::Router<int> r;
  r.get("/documentos/novo", 1);
  r.get("/documentos/:id/editar", 2);
  r.get("/documentos/:id", 3);
  r.get("/definicoes/*", 4);
  r.post("/documentos/:id", 5);
  r.get("/", 6);

  struct Case {
    const char* method;
    const char* path;
    int handler;  // 0: no match
    const char* param;
    const char* value;
  } cases[] = {
      {"GET", "/documentos/novo", 1, "", ""},
      {"GET", "/documentos/d-42/editar", 2, "id", "d-42"},
      {"GET", "/documentos/d-42", 3, "id", "d-42"},
      {"GET", "/documentos/d-42/", 3, "id", "d-42"},
      {"HEAD", "/documentos/d-42", 3, "id", "d-42"},
      {"POST", "/documentos/d-42", 5, "id", "d-42"},
      {"GET", "/definicoes/series/2026", 4, "*", "series/2026"},
      {"GET", "/definicoes", 4, "*", ""},
      {"GET", "/", 6, "", ""},
      {"GET", "/documentos/d-42/editar/mais", 0, "", ""},
      {"GET", "/clientes", 0, "", ""},
  };
  for (const auto& c : cases) {
    auto m = r.match(c.method, c.path);
    if (c.handler == 0) {
      EXPECT_FALSE(m) << c.path;
      continue;
    }
    ASSERT_TRUE(m) << c.method << " " << c.path;
    EXPECT_EQ(*m->handler, c.handler) << c.path;
    // An empty param means no parameter is checked; params.at throws for a missing key, which
    // fails the case.
    if (*c.param) {
      EXPECT_EQ(m->params.at(c.param), c.value) << c.path;
    }
  }
}

TEST(Router, ReportsPathKnownUnderAnotherMethod) {
  web::Router<int> r;
  r.get("/clientes", 1);
  bool other = false;
  // The third argument becomes true when another method has the path. match writes false when no
  // method knows it, so the flag does not carry over from the previous call.
  EXPECT_FALSE(r.match("DELETE", "/clientes", &other));
  EXPECT_TRUE(other);
  EXPECT_FALSE(r.match("DELETE", "/produtos", &other));
  EXPECT_FALSE(other);
}
