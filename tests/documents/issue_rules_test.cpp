// Whether a document may be saved or issued: each rule of issueProblems on its field, with the
// service's texts and codes when the store's facts are known, and what a draft is spared.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "client/documents/issue_rules.hpp"

using namespace nimbora::documents;

namespace {

// Fixed "today" for every check in this file, so each outcome is the same on any run; the "future"
// case uses the 16th, one day after it, and validFt's issue date of the 10th lies before it.
const std::string kToday = "2026-03-15";

// One line worth 100 (quantity 1 × unit price 100) at `rate` percent. Its id becomes the key in
// field names of line errors, as in "l.b" or "l.z.exemptionCode".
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

// An FT that breaks no rule under validFacts, as the last check of the first test confirms. Its
// issue date of 10 March falls after the series' last date (8 March) and before kToday, and the
// due date falls after the issue date, so the date rules all hold.
DocumentInput validFt() {
  DocumentInput in;
  in.type = DocumentType::FT;
  in.customerId = "c-1";
  in.issueDate = "2026-03-10";
  in.dueDate = "2026-04-09";
  in.lines = {line("a")};
  return in;
}

// A stored FT that is issued and still pending at AGT, used as the related, corrected or existing
// document. Its `total` is the amount a credit note may take from it, and `customer` must match
// the credit note's customer.
Document issuedFt(std::string id, double total, std::string customer = "c-1") {
  Document d;
  d.id = std::move(id);
  d.type = DocumentType::FT;
  d.status = DocumentStatus::pending;
  d.agtStatus = AgtStatus::pending;
  d.fullNumber = "FT FT2601S1N/1";
  d.customerId = std::move(customer);
  d.total = total;
  return d;
}

// A company with its data complete, the customer found, the series FT2601S1N next at 4.
StoredFacts validFacts() {
  StoredFacts f;
  // Not an exemption code, so a zero-rate line still needs its own exemption code. The
  // exempt-company test swaps in "M10" to lift that.
  f.companyTaxCode = "IVA14";
  // Same id as validFt's customer. Resetting this optional is how the "customer not found" case is
  // made.
  f.customer = DocumentCustomer{"c-1", "Bela Vista", std::string("5417000001")};
  NumberPlan plan;
  plan.series = DocumentSeries{};
  plan.series->code = "FT2601S1N";
  // The series' last date of 8 March is what the "dates out of order" case undercuts with the 7th;
  // the message shows it as 08/03/2026.
  plan.number = 4;
  plan.latestDate = "2026-03-08";
  f.numbering = plan;
  return f;
}

// `issuing` true means an issue; false means saving a draft, which some rules spare.
std::vector<FieldError> problems(const DocumentInput& in, const StoredFacts& f, bool issuing) {
  return issueProblems(in, IssueFacts{issuing, f}, kToday);
}

}  // namespace

