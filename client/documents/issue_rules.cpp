/*
 * Decides whether a document input may be saved as a draft or issued, and reshapes its lines under
 * the company's exemption policy. issueProblems runs one pass over the input and collects every
 * problem as a FieldError. It picks the form texts or the service texts and codes by whether
 * stored facts are present. It adds the rules for issuing only when facts.issuing is set.
 * linesUnderPolicy is used both here and by callers that store lines, so the checks see the same
 * lines that will be stored.
 */
#include "client/documents/issue_rules.hpp"

#include <algorithm>
#include <cmath>

#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::documents {

namespace {

constexpr const char* kImmutable = "immutable";
constexpr const char* kEmailUnverified = "email_unverified";

bool percent(double v) { return std::isfinite(v) && v >= 0 && v <= 100; }

bool isExemptionCode(std::string_view code) {
  // Only the shape is checked: an uppercase M and two ASCII digits, so "M05" passes and "m05" or
  // "M5" do not.
  return code.size() == 3 && code[0] == 'M' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9';
}

bool knownWithholdingType(std::string_view type) {
  return std::any_of(withholdingTypes.begin(), withholdingTypes.end(),
                     [&](const WithholdingTypeOption& o) { return o.value == type; });
}

bool knownCurrency(const std::string& c) { return c == "AOA" || c == "USD" || c == "EUR"; }

// The editor's test of a credit note's notes: a word that starts "anulação" or "retificação".
bool mentionsCreditReason(std::string_view notes) {
  // Matches substrings anywhere after lowercasing, so "Rectificação" and "anulada" both pass.
  const std::string lower = lowerText(notes);
  return lower.find("anula") != std::string::npos || lower.find("retifica") != std::string::npos ||
         lower.find("rectifica") != std::string::npos;
}

std::string lineField(const DocumentLine& line, std::string_view name) {
  // The line's id keys the field so the editor can place each error on its row: id "a1" with
  // "quantity" gives "l.a1.quantity", and an empty name gives "l.a1" for the whole line.
  return "l." + line.id + (name.empty() ? "" : "." + std::string(name));
}

}  // namespace

std::vector<DocumentLine> linesUnderPolicy(const DocumentInput& input, const std::string& companyTaxCode) {
  // Works on a copy; the input is never changed.
  std::vector<DocumentLine> lines = input.lines;
  for (auto& line : lines) {
    // This runs first, so a code typed on a taxed line is dropped before any company-wide
    // exemption is applied.
    if (line.taxRate != 0) line.exemptionCode.reset();
  }
  // A document with relatedTo keeps its own rates. Otherwise, with company code "M05", every line
  // becomes rate 0 with code "M05", whatever was typed.
  if (isExemptionCode(companyTaxCode) && !input.relatedTo) {
    for (auto& line : lines) {
      line.taxRate = 0;
      line.exemptionCode = companyTaxCode;
    }
  }
  return lines;
}

