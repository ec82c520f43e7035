// Every form and query field is checked before a handler runs: valid UTF-8, no control
// characters but line breaks and tabs, and within its field's limit.
#include <gtest/gtest.h>

#include "client/web/fields.hpp"

namespace web = nimbora::web;

TEST(Fields, TheRuleOverQueryAndFormFields) {
  struct Case {
    const char* where;
    std::string field;
    std::string value;
    const char* problem;  // a part of the message, or nullptr when accepted
  };
  const std::string name200(200, 'a'), text2000 = std::string(1999, 'x') + "é";
  const Case cases[] = {
      {"form", "name", "Kianda, Lda.", nullptr},
      {"form", "notes", "linha 1\r\nlinha 2\tcom tabulação", nullptr},
      {"form", "name", name200, nullptr},
      {"form", "name", name200 + "a", "no máximo 200 caracteres"},
      {"form", "notes", text2000, nullptr},  // characters, not bytes
      {"form", "notes", text2000 + "x", "no máximo 2000 caracteres"},
      {"form", "logoUrl", "data:image/png;base64," + std::string(100000, 'A'), nullptr},
      {"form", "name", "Jo\xE3o", "não é UTF-8"},
      {"query", "q", "\xFF", "não é UTF-8"},
      {"form", "na\xFFme", "x", "não é UTF-8"},
      {"form", "name", std::string("a\0b", 3), "caracteres de controlo"},
      {"form", "notes", "sino\x07", "caracteres de controlo"},
      {"form", "notes", "del\x7F", "caracteres de controlo"},
      {"form", "notes", "c1 \xC2\x85", "caracteres de controlo"},
      {"form", "notes", "no-break\xC2\xA0space", nullptr},
  };
  for (const auto& c : cases) {
    web::Request req;
    (std::string(c.where) == "form" ? req.form : req.query).emplace(c.field, c.value);
    const auto problem = web::fieldProblem(req);
    if (c.problem) {
      ASSERT_TRUE(problem) << c.field << "=" << c.value.substr(0, 20);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    } else {
      EXPECT_FALSE(problem) << c.field << ": " << *problem;
    }
  }
}