// Each case makes one change to an otherwise valid FT or to the facts. It expects that rule's
// problem first when issuing. `draftToo` says whether saving as a draft reports the same first
// problem or passes clean.
TEST(IssueRules, EachRuleOnItsFieldWithTheServicesTextAndCode) {
  using Change = std::function<void(DocumentInput&, StoredFacts&)>;
  struct Case {
    const char* rule;
    Change change;
    FieldError expected;
    bool draftToo;  // a draft is refused as well
  } cases[] = {
      {"unverified e-mail", [](DocumentInput&, StoredFacts& f) { f.emailUnverified = true; },
       {"", "Verifique o seu email antes de emitir documentos.", "email_unverified"}, false},
      {"company data", [](DocumentInput&, StoredFacts& f) { f.companyMissing = {"cidade"}; },
       {"", "Para emitir, complete os dados da empresa (nome, NIF, morada e cidade) em Configurações → Empresa."},
       false},
      {"customer not found", [](DocumentInput&, StoredFacts& f) { f.customer.reset(); },
       {"customerId", "Selecione um cliente."}, true},
      {"no lines", [](DocumentInput& in, StoredFacts&) { in.lines.clear(); },
       {"lines", "Adicione pelo menos uma linha."}, true},
      {"receipt", [](DocumentInput& in, StoredFacts&) { in.type = DocumentType::RG; },
       {"type", "Os recibos emitem-se ao registar um pagamento, não como documento."}, true},
      {"no issue date", [](DocumentInput& in, StoredFacts&) { in.issueDate = " "; },
       {"issueDate", "Data obrigatória"}, true},
      {"issue date", [](DocumentInput& in, StoredFacts&) { in.issueDate = "2026-02-30"; },
       {"issueDate", "Data de emissão inválida."}, true},
      {"due date", [](DocumentInput& in, StoredFacts&) { in.dueDate = "amanhã"; },
       {"dueDate", "Data de vencimento inválida."}, true},
      {"currency", [](DocumentInput& in, StoredFacts&) { in.currency = "GBP"; }, {"currency", "Moeda inválida."},
       true},
      {"exchange rate", [](DocumentInput& in, StoredFacts&) { in.exchangeRate = 0; },
       {"exchangeRate", "Câmbio inválido"}, true},
      {"discount", [](DocumentInput& in, StoredFacts&) { in.globalDiscountPct = 101; },
       {"globalDiscountPct", "O desconto global tem de estar entre 0 e 100."}, true},
      {"withholding", [](DocumentInput& in, StoredFacts&) { in.withholdingRate = -1; },
       {"withholdingRate", "A retenção tem de estar entre 0 e 100."}, true},
      {"line", [](DocumentInput& in, StoredFacts&) { in.lines.push_back(line("b"));
         // The message counts lines from 1 ("Linha 2"), while the field uses the line's id
         // ("l.b").
         in.lines[1].unitPrice = -1; },
       {"l.b", "Linha 2: quantidade, preço, desconto ou taxa inválidos."}, true},
      {"withholding type", [](DocumentInput& in, StoredFacts&) { in.withholdingType = "IVA"; },
       {"withholdingType", "Tipo de retenção inválido."}, true},
      {"captivation", [](DocumentInput& in, StoredFacts&) { in.vatWithholdingPct = 30; },
       {"vatWithholdingPct", "A cativação de IVA é de 50% ou 100%."}, true},
      {"exemption", [](DocumentInput& in, StoredFacts&) { in.lines = {line("z", 0, " ")}; },
       {"l.z.exemptionCode", "Indique o motivo de isenção."}, false},
      {"due before issue", [](DocumentInput& in, StoredFacts&) { in.dueDate = "2026-03-01"; },
       {"dueDate", "O vencimento não pode ser anterior à emissão."}, false},
      {"payment method", [](DocumentInput& in, StoredFacts&) { in.type = DocumentType::FR; },
       {"paymentMethod", "Indique a forma de pagamento."}, false},
      {"draft gone", [](DocumentInput& in, StoredFacts&) { in.id = "d-9"; },
       {"id", "Documento não encontrado.", "not_found"}, true},
      {"issued", [](DocumentInput& in, StoredFacts& f) {
         // An id whose stored document is already issued is refused as immutable, for a draft save
         // as well.
         in.id = "d-1";
         f.existing = issuedFt("d-1", 114);
       },
       {"id", "Documentos emitidos não podem ser editados.", "immutable"}, true},
      {"credit note words",
       [](DocumentInput& in, StoredFacts& f) {
         // The related FT is valid and issued, so only the missing «anulação»/«retificação»
         // wording in the notes is at fault.
         in.type = DocumentType::NC;
         in.relatedTo = "d-1";
         in.notes = "Devolução";
         f.related = issuedFt("d-1", 114);
       },
       {"notes", "A nota de crédito deve conter a expressão «anulação» ou «retificação» e o motivo, nas observações."},
       false},
      {"credit note alone", [](DocumentInput& in, StoredFacts&) {
         // Correct wording, but no related document.
         in.type = DocumentType::NC;
         in.notes = "Anulação";
       },
       {"relatedTo", "A nota de crédito tem de referir o documento que retifica."}, false},
      {"credit on a void",
       [](DocumentInput& in, StoredFacts& f) {
         // The related document is voided, so it can no longer be rectified.
         in.type = DocumentType::NC;
         in.relatedTo = "d-1";
         in.notes = "Anulação";
         f.related = issuedFt("d-1", 114);
         f.related->status = DocumentStatus::void_;
       },
       {"relatedTo", "A nota de crédito só retifica documentos emitidos e não anulados."}, false},
      {"credit beyond what is left",
       [](DocumentInput& in, StoredFacts& f) {
         // The note totals 100 × 1.14 = 114. The FT's 200 minus the 100 already credited leaves
         // 100, and 114 > 100 gives E42. This problem has an empty field, so it is reported for
         // the whole document.
         in.type = DocumentType::NC;
         in.relatedTo = "d-1";
         in.notes = "Anulação";
         f.related = issuedFt("d-1", 200);
         f.credited = 100;
       },
       {"", "E42: O valor a creditar (114) excede o montante ainda não creditado (100) de FT FT2601S1N/1."}, false},
      {"credit to another customer",
       [](DocumentInput& in, StoredFacts& f) {
         // The related FT belongs to c-2 while the note is for c-1.
         in.type = DocumentType::NC;
         in.relatedTo = "d-1";
         in.notes = "Anulação";
         f.related = issuedFt("d-1", 114, "c-2");
       },
       {"customerId", "A nota de crédito tem de ser do mesmo cliente do documento que retifica."}, false},
      {"source gone", [](DocumentInput& in, StoredFacts&) { in.relatedTo = "d-9"; },
       {"relatedTo", "Documento de origem não encontrado."}, true},
      {"rejected gone", [](DocumentInput& in, StoredFacts&) { in.corrects = "d-9"; },
       {"corrects", "Documento a corrigir não encontrado."}, true},
      {"not rejected",
       [](DocumentInput& in, StoredFacts& f) {
         // The corrected FT still has AGT status pending, so it counts as not rejected.
         in.corrects = "d-1";
         f.corrected = issuedFt("d-1", 114);
       },
       {"corrects", "Só se corrige um documento rejeitado pela AGT e ainda não anulado."}, false},
      {"rejected of another type",
       [](DocumentInput& in, StoredFacts& f) {
         // Rejected (AGT error), but the stored FR differs from the input's FT.
         in.corrects = "d-1";
         f.corrected = issuedFt("d-1", 114);
         f.corrected->agtStatus = AgtStatus::error;
         f.corrected->type = DocumentType::FR;
       },
       {"type", "A correção tem de ser do mesmo tipo do documento rejeitado."}, false},
      {"rejected with receipts",
       [](DocumentInput& in, StoredFacts& f) {
         // Rejected and of the same type, so only the existing receipts block the correction, with
         // code invalid_state.
         in.corrects = "d-1";
         f.corrected = issuedFt("d-1", 114);
         f.corrected->agtStatus = AgtStatus::error;
         f.correctedHasReceipts = true;
       },
       {"corrects", "O documento rejeitado tem recibos. Anule-os primeiro e volte a emiti-los depois da correção.",
        "invalid_state"},
       false},
      {"no series",
       [](DocumentInput&, StoredFacts& f) {
         // A numbering plan holding a refusal is turned into a "series" problem that keeps the
         // refusal's message and code. Drafts get it too.
         f.numbering = NumberPlan{};
         f.numbering->refusal = nimbora::core::AppError("Não há uma série…", "no_series");
       },
       {"series", "Não há uma série…", "no_series"}, true},
      {"future", [](DocumentInput& in, StoredFacts&) {
         // The due date moves along with the issue date, so the due-before-issue rule cannot come
         // first.
         in.issueDate = "2026-03-16";
         in.dueDate = "2026-04-16";
       },
       {"issueDate", "A data de emissão não pode ser futura."}, false},
      {"dates out of order", [](DocumentInput& in, StoredFacts&) { in.issueDate = "2026-03-07"; },
       {"issueDate",
        "A data de emissão é anterior à do último documento da série FT2601S1N (08/03/2026). A numeração tem de "
        "seguir a ordem das datas."},
       false},
  };
  // Each case starts from a fresh FT and fresh facts, so no change carries over into the next
  // case.
  for (const auto& c : cases) {
    DocumentInput in = validFt();
    StoredFacts f = validFacts();
    c.change(in, f);
    const auto issued = problems(in, f, true);
    ASSERT_FALSE(issued.empty()) << c.rule;
    EXPECT_EQ(issued.front(), c.expected) << c.rule;
    const auto draft = problems(in, f, false);
    if (c.draftToo) {
      ASSERT_FALSE(draft.empty()) << c.rule;
      EXPECT_EQ(draft.front(), c.expected) << c.rule;
    } else {
      // gtest builds the streamed message only when the expectation fails, so front() is read only
      // when the draft list holds a problem.
      EXPECT_TRUE(draft.empty()) << c.rule << ": " << draft.front().message;
    }
  }
  // The unchanged baseline yields no problems at all.
  EXPECT_TRUE(problems(validFt(), validFacts(), true).empty());
}