std::vector<FieldError> issueProblems(const DocumentInput& in, const IssueFacts& facts, const std::string& today) {
  std::vector<FieldError> out;
  auto add = [&](std::string field, std::string message, std::string code = core::codes::validation) {
    out.push_back({std::move(field), std::move(message), std::move(code)});
  };
  const bool issuing = facts.issuing;
  // Points into the optional so the branches below can test one pointer; null means the editor is
  // checking the form.
  const StoredFacts* stored = facts.stored ? &*facts.stored : nullptr;
  const bool form = stored == nullptr;
  // Only types in dueDateTypes are checked for a due date in the form, and compared against the
  // issue date when issuing.
  const bool hasDue = dueDateTypes.contains(in.type);

  // Who issues, and for which company.
  if (stored && issuing) {
    // Both refusals apply only when the service issues, never to drafts or the form.
    if (stored->emailUnverified) add("", "Verifique o seu email antes de emitir documentos.", kEmailUnverified);
    if (agtDocumentTypes.contains(in.type) && !stored->companyMissing.empty()) {
      add("", "Para emitir, complete os dados da empresa (nome, NIF, morada e cidade) em Configurações → Empresa.");
    }
  }

  // Customer and lines; receipts are made by registering a payment.
  if (form ? in.customerId.empty() : !stored->customer) add("customerId", "Selecione um cliente.");
  if (in.lines.empty()) add("lines", "Adicione pelo menos uma linha.");
  // Only the service refuses receipt types; the form path leaves this to the editor.
  if (stored && receiptTypes.contains(in.type)) {
    add("type", "Os recibos emitem-se ao registar um pagamento, não como documento.");
  }

  // Dates, currency and percentages.
  if (core::isBlank(in.issueDate)) {
    add("issueDate", "Data obrigatória");
  } else if (!isIsoDate(in.issueDate)) {
    add("issueDate", form ? "Data inválida" : "Data de emissão inválida.");
  }
  // The form accepts an empty due date on a draft. The service always requires a valid ISO date,
  // even on types without a due date.
  if (form) {
    if (hasDue && !in.dueDate.empty() && !isIsoDate(in.dueDate)) add("dueDate", "Data inválida");
    if (issuing && hasDue && in.dueDate.empty()) add("dueDate", "Data obrigatória");
  } else if (!isIsoDate(in.dueDate)) {
    add("dueDate", "Data de vencimento inválida.");
  }
  if (!knownCurrency(in.currency)) add("currency", form ? "Moeda inválida" : "Moeda inválida.");
  // A rate of 0, a negative rate, NaN or infinity all fail.
  if (!(std::isfinite(in.exchangeRate) && in.exchangeRate > 0)) add("exchangeRate", "Câmbio inválido");
  if (!percent(in.globalDiscountPct)) {
    add("globalDiscountPct", form ? "Indique um valor entre 0 e 100." : "O desconto global tem de estar entre 0 e 100.");
  }
  if (!percent(in.withholdingRate)) {
    add("withholdingRate", form ? "Indique um valor entre 0 e 100." : "A retenção tem de estar entre 0 e 100.");
  }

  // Each line: the editor names the field; the service, the line.
  for (std::size_t i = 0; i < in.lines.size(); ++i) {
    const auto& l = in.lines[i];
    // Each line is judged once. The form reports each bad field separately, while the service
    // folds all four numeric checks into one message that carries the line's 1-based position.
    const bool quantity = std::isfinite(l.quantity) && l.quantity > 0;
    const bool price = std::isfinite(l.unitPrice) && l.unitPrice >= 0;
    const bool rate = std::isfinite(l.taxRate) && l.taxRate >= 0;
    if (form) {
      if (core::jsTrim(l.description).empty()) add(lineField(l, "description"), "Descrição obrigatória");
      if (!quantity) add(lineField(l, "quantity"), "Quantidade inválida");
      if (core::jsTrim(l.unit).empty()) add(lineField(l, "unit"), "Un.");
      if (!price) add(lineField(l, "unitPrice"), "Preço inválido");
      if (!percent(l.discountPct)) add(lineField(l, "discountPct"), "Indique um valor entre 0 e 100.");
      if (!rate) add(lineField(l, "taxRate"), "Taxa inválida");
    } else if (!(quantity && price && percent(l.discountPct) && rate)) {
      add(lineField(l, ""), "Linha " + std::to_string(i + 1) + ": quantidade, preço, desconto ou taxa inválidos.");
    }
  }

  // Withholding settings: the service takes only the captivations the law has.
  if (in.withholdingType && !knownWithholdingType(*in.withholdingType)) {
    add("withholdingType", "Tipo de retenção inválido.");
  }
  // An absent captivation counts as 0. The form accepts any 0 to 100, and the service only 0, 50
  // or 100, so 30 passes the form but is refused on save.
  const double captivation = in.vatWithholdingPct.value_or(0);
  if (form ? !percent(captivation) : captivation != 0 && captivation != 50 && captivation != 100) {
    add("vatWithholdingPct", form ? "Indique um valor entre 0 e 100." : "A cativação de IVA é de 50% ou 100%.");
  }

  // What AGT and the printed page need of an issued document.
  if (issuing) {
    // The service checks the lines as they will be stored. A company whose tax code is an
    // exemption code therefore never sees missing-code errors, because every line is filled with
    // that code. The form sees the lines as typed.
    const auto lines = stored ? linesUnderPolicy(in, stored->companyTaxCode) : in.lines;
    for (const auto& l : lines) {
      // The service also treats a whitespace-only code as missing; the form only an empty one.
      const bool missing = form ? l.exemptionCode.value_or("").empty() : core::isBlank(l.exemptionCode.value_or(""));
      if (l.taxRate == 0 && missing) add(lineField(l, "exemptionCode"), "Indique o motivo de isenção.");
    }
    // ISO YYYY-MM-DD strings compare character by character in date order, so plain string
    // comparison works once both dates are valid.
    if (hasDue && isIsoDate(in.dueDate) && isIsoDate(in.issueDate) && in.dueDate < in.issueDate) {
      add("dueDate", "O vencimento não pode ser anterior à emissão.");
    }
    if (paidOnIssueTypes.contains(in.type) && !in.paymentMethod) add("paymentMethod", "Indique a forma de pagamento.");
    // NaN and infinity fail the comparison too.
    const Totals totals = computeTotals(lines, in.globalDiscountPct, in.withholdingRate, RoundingMode::up,
                                        percent(captivation) ? captivation : 0);
    // A bad rate already has its own error; 1 keeps the limit check meaningful. A total of 2e10 at
    // rate 1000 is 2e13 Kz, which is over the 1e13 limit, so it is refused.
    const double rate = std::isfinite(in.exchangeRate) && in.exchangeRate > 0 ? in.exchangeRate : 1;
    if (!(roundMoney(totals.total * rate) <= maxDocumentTotalKz)) add("", documentTotalTooLarge);
  }

  if (stored) {
    // The draft being saved again.
    if (in.id && !stored->existing) add("id", "Documento não encontrado.", core::codes::notFound);
    // The existing document is checked independently of `in.id`. A saved document that is no
    // longer a draft is refused with the kImmutable code.
    if (stored->existing && stored->existing->status != DocumentStatus::draft) {
      add("id", "Documentos emitidos não podem ser editados.", kImmutable);
    }

    // What a document refers to; a credit note never credits more than is left.
    const auto& related = stored->related;
    if (issuing && in.type == DocumentType::NC) {
      if (!notesGiveCreditReason(in.notes.value_or(""))) {
        add("notes", "A nota de crédito deve conter a expressão «anulação» ou «retificação» e o motivo, nas observações.");
      }
      if (!related) {
        add("relatedTo", "A nota de crédito tem de referir o documento que retifica.");
      } else if (related->status == DocumentStatus::draft || related->status == DocumentStatus::void_) {
        add("relatedTo", "A nota de crédito só retifica documentos emitidos e não anulados.");
      } else {
        // The remaining-credit test uses the stored lines and the full captivation, the same
        // amounts the credit note would carry.
        const Totals totals = computeTotals(linesUnderPolicy(in, stored->companyTaxCode), in.globalDiscountPct,
                                            in.withholdingRate, RoundingMode::up, captivation);
        if (auto refusal = creditAmountRefusal(*related, stored->credited, totals.total)) add("", *refusal);
        // This runs only when the customer was found; a missing customer was already reported
        // above.
        if (stored->customer && related->customerId != stored->customer->id) {
          add("customerId", "A nota de crédito tem de ser do mesmo cliente do documento que retifica.");
        }
      }
    } else if (in.relatedTo && !related) {
      add("relatedTo", "Documento de origem não encontrado.");
    }

    // A correction of a document AGT rejected.
    if (in.corrects && !stored->corrected) add("corrects", "Documento a corrigir não encontrado.");
    if (issuing && stored->corrected) {
      const Document& rejected = *stored->corrected;
      // Two conditions must both hold for a correction: the rejected document has AGT status error
      // and is not void.
      if (rejected.agtStatus != AgtStatus::error || rejected.status == DocumentStatus::void_) {
        add("corrects", "Só se corrige um documento rejeitado pela AGT e ainda não anulado.");
      }
      if (rejected.type != in.type) add("type", "A correção tem de ser do mesmo tipo do documento rejeitado.");
      if (stored->correctedHasReceipts) {
        add("corrects",
            "O documento rejeitado tem recibos. Anule-os primeiro e volte a emiti-los depois da correção.",
            core::codes::invalidState);
      }
    }

    // The series (a draft needs one too).
    if (stored->numbering && stored->numbering->refusal) {
      const auto& refusal = *stored->numbering->refusal;
      add("series", refusal.message(), refusal.code());
    }
  }

  // Dates follow numbers.
  if (issuing) {
    // `today` is a YYYY-MM-DD string, so the same lexical comparison applies.
    if (isIsoDate(in.issueDate) && in.issueDate > today) add("issueDate", "A data de emissão não pode ser futura.");
    const NumberPlan* plan = stored && stored->numbering ? &*stored->numbering : nullptr;
    // The issue date may not fall before the latest date already numbered in the series, which
    // keeps numbers in date order.
    if (plan && plan->series && plan->latestDate && in.issueDate < *plan->latestDate) {
      add("issueDate", "A data de emissão é anterior à do último documento da série " + plan->series->code + " (" +
                           dayMonthYear(*plan->latestDate) + "). A numeração tem de seguir a ordem das datas.");
    }
  }

  // The editor's own words for a credit note, on its fields.
  if (form && issuing && in.type == DocumentType::NC) {
    // This runs only on the form path, because the service's credit-note checks sit inside `if
    // (stored)`. Each path therefore reports these problems once, in its own words.
    if (!in.relatedTo) {
      add("relatedTo",
          "A nota de crédito tem de referir o documento que retifica: abra o documento e use «Emitir Nota de "
          "Crédito».");
    }
    if (!mentionsCreditReason(in.notes.value_or(""))) {
      add("notes", "Escreva nas observações «anulação» ou «retificação» e o motivo.");
    }
  }
  return out;
}

}  // namespace nimbora::documents
