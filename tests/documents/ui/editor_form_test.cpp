// The editor's form rules: reading the posted form, the draft and issue checks with the five
// issue rules on their fields, the message a failed save shows, and the working-days hint.
#include <cmath>

#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/documents/ui/editor_form.hpp"

namespace nimbora::documents::ui {
namespace {

using documents::DocumentInput;
using documents::DocumentLine;
using documents::DocumentType;

// Builds a one-line service item of quantity 1 at 100 each. The rate defaults to 14, and a rate of
// 0 with no exemption code is what trips the exemption rule below. The id becomes the middle part
// of field keys such as l.a.exemptionCode.
DocumentLine line(std::string id, double rate = 14, std::optional<std::string> exemption = std::nullopt) {
  DocumentLine l;
  l.id = std::move(id);
  l.description = "Serviço";
  l.quantity = 1;
  l.unit = "Un";
  l.unitPrice = 100;
  l.taxRate = rate;
  l.exemptionCode = std::move(exemption);
  return l;
}

// A credit invoice that passes both schemas against today: customer set, one taxed line, an issue
// date of 2026-03-10 before today and a due date after it. Each validation case changes one thing
// from here.
DocumentInput validFt() {
  DocumentInput in;
  in.type = DocumentType::FT;
  in.customerId = "c-1";
  in.issueDate = "2026-03-10";
  in.dueDate = "2026-04-09";
  in.lines = {line("a")};
  return in;
}

// The fixed reference day for the date checks, so an issue date of 2026-03-16 counts as future.
const std::string today = "2026-03-15";

// workingDaysBetween counts Monday-to-Friday days strictly after the first date, up to and
// including the second. For 2026-03-02 to 2026-03-11 that is the nine days 3 to 11 less the
// weekend of 7 and 8, giving 7. Reversed, equal or unreadable dates give 0.
TEST(EditorWorkingDays, CountsWeekdaysAfterTheFirstDate) {
  struct Case {
    const char* a;
    const char* b;
    int days;
  } cases[] = {
      {"2026-03-13", "2026-03-16", 1},  // Friday to Monday: only Monday
      {"2026-03-02", "2026-03-11", 7},  // seven weekdays back
      {"2026-03-16", "2026-03-16", 0},
      {"2026-03-20", "2026-03-16", 0},  // b before a
      {"2026-03-14", "2026-03-15", 0},  // Saturday to Sunday
      {"2025-12-31", "2026-01-05", 3},  // across the year
      {"nope", "2026-01-05", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(workingDaysBetween(c.a, c.b), c.days) << c.a << " → " << c.b;
  // February 2026 has 28 days, so 30 days on from the 27th lands on 29 March; the next line checks
  // the leap day of 2024.
  EXPECT_EQ(addDays("2026-02-27", 30), "2026-03-29");
  EXPECT_EQ(addDays("2024-02-28", 1), "2024-02-29");
}

// Each case breaks one rule and checks the message on its field under the issue schema.
// draftPasses tells whether the lighter draft schema lets the same input through: the first six
// are issue-only rules, and the last four also stop a draft.
TEST(EditorValidation, IssueRulesLandOnTheirFields) {
  struct Case {
    const char* name;
    void (*change)(DocumentInput&);
    const char* field;
    const char* message;
    bool draftPasses;
  } cases[] = {
      {"exempt line without code", [](DocumentInput& in) { in.lines = {line("a", 0)}; }, "l.a.exemptionCode",
       "Indique o motivo de isenção.", true},
      {"due before issue", [](DocumentInput& in) { in.dueDate = "2026-03-01"; }, "dueDate",
       "O vencimento não pode ser anterior à emissão.", true},
      {"FR without payment method", [](DocumentInput& in) { in.type = DocumentType::FR; }, "paymentMethod",
       "Indique a forma de pagamento.", true},
      {"future issue date", [](DocumentInput& in) { in.issueDate = "2026-03-16"; in.dueDate = "2026-04-16"; },
       "issueDate", "A data de emissão não pode ser futura.", true},
      {"NC without related document",
       [](DocumentInput& in) { in.type = DocumentType::NC; in.notes = "Anulação total"; }, "relatedTo",
       "A nota de crédito tem de referir o documento que retifica: abra o documento e use «Emitir Nota de Crédito».",
       true},
      {"NC notes only Devolução",
       [](DocumentInput& in) { in.type = DocumentType::NC; in.relatedTo = "d-1"; in.notes = "Devolução"; }, "notes",
       "Escreva nas observações «anulação» ou «retificação» e o motivo.", true},
      {"no customer", [](DocumentInput& in) { in.customerId.clear(); }, "customerId", "Selecione um cliente.", false},
      {"no lines", [](DocumentInput& in) { in.lines.clear(); }, "lines", "Adicione pelo menos uma linha.", false},
      {"zero rate", [](DocumentInput& in) { in.currency = "USD"; in.exchangeRate = 0; }, "exchangeRate",
       "Câmbio inválido", false},
      {"blank description", [](DocumentInput& in) { in.lines[0].description = "  "; }, "l.a.description",
       "Descrição obrigatória", false},
  };
  for (const auto& c : cases) {
    DocumentInput in = validFt();
    c.change(in);
    // The issue check collects every broken rule, so each case only looks up its own field rather
    // than expecting a single error.
    const auto issue = validateForm(in, Schema::issue, today);
    ASSERT_NE(issue.find(c.field), nullptr) << c.name;
    EXPECT_EQ(*issue.find(c.field), c.message) << c.name;
    EXPECT_EQ(validateForm(in, Schema::draft, today).empty(), c.draftPasses) << c.name;
  }
  // The untouched invoice must pass, so every error above comes from the one change made.
  EXPECT_TRUE(validateForm(validFt(), Schema::issue, today).empty());
}

// A credit note's notes pass only if they contain anulação or retificação in any letter case, the
// spelling rectificação included. A return word alone, or empty notes, leaves an error on notes.
TEST(EditorValidation, CreditNoteReasonWords) {
  for (const auto& [notes, ok] : std::vector<std::pair<std::string, bool>>{
           {"Anulação parcial: devolução", true}, {"RETIFICAÇÃO do preço", true}, {"Rectificação", true},
           {"Devolução", false}, {"", false}}) {
    DocumentInput in = validFt();
    in.type = DocumentType::NC;
    in.relatedTo = "d-1";
    in.notes = notes;
    EXPECT_EQ(validateForm(in, Schema::issue, today).find("notes") == nullptr, ok) << notes;
  }
}

// Turns collected field errors into one message. Line errors alone ask to review the lines, and a
// customer error wins over the others whatever order they were added in. A lone header field shows
// its own text when issuing but a generic text for a draft.
TEST(EditorValidation, MessageOfAFailedSave) {
  FieldErrors lineOnly;
  lineOnly.add("l.a.exemptionCode", "Indique o motivo de isenção.");
  EXPECT_EQ(issueErrorMessage(lineOnly), "Reveja as linhas do documento.");
  EXPECT_EQ(draftErrorMessage(lineOnly), "Reveja as linhas do documento.");

  FieldErrors mixed;
  mixed.add("paymentMethod", "Indique a forma de pagamento.");
  mixed.add("l.a.quantity", "Quantidade inválida");
  mixed.add("customerId", "Selecione um cliente.");
  // customerId was added last, yet its message is chosen over paymentMethod and the line error.
  EXPECT_EQ(issueErrorMessage(mixed), "Selecione um cliente.");
  EXPECT_EQ(draftErrorMessage(mixed), "Selecione um cliente.");

  FieldErrors field;
  field.add("exchangeRate", "Câmbio inválido");
  EXPECT_EQ(issueErrorMessage(field), "Câmbio inválido");
  EXPECT_EQ(draftErrorMessage(field), "Reveja os campos assinalados.");
  // With no errors at all, the issue message still falls back to a generic request.
  EXPECT_EQ(issueErrorMessage(FieldErrors{}), "Reveja os campos assinalados antes de emitir.");
}

// The posted form is a multimap: repeated line entries give the line order, here z before a, and
// each line's fields arrive as l.<id>.<field>.
TEST(EditorForm, ReadsLinesInOrderAndShapesTheInput) {
  web::Params p = {{"type", "FR"},          {"customerId", "c-1"},      {"issueDate", "2026-03-10"},
                   {"currency", "USD"},     {"exchangeRate", "850,5"},  {"paymentMethod", "Multicaixa"},
                   {"line", "z"},           {"line", "a"},              {"l.z.description", "Caixa"},
                   {"l.z.quantity", "2"},   {"l.z.unit", "Un"},         {"l.z.unitPrice", "10"},
                   {"l.z.taxRate", "14"},   {"l.z.exemptionCode", "M10"}, {"l.a.description", "Hora"},
                   {"l.a.quantity", "x"},   {"l.a.unit", "h"},          {"l.a.unitPrice", "5"},
                   {"l.a.taxRate", "0"},    {"l.a.exemptionCode", "M10"}, {"withholdingRate", "0"},
                   {"withholdingType", "IRT"}};
  const auto form = readEditorForm(p);
  ASSERT_EQ(form.input.lines.size(), 2u);
  EXPECT_EQ(form.input.lines[0].id, "z");
  // The rate was posted with a comma as the decimal separator, 850,5.
  EXPECT_EQ(form.input.exchangeRate, 850.5);
  // An unreadable quantity is kept as NaN rather than rejected, so the draft check can report it
  // on l.a.quantity.
  EXPECT_TRUE(std::isnan(form.input.lines[1].quantity));
  EXPECT_EQ(*validateForm(form.input, Schema::draft, today).find("l.a.quantity"), "Quantidade inválida");

  // formToInput shapes what is saved. Exemption codes stay only on 0% lines, the payment method
  // only on FR, and the withholding type only when a withholding rate is set.
  const auto in = formToInput(form.input);
  EXPECT_FALSE(in.lines[0].exemptionCode.has_value());  // rate 14: no code
  EXPECT_EQ(in.lines[1].exemptionCode, "M10");
  EXPECT_EQ(in.paymentMethod, "Multicaixa");
  EXPECT_FALSE(in.withholdingType.has_value());  // no withholding, no type

  p.find("type")->second = "FT";
  // The same form read as an FT carries no payment method.
  EXPECT_FALSE(formToInput(readEditorForm(p).input).paymentMethod.has_value());
  p.find("type")->second = "XX";
  // An unknown document type is refused with an AppError while reading, before any validation.
  EXPECT_THROW(readEditorForm(p), core::AppError);
}

}  // namespace
}  // namespace nimbora::documents::ui
