/*
 * Checks the document-type catalogue against everything derived from it: code lookup, the
 * hand-written named sets, labels in both languages, status and AGT badges, status codes and the
 * advance-correction rule. codes and catalogueCodes build space-separated strings that pin an
 * order, either the set's own or the catalogue's. members and where turn a set, or a catalogue
 * filter, into a std::set so membership compares regardless of order. Each named set is thus
 * checked twice: its listing order by string, its contents against catalogue fields.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/documents/types.hpp"

using namespace nimbora::documents;
using enum DocumentType;

namespace {

// Keeps the set's own iteration order, and every code is followed by a space, including the last.
std::string codes(const TypeSet& set) {
  std::string s;
  for (auto t : set) s += std::string(codeOf(t)) + " ";
  return s;
}

template <class Pred>
std::string catalogueCodes(Pred pred) {
  std::string s;
  for (const auto& t : documentTypes)
    if (pred(t)) s += std::string(t.code) + " ";
  return s;
}

// Order-free form of a set, for comparing against where.
std::set<DocumentType> members(const TypeSet& set) { return {set.begin(), set.end()}; }

// Collects the types whose catalogue entry satisfies pred, the other side of each membership
// check.
template <class Pred>
std::set<DocumentType> where(Pred pred) {
  std::set<DocumentType> out;
  for (const auto& t : documentTypes)
    if (pred(t)) out.insert(t.type);
  return out;
}

}  // namespace

// Lookup is exact and case-sensitive, so "ft" and "" give nullopt. typeInfo returns a reference
// into documentTypes itself, which the address comparison proves.
TEST(DocumentTypes, CatalogueOrderAndCodes) {
  EXPECT_EQ(catalogueCodes([](auto&) { return true; }), "FT FR FA TV AC AR RG FG GF AF RC NC ND PP OR GR GT ");
  for (const auto& t : documentTypes) {
    EXPECT_EQ(documentTypeFromCode(t.code), t.type);
    EXPECT_EQ(&typeInfo(t.type), &t);
  }
  EXPECT_EQ(documentTypeFromCode("ft"), std::nullopt);
  EXPECT_EQ(documentTypeFromCode("XX"), std::nullopt);
  EXPECT_EQ(documentTypeFromCode(""), std::nullopt);
  EXPECT_EQ(typeInfo(OR).pt, "Orçamento");
  EXPECT_EQ(typeInfo(GR).schemaType, "ParcelDelivery");
  EXPECT_EQ(typeInfo(FA).saftSection, "SalesInvoices");
  EXPECT_EQ(typeInfo(AR).saftSection, "Payments");
  EXPECT_EQ(settlementLabel(typeInfo(FT).settlement), "Pago depois, com recibo");
  EXPECT_EQ(settlementLabel(typeInfo(NC).settlement), "Sem pagamento");
}

// The named sets are listed by hand in their own order; each must hold exactly the types whose
// catalogue fields say so, or a later rule (numbering, stock, revenue) would disagree with the
// glossary.
TEST(DocumentTypes, NamedSetsAgreeWithCatalogueFields) {
  // The string pins the hand-written order, which differs from catalogue order (NC ND RC come
  // before FA), while the line after checks the members.
  EXPECT_EQ(codes(agtDocumentTypes), "FT FR NC ND RC FA TV AC AR RG FG GF AF ");
  EXPECT_EQ(members(agtDocumentTypes), where([](auto& t) { return t.agt; }));
  EXPECT_EQ(members(internalTypes), where([](auto& t) { return !t.agt; }));
  EXPECT_EQ(members(receiptTypes),
            where([](auto& t) { return t.settlement == Settlement::is_receipt; }));
  EXPECT_EQ(members(paidOnIssueTypes),
            where([](auto& t) { return t.settlement == Settlement::on_issue; }));
  EXPECT_EQ(codes(payableTypes), "FT ND FA AC FG GF ");
  EXPECT_EQ(members(payableTypes),
            where([](auto& t) { return t.settlement == Settlement::by_receipt; }));
  EXPECT_EQ(members(revenueTypes), where([](auto& t) { return t.revenue == 1; }));
  EXPECT_EQ(members(revenueTypesWithNC), where([](auto& t) { return t.revenue != 0; }));
  EXPECT_EQ(members(stockOutTypes), where([](auto& t) { return t.stockOut; }));
  EXPECT_EQ(members(proformaTypes),
            where([](auto& t) { return t.schemaType == "Offer"; }));
  EXPECT_EQ(members(editorTypes),
            where([](auto& t) { return t.settlement != Settlement::is_receipt; }));
  EXPECT_EQ(codes(editorTypes), "FT FR FA TV AC FG GF AF PP OR GR GT NC ND ");
  EXPECT_EQ(codes(dueDateTypes), "FT ND FA AC FG GF PP OR ");
  EXPECT_EQ(codes(creditNoteOnlyTypes), "FT FR FA TV AC FG GF AF ND NC ");
  EXPECT_EQ(codes(lineDateTypes), "FG GF ");
  EXPECT_EQ(codes(posTypes), "FR TV ");
  // NC counts as -1 revenue, so it belongs to revenueTypesWithNC (revenue != 0) but not to
  // revenueTypes (revenue == 1).
  EXPECT_EQ(typeInfo(NC).revenue, -1);

  // The predicate and the set must agree for every catalogue type, so neither can drift from the
  // other.
  for (const auto& t : documentTypes)
    EXPECT_EQ(hasMeaningfulDueDate(t.type), dueDateTypes.contains(t.type)) << t.code;
}

// English labels are the Portuguese text, then " / " and the English text. RG shares RC's label,
// and an empty language code falls back to Portuguese.
TEST(DocumentTypes, LabelsInBothLanguages) {
  EXPECT_EQ(typeLabel(Language::pt, GT), "Guia de Transporte");
  EXPECT_EQ(typeLabel(Language::pt, RC), "Recibo");
  EXPECT_EQ(typeLabel(Language::en, FT), "Fatura / Invoice");
  EXPECT_EQ(typeLabel(Language::en, RC), "Recibo / Receipt");
  EXPECT_EQ(typeLabel(Language::en, RG), typeLabel(Language::en, RC));
  EXPECT_EQ(typeLabel(Language::en, AF), "Fatura-Recibo de Autofaturação / Self-billing Invoice-Receipt");
  EXPECT_EQ(languageFromCode("en"), Language::en);
  EXPECT_EQ(languageFromCode("pt"), Language::pt);
  EXPECT_EQ(languageFromCode(""), Language::pt);

  // One option per type in catalogue order, each labelled "code · Portuguese name". Index 14 is
  // OR.
  const auto& options = typeOptions();
  ASSERT_EQ(options.size(), documentTypeCount);
  EXPECT_EQ(options[0].value, "FT");
  EXPECT_EQ(options[0].label, "FT · Fatura");
  EXPECT_EQ(options[14].label, "OR · Orçamento");
  for (std::size_t i = 0; i < options.size(); ++i) EXPECT_EQ(options[i].value, documentTypes[i].code);
}

// Where Portuguese and English read the same, the English table repeats the text with no " / "
// translation added.
TEST(DocumentTypes, FieldLabelsAreBilingualOnlyWhereTheTextsDiffer) {
  const FieldLabels& pt = fieldLabels(Language::pt);
  const FieldLabels& en = fieldLabels(Language::en);
  struct Case {
    const char* key;
    const char* pt;
    const char* en;
  } cases[] = {
      {"total", "Total", "Total"},
      {"original", "Original", "Original"},
      {"reference", "Ref.", "Ref."},
      {"email", "Email", "Email"},
      {"vat", "IVA", "IVA / VAT"},
      {"copy", "2.ª via, em conformidade com a original",
       "2.ª via, em conformidade com a original / 2nd copy, in conformity with the original"},
      {"voided", "Anulado", "Anulado / Void"},
      {"summaryVat", "Resumo do IVA", "Resumo do IVA / VAT summary"},
      {"inWords", "Quantia por extenso", "Quantia por extenso / Amount in words"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldLabel(Language::pt, c.key), c.pt) << c.key;
    EXPECT_EQ(fieldLabel(Language::en, c.key), c.en) << c.key;
  }
  EXPECT_EQ(en.total, "Total");
  EXPECT_EQ(pt.payable, "Total a pagar");
  EXPECT_EQ(fieldLabel(Language::pt, "nothing"), std::nullopt);

  // Every key is distinct and filled in both tables (a missed member would print nothing).
  std::set<std::string_view> keys;
  // Each key carries a pointer to a FieldLabels member, read through .*. A duplicate key, an empty
  // Portuguese text, or English text that does not begin with the Portuguese text fails here. 38
  // is the number of distinct keys.
  for (const auto& k : fieldLabelKeys) {
    EXPECT_TRUE(keys.insert(k.key).second) << k.key;
    EXPECT_FALSE((pt.*k.member).empty()) << k.key;
    EXPECT_TRUE((en.*k.member).starts_with(pt.*k.member)) << k.key;
  }
  EXPECT_EQ(keys.size(), 38u);
}

// NC, RC and GT show "Emitido" whatever their status, a paid FR shows "Pago", every type shows
// "Anulado" when void and "Rascunho" as a draft.
TEST(DocumentTypes, StatusBadges) {
  struct Case {
    DocumentType type;
    DocumentStatus status;
    Badge badge;
  } cases[] = {
      {FR, DocumentStatus::paid, {"Pago", Tone::success}},
      {NC, DocumentStatus::paid, {"Emitido", Tone::brand}},
      {NC, DocumentStatus::pending, {"Emitido", Tone::brand}},
      {RC, DocumentStatus::paid, {"Emitido", Tone::brand}},
      {GT, DocumentStatus::pending, {"Emitido", Tone::brand}},
      {FT, DocumentStatus::partial, {"Pago parcial", Tone::warning}},
      {FT, DocumentStatus::overdue, {"Vencido", Tone::danger}},
      {FT, DocumentStatus::pending, {"Pendente", Tone::warning}},
      {TV, DocumentStatus::pending, {"Pendente", Tone::warning}},
      {FT, DocumentStatus::void_, {"Anulado", Tone::neutral}},
      {NC, DocumentStatus::void_, {"Anulado", Tone::neutral}},
      {RG, DocumentStatus::void_, {"Anulado", Tone::neutral}},
      {PP, DocumentStatus::draft, {"Rascunho", Tone::info}},
      {FT, DocumentStatus::draft, {"Rascunho", Tone::info}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(documentStatusBadge(c.type, c.status), c.badge) << codeOf(c.type) << " " << statusCode(c.status);

  // Only types that take no AGT communication map to no badge, which is why not_applicable gives
  // nullopt.
  EXPECT_EQ(agtStatusBadge(AgtStatus::pending), (Badge{"AGT pendente", Tone::warning}));
  EXPECT_EQ(agtStatusBadge(AgtStatus::communicated), (Badge{"AGT comunicado", Tone::success}));
  EXPECT_EQ(agtStatusBadge(AgtStatus::error), (Badge{"Rejeitado pela AGT", Tone::danger}));
  EXPECT_EQ(agtStatusBadge(AgtStatus::not_applicable), std::nullopt);
  EXPECT_EQ(toneName(Tone::danger), "danger");

  std::string filter;
  // The filter lists every status in this order, each with its stored code.
  for (const auto& o : statusFilterOptions) filter += std::string(statusCode(o.value)) + "=" + std::string(o.label) + ";";
  EXPECT_EQ(filter, "draft=Rascunho;pending=Pendente;partial=Pago parcial;paid=Pago;overdue=Vencido;void=Anulado;");
}

// Codes round-trip, and "void" maps to void_. overdue is not a stored status. paymentStatus holds
// schema values, and void has none.
TEST(DocumentTypes, StatusCodesAndPaymentTerms) {
  for (const auto& s : documentStatuses) EXPECT_EQ(documentStatusFromCode(s.code), s.status);
  EXPECT_EQ(documentStatusFromCode("void"), DocumentStatus::void_);
  EXPECT_EQ(documentStatusFromCode("Pago"), std::nullopt);
  EXPECT_FALSE(isStoredStatus(DocumentStatus::overdue));
  EXPECT_TRUE(isStoredStatus(DocumentStatus::void_));
  EXPECT_EQ(statusInfo(DocumentStatus::overdue).paymentStatus, "PaymentPastDue");
  EXPECT_EQ(statusInfo(DocumentStatus::partial).paymentStatus, "PaymentDue");
  EXPECT_EQ(statusInfo(DocumentStatus::void_).paymentStatus, std::nullopt);
  EXPECT_EQ(statusInfo(DocumentStatus::pending).pt, "Por pagar");
  for (const auto& a : agtStatuses) EXPECT_EQ(agtStatusFromCode(a.code), a.status);
  EXPECT_EQ(agtStatusFromCode("sent"), std::nullopt);
  // agtStatuses is indexed by the enum's value, so the cast picks the error row.
  EXPECT_EQ(agtStatuses[static_cast<int>(AgtStatus::error)].label, "Rejeitado");
}

// An advance correction is an NC whose relatedTo resolves through lookup to an FA. A missing,
// empty or unknown reference is false, as is an ND or an NC related to another NC.
TEST(DocumentTypes, AdvanceCorrectionNeedsAnNcRelatedToAnFa) {
  struct Doc {
    DocumentType type;
    std::optional<std::string> relatedTo;
  };
  const std::map<std::string, Doc, std::less<>> byId{
      {"fa", {FA, std::nullopt}}, {"ft", {FT, std::nullopt}}, {"nc-fa", {NC, "fa"}}};
  auto lookup = [&](std::string_view id) -> const Doc* {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &it->second;
  };
  struct Case {
    Doc doc;
    bool expected;
  } cases[] = {
      {{NC, "fa"}, true},
      {{NC, "ft"}, false},
      {{NC, std::nullopt}, false},
      {{NC, ""}, false},
      {{NC, "missing"}, false},
      {{ND, "fa"}, false},
      {{NC, "nc-fa"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isAdvanceCorrection(c.doc, lookup), c.expected) << c.doc.relatedTo.value_or("(none)");

  // Records that keep the type as its stored code work the same way.
  struct TextDoc {
    std::string type;
    std::string relatedTo;
  };
  const TextDoc advance{"FA", ""};
  EXPECT_TRUE(isAdvanceCorrection(TextDoc{"NC", "x"}, [&](std::string_view) { return &advance; }));
}

// Glossary keys must be unique and every definition filled in. The indexed checks pin the order of
// the entries.
TEST(DocumentTypes, EntityGlossary) {
  std::set<std::string_view> keys;
  for (const auto& e : entityGlossary) {
    EXPECT_TRUE(keys.insert(e.key).second) << e.key;
    EXPECT_FALSE(e.definition.empty()) << e.key;
  }
  EXPECT_EQ(entityGlossary[5].table, "documents.lines");
  EXPECT_EQ(entityGlossary[6].schemaType, std::nullopt);
  EXPECT_EQ(entityGlossary[11].pt, "Pergunta ao assistente");
}
