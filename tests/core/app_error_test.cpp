/*
 * Checks how mapDbError turns a backend error record and an optional duplicate message into an
 * AppError, and that AppError's code falls back to "error" when none is given. Each case pairs an
 * input DbError and its options with the expected message and code. The same message must also
 * come back from what(), so callers that only see std::exception read the same text.
 */
#include <gtest/gtest.h>

#include "client/core/app_error.hpp"

using namespace nimbora::core;

// Cases follow the mapping's order. Code 23505 uses the caller's duplicate message when one is
// given, and otherwise a generic one. P0001 keeps the server's text and uses the record's third
// field as the code only when that field is non-empty.
TEST(MapDbError, FollowsTheMappingTableFirstMatchWins) {
  struct Case {
    DbError in;
    DbErrorOptions options;
    std::string message;
    std::string code;
  };
  // This message is expected for the check-violation code 23514, even when a duplicate message is
  // passed.
  const std::string invalid = "Há dados inválidos. Reveja os campos preenchidos (NIF, email, valores).";
  const Case cases[] = {
      {{"23505", "duplicate key value violates unique constraint", std::nullopt, {}},
       {"Já existe um cliente com este NIF."},
       "Já existe um cliente com este NIF.",
       "duplicate"},
      {{"23505", "duplicate key value", std::nullopt, {}}, {}, "Este registo já existe.", "duplicate"},
      // A duplicate option never applies to other codes.
      {{"23514", "violates check", std::nullopt, {}}, {"Duplicado"}, invalid, "validation"},
      {{"P0001", "A caixa já está fechada.", std::string("closed"), {}}, {}, "A caixa já está fechada.", "closed"},
      {{"P0001", "Recusado pelo servidor.", std::nullopt, {}}, {}, "Recusado pelo servidor.", "error"},
      {{"P0001", "Recusado pelo servidor.", std::string(""), {}}, {}, "Recusado pelo servidor.", "error"},
      {{"42501", "permission denied", std::nullopt, {}}, {}, "Não tem permissão para esta operação.", "forbidden"},
      {{"PGRST301", "JWT expired", std::nullopt, {}}, {}, "Não tem permissão para esta operação.", "forbidden"},
      {{"PGRST116", "0 rows", std::nullopt, {}}, {}, "Registo não encontrado.", "not_found"},
      // Anything else keeps the backend's own message, even with a hint.
      {{"22P02", "invalid input syntax", std::string("x"), {}}, {}, "invalid input syntax", "error"},
      {{"", "Failed to fetch", std::nullopt, {}}, {}, "Failed to fetch", "error"},
  };
  // Each expectation streams the input code, so a failure names the row that broke.
  for (const auto& c : cases) {
    const AppError e = mapDbError(c.in, c.options);
    EXPECT_EQ(e.message(), c.message) << c.in.code;
    EXPECT_EQ(e.code(), c.code) << c.in.code;
    EXPECT_STREQ(e.what(), c.message.c_str());
  }
}

// An empty code counts as absent, just like the one-argument constructor.
TEST(AppError, CodeDefaultsToError) {
  EXPECT_EQ(AppError("Falhou.").code(), "error");
  EXPECT_EQ(AppError("Falhou.", "").code(), "error");
  EXPECT_EQ(AppError("Sem stock.", "insufficient_stock").code(), "insufficient_stock");
}
