/*
 * Checks every query and form field of a request before a handler sees it. fieldProblem walks the
 * query fields and then the form fields, and problemOf tests each key and value in turn for valid
 * UTF-8, then for forbidden control characters, then for length against fieldLimit. The first
 * failing test on the first failing field gives the message that is returned.
 */
#include "client/web/fields.hpp"

#include <array>

#include "client/core/text.hpp"

namespace nimbora::web {

namespace {

// Both limits count characters with core::utf8Length, not bytes, so a name of 200 accented letters
// still passes.
constexpr std::size_t kNameLimit = 200;
constexpr std::size_t kTextLimit = 2000;

constexpr std::array<std::string_view, 12> kNameFields = {"name",  "nome", "legalName", "tradeName", "company", "cliente",
                                                          "email", "city", "country",   "phone",     "nif",     "code"};
// fieldLimit returns no limit for these names, so only the body limit bounds their size.
constexpr std::array<std::string_view, 2> kPayloadFields = {"logoUrl", "value"};

bool allowedControl(unsigned char c) { return c == '\n' || c == '\r' || c == '\t'; }

// C0 controls, DEL and the C1 controls (U+0080–U+009F, encoded C2 80–C2 9F).
bool hasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !allowedControl(c)) || c == 0x7F) return true;
    // validUtf8 runs first, so the byte after C2 is always a continuation byte (80–BF), and <= 9F
    // selects exactly U+0080–U+009F. Example: "é" (C3 A9) passes, while U+0085 (C2 85) is caught.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

std::optional<std::string> problemOf(std::string_view field, std::string_view value) {
  if (!core::validUtf8(field) || !core::validUtf8(value)) {
    return std::string("O texto enviado tem caracteres inválidos (não é UTF-8). Corrija-o e tente de novo.");
  }
  if (hasControl(field) || hasControl(value)) {
    return std::string("O texto enviado tem caracteres de controlo, que não são permitidos. Corrija-o e tente de novo.");
  }
  // Example: a "name" of 201 characters fails because 201 > 200. A payload field gets nullopt and
  // skips this test.
  if (const auto limit = fieldLimit(field); limit && core::utf8Length(value) > *limit) {
    return "Texto demasiado longo: um campo aceita no máximo " + std::to_string(*limit) + " caracteres.";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> fieldLimit(std::string_view field) {
  for (auto p : kPayloadFields) {
    if (field == p) return std::nullopt;
  }
  for (auto n : kNameFields) {
    if (field == n) return kNameLimit;
  }
  return kTextLimit;
}

std::optional<std::string> fieldProblem(const Request& req) {
  // Query fields come before form fields, so a bad query field is the one reported.
  for (const auto* params : {&req.query, &req.form}) {
    for (const auto& [k, v] : *params) {
      if (auto problem = problemOf(k, v)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace nimbora::web