// Five rules fail at once: missing customer, GBP, zero-rate line without a code, FR without a
// payment method, and a date after kToday. The list keeps the order in which the service applies
// its rules, not the order of the fields.
TEST(IssueRules, AllProblemsComeInTheServicesOrder) {
  DocumentInput in = validFt();
  in.type = DocumentType::FR;
  in.issueDate = "2026-03-20";
  // Same as the issue date, so due-before-issue does not add a sixth problem.
  in.dueDate = "2026-03-20";
  in.lines = {line("a", 0)};
  in.currency = "GBP";
  StoredFacts f = validFacts();
  f.customer.reset();
  std::vector<std::string> fields;
  for (const auto& p : problems(in, f, true)) fields.push_back(p.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"customerId", "currency", "l.a.exemptionCode", "paymentMethod",
                                              "issueDate"}));
}

TEST(IssueRules, AnExemptCompanyNeedsNoCodeOnItsLinesButACorrectionDoes) {
  DocumentInput in = validFt();
  in.lines = {line("a", 0)};
  StoredFacts f = validFacts();
  // The company's own exemption code makes a zero-rate line need no code of its own.
  f.companyTaxCode = "M10";
  EXPECT_TRUE(problems(in, f, true).empty());
  // linesUnderPolicy writes the company's code onto the line.
  EXPECT_EQ(linesUnderPolicy(in, "M10")[0].exemptionCode, "M10");
  in.relatedTo = "d-1";  // a document referring to another keeps that one's lines
  f.related = issuedFt("d-1", 114);
  // Once the document refers to another one, the company code no longer covers the line, so the
  // exemption problem returns.
  ASSERT_FALSE(problems(in, f, true).empty());
  EXPECT_EQ(problems(in, f, true).front().field, "l.a.exemptionCode");
}

// A check without stored facts (nullopt) applies the form-level rules with the editor's shorter
// texts. For example, "Data inválida" replaces "Data de emissão inválida.".
TEST(IssueRules, TheEditorChecksTheFormWithItsOwnTexts) {
  // Without the store's facts the same rules read the form as typed, with the editor's words.
  struct Case {
    const char* rule;
    std::function<void(DocumentInput&)> change;
    FieldError expected;
  } cases[] = {
      {"issue date", [](DocumentInput& in) { in.issueDate = "2026-02-30"; }, {"issueDate", "Data inválida"}},
      {"currency", [](DocumentInput& in) { in.currency = "GBP"; }, {"currency", "Moeda inválida"}},
      {"discount", [](DocumentInput& in) { in.globalDiscountPct = 101; },
       {"globalDiscountPct", "Indique um valor entre 0 e 100."}},
      {"blank unit", [](DocumentInput& in) { in.lines[0].unit = " "; }, {"l.a.unit", "Un."}},
      {"due date required", [](DocumentInput& in) { in.dueDate.clear(); }, {"dueDate", "Data obrigatória"}},
      {"credit note alone", [](DocumentInput& in) {
         in.type = DocumentType::NC;
         in.notes = "Anulação";
       },
       {"relatedTo",
        "A nota de crédito tem de referir o documento que retifica: abra o documento e use «Emitir Nota de "
        "Crédito»."}},
      {"credit note words", [](DocumentInput& in) {
         in.type = DocumentType::NC;
         in.relatedTo = "d-1";
       },
       {"notes", "Escreva nas observações «anulação» ou «retificação» e o motivo."}},
  };
  for (const auto& c : cases) {
    DocumentInput in = validFt();
    c.change(in);
    // Issuing mode with no stored facts: rules that need the store, such as customer, series and
    // related documents, are skipped.
    const auto found = issueProblems(in, IssueFacts{true, std::nullopt}, kToday);
    ASSERT_FALSE(found.empty()) << c.rule;
    EXPECT_EQ(found.front(), c.expected) << c.rule;
  }
  // The store's rules need the store: an unknown customer or a missing series are not the form's to find.
  EXPECT_TRUE(issueProblems(validFt(), IssueFacts{true, std::nullopt}, kToday).empty());
  DocumentInput captive = validFt();
  captive.vatWithholdingPct = 30;  // the form's selector offers only 0, 50 and 100
  // Without stored facts, the 50/100 captivation rule is not applied.
  EXPECT_TRUE(issueProblems(captive, IssueFacts{true, std::nullopt}, kToday).empty());
}

// The ceiling is 10 trillion Kz (1e13) after conversion: unit price × quantity × exchange rate.
// Tax adds nothing here because the lines are exempt. For example, 1e12 × 11 = 1.1e13 is refused,
// and 1e300 × 1e300 overflows a double to infinity and is refused.
TEST(IssueRules, NoDocumentIsIssuedAboveTenTrillionKwanza) {
  struct Case {
    const char* what;
    double unitPrice;
    double quantity;
    std::string currency;
    double rate;
    bool refused;
  } cases[] = {
      {"just at, in kwanza", 1e13, 1, "AOA", 1, false},
      {"just above, in kwanza", 1e13 + 0.01, 1, "AOA", 1, true},
      {"far above, by the quantity", 1e12, 11, "AOA", 1, true},
      {"infinite", 1e300, 1e300, "AOA", 1, true},
      // 11 976 047 904,19 USD × 835 = 9 999 999 999 998,65 Kz; one cent more is 8,35 Kz above.
      {"just under, in dollars", 11976047904.19, 1, "USD", 835, false},
      {"just above, in dollars", 11976047904.20, 1, "USD", 835, true},
      {"the same dollars at a lower rate", 11976047904.20, 1, "USD", 834, false},
      {"euros whose total alone is under the ceiling", 2e12, 1, "EUR", 905, true},
  };
  for (const auto& c : cases) {
    DocumentInput in = validFt();
    // A zero-rate exempt line carrying its own M10 code, so the total equals price × quantity and
    // no exemption problem arises.
    in.lines = {line("a", 0, "M10")};
    in.lines[0].unitPrice = c.unitPrice;
    in.lines[0].quantity = c.quantity;
    in.currency = c.currency;
    in.exchangeRate = c.rate;
    // The ceiling problem has an empty field: it concerns the whole document.
    const FieldError ceiling{"", documentTotalTooLarge};
    // Both the service and the editor must agree on every case. The problem is searched for
    // anywhere in the list, not only at its front.
    for (const auto& facts : {IssueFacts{true, validFacts()}, IssueFacts{true, std::nullopt}}) {
      const auto found = issueProblems(in, facts, kToday);
      const bool refused = std::find(found.begin(), found.end(), ceiling) != found.end();
      EXPECT_EQ(refused, c.refused) << c.what << (facts.stored ? " (service)" : " (editor)");
    }
    // A draft is not issued: the ceiling waits for the issue.
    const auto draft = issueProblems(in, IssueFacts{false, validFacts()}, kToday);
    // Saving a draft never reports the ceiling, whatever the figures.
    EXPECT_EQ(std::find(draft.begin(), draft.end(), FieldError{"", documentTotalTooLarge}), draft.end()) << c.what;
  }
}
