#pragma once
// Document type catalogue, the named sets of types, document and AGT statuses with their
// badges, the entity glossary and the printed field labels. Data and pure functions only.
#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace nimbora::documents {

// The seventeen type codes, in catalogue order (the order of every selector and filter).
enum class DocumentType : std::uint8_t { FT, FR, FA, TV, AC, AR, RG, FG, GF, AF, RC, NC, ND, PP, OR, GR, GT };
inline constexpr std::size_t documentTypeCount = 17;

// How a type gets paid.
enum class Settlement : std::uint8_t { is_receipt, on_issue, by_receipt, none };

struct DocumentTypeInfo {
  DocumentType type;
  std::string_view code;
  std::string_view pt;
  std::string_view en;
  std::string_view definition;
  std::string_view schemaType;   // linked-data type: Invoice, Offer, ParcelDelivery
  std::string_view saftSection;  // SalesInvoices, Payments, WorkingDocuments, MovementOfGoods
  bool agt;
  int revenue;  // -1, 0 or +1
  bool stockOut;
  Settlement settlement;
};

// The catalogue, indexed by the enum's value.
extern const std::array<DocumentTypeInfo, documentTypeCount> documentTypes;

inline const DocumentTypeInfo& typeInfo(DocumentType t) { return documentTypes[static_cast<std::size_t>(t)]; }
inline std::string_view codeOf(DocumentType t) { return typeInfo(t).code; }
// The type of a two-letter code, exactly as stored ("FT"); none for anything else.
std::optional<DocumentType> documentTypeFromCode(std::string_view code);

// Glossary text of a settlement: "É o recibo", "Pago na emissão", "Pago depois, com recibo",
// "Sem pagamento".
std::string_view settlementLabel(Settlement s);
std::string_view settlementCode(Settlement s);  // is_receipt, on_issue, by_receipt, none

// An ordered set of types: iteration keeps the listed order, membership is one bit test.
class TypeSet {
 public:
  constexpr TypeSet(std::initializer_list<DocumentType> types) {
    for (auto t : types) {
      items_[size_++] = t;
      mask_ |= 1u << static_cast<unsigned>(t);
    }
  }
  constexpr bool contains(DocumentType t) const { return (mask_ >> static_cast<unsigned>(t)) & 1u; }
  constexpr std::size_t size() const { return size_; }
  constexpr const DocumentType* begin() const { return items_.data(); }
  constexpr const DocumentType* end() const { return items_.data() + size_; }
  constexpr DocumentType operator[](std::size_t i) const { return items_[i]; }

 private:
  std::array<DocumentType, documentTypeCount> items_{};
  std::size_t size_ = 0;
  std::uint32_t mask_ = 0;
};

inline constexpr TypeSet agtDocumentTypes{DocumentType::FT, DocumentType::FR, DocumentType::NC, DocumentType::ND,
                                          DocumentType::RC, DocumentType::FA, DocumentType::TV, DocumentType::AC,
                                          DocumentType::AR, DocumentType::RG, DocumentType::FG, DocumentType::GF,
                                          DocumentType::AF};
inline constexpr TypeSet internalTypes{DocumentType::PP, DocumentType::OR, DocumentType::GR, DocumentType::GT};
inline constexpr TypeSet receiptTypes{DocumentType::RC, DocumentType::AR, DocumentType::RG};
inline constexpr TypeSet paidOnIssueTypes{DocumentType::FR, DocumentType::TV, DocumentType::AF};
inline constexpr TypeSet payableTypes{DocumentType::FT, DocumentType::ND, DocumentType::FA,
                                      DocumentType::AC, DocumentType::FG, DocumentType::GF};
inline constexpr TypeSet revenueTypes{DocumentType::FT, DocumentType::FR, DocumentType::ND, DocumentType::TV,
                                      DocumentType::FG, DocumentType::GF, DocumentType::AF};
inline constexpr TypeSet revenueTypesWithNC{DocumentType::FT, DocumentType::FR, DocumentType::ND,
                                            DocumentType::TV, DocumentType::FG, DocumentType::GF,
                                            DocumentType::AF, DocumentType::NC};
inline constexpr TypeSet stockOutTypes{DocumentType::FT, DocumentType::FR, DocumentType::GR,
                                       DocumentType::TV, DocumentType::FG, DocumentType::GF};
inline constexpr TypeSet editorTypes{DocumentType::FT, DocumentType::FR, DocumentType::FA, DocumentType::TV,
                                     DocumentType::AC, DocumentType::FG, DocumentType::GF, DocumentType::AF,
                                     DocumentType::PP, DocumentType::OR, DocumentType::GR, DocumentType::GT,
                                     DocumentType::NC, DocumentType::ND};
inline constexpr TypeSet dueDateTypes{DocumentType::FT, DocumentType::ND, DocumentType::FA, DocumentType::AC,
                                      DocumentType::FG, DocumentType::GF, DocumentType::PP, DocumentType::OR};
inline constexpr TypeSet creditNoteOnlyTypes{DocumentType::FT, DocumentType::FR, DocumentType::FA,
                                             DocumentType::TV, DocumentType::AC, DocumentType::FG,
                                             DocumentType::GF, DocumentType::AF, DocumentType::ND,
                                             DocumentType::NC};
inline constexpr TypeSet lineDateTypes{DocumentType::FG, DocumentType::GF};
inline constexpr TypeSet posTypes{DocumentType::FR, DocumentType::TV};
inline constexpr TypeSet proformaTypes{DocumentType::PP, DocumentType::OR};

// The members of a set in catalogue order, the order every selector shows them in (the sets
// list their members in the order the rules name them).
inline std::vector<DocumentType> inCatalogueOrder(const TypeSet& set) {
  std::vector<DocumentType> out;
  for (std::size_t i = 0; i < documentTypeCount; ++i) {
    const auto t = static_cast<DocumentType>(i);
    if (set.contains(t)) out.push_back(t);
  }
  return out;
}

// A due date is shown, printed and published only for payable types and PP, OR.
constexpr bool hasMeaningfulDueDate(DocumentType t) { return payableTypes.contains(t) || proformaTypes.contains(t); }

// ---- Statuses ----

// `overdue` is never stored: it is derived on read for a payable document past its due date.
// (`void` is a keyword, hence the trailing underscore; its stored code is "void".)
enum class DocumentStatus : std::uint8_t { draft, pending, partial, paid, overdue, void_ };
enum class AgtStatus : std::uint8_t { pending, communicated, error, not_applicable };

struct DocumentStatusInfo {
  DocumentStatus status;
  std::string_view code;
  std::string_view pt;
  std::string_view en;
  std::string_view definition;
  std::optional<std::string_view> paymentStatus;  // schema.org term: PaymentDue, PaymentComplete…
};
extern const std::array<DocumentStatusInfo, 6> documentStatuses;  // draft … void, enum order

inline const DocumentStatusInfo& statusInfo(DocumentStatus s) {
  return documentStatuses[static_cast<std::size_t>(s)];
}
inline std::string_view statusCode(DocumentStatus s) { return statusInfo(s).code; }
std::optional<DocumentStatus> documentStatusFromCode(std::string_view code);
// Everything but `overdue` may be written to storage.
constexpr bool isStoredStatus(DocumentStatus s) { return s != DocumentStatus::overdue; }

struct AgtStatusInfo {
  AgtStatus status;
  std::string_view code;
  std::string_view label;  // "Por comunicar", "Comunicado", "Rejeitado", "Não se aplica"
};
extern const std::array<AgtStatusInfo, 4> agtStatuses;
inline std::string_view agtStatusCode(AgtStatus s) { return agtStatuses[static_cast<std::size_t>(s)].code; }
std::optional<AgtStatus> agtStatusFromCode(std::string_view code);

// Badge colours of the interface kit.
enum class Tone : std::uint8_t { info, neutral, brand, success, warning, danger };
std::string_view toneName(Tone t);

struct Badge {
  std::string_view label;
  Tone tone;
  bool operator==(const Badge&) const = default;
};

// Drawn with a leading dot.
Badge documentStatusBadge(DocumentType type, DocumentStatus status);
// None for `not_applicable`: the caller shows agtNoBadgeText in subdued text instead.
std::optional<Badge> agtStatusBadge(AgtStatus status);
inline constexpr std::string_view agtNoBadgeText = "—";

struct StatusFilterOption {
  DocumentStatus value;
  std::string_view label;
};
extern const std::array<StatusFilterOption, 6> statusFilterOptions;

// ---- Advance correction ----

// An NC whose related document is an FA corrects an advance, which was never revenue.
// `lookup(id)` returns a pointer (or pointer-like) to the document with that id, or null.
template <class Doc, class Lookup>
bool isAdvanceCorrection(const Doc& doc, Lookup&& lookup);

// ---- Glossary of entities ----

struct EntityInfo {
  std::string_view key;
  std::string_view pt;
  std::string_view en;
  std::optional<std::string_view> schemaType;
  std::string_view table;
  std::string_view definition;
};
extern const std::array<EntityInfo, 12> entityGlossary;

// ---- Labels ----

enum class Language : std::uint8_t { pt, en };
// "en" gives en; every other value the company may hold falls back to pt.
Language languageFromCode(std::string_view code);

// pt: the Portuguese label; en: "Fatura / Invoice", or the single text when both are equal.
std::string_view typeLabel(Language lang, DocumentType type);

struct TypeOption {
  std::string value;  // the code
  std::string label;  // "FT · Fatura"
};
// The seventeen codes in catalogue order.
const std::vector<TypeOption>& typeOptions(Language lang = Language::pt);

// The printed page's captions. Keys as the members' names.
struct FieldLabels {
  std::string_view customer, consumer, nif, date, due, code, description, qty, unit, price, discount, vat,
      total, gross, discounts, base, withholding, payable, bank, terms, notes, exemption, original, copy,
      contingency, inWords, draft, preview, voided, page, rate, taxAmount, exchange, method, reference, phone,
      email, summaryVat;
};
struct FieldLabelKey {
  std::string_view key;
  std::string_view FieldLabels::*member;
};
// All 38 keys in table order, for code that looks a caption up by name (print templates).
extern const std::array<FieldLabelKey, 38> fieldLabelKeys;

// pt: the Portuguese table; en: each caption bilingual, or single where both texts are equal.
const FieldLabels& fieldLabels(Language lang);
// The caption of a key by name; none for an unknown key.
std::optional<std::string_view> fieldLabel(Language lang, std::string_view key);

// ---- template definitions ----

namespace detail {
inline std::optional<DocumentType> typeOf(DocumentType t) { return t; }
inline std::optional<DocumentType> typeOf(std::string_view code) { return documentTypeFromCode(code); }
inline std::string_view textOf(const std::string& s) { return s; }
inline std::string_view textOf(const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); }
}  // namespace detail

template <class Doc, class Lookup>
bool isAdvanceCorrection(const Doc& doc, Lookup&& lookup) {
  if (detail::typeOf(doc.type) != DocumentType::NC) return false;
  const std::string_view related = detail::textOf(doc.relatedTo);
  if (related.empty()) return false;
  const auto found = lookup(related);
  return found && detail::typeOf((*found).type) == DocumentType::FA;
}

// The payment methods a document or a receipt may name, in the order the forms offer them.
inline constexpr std::array<std::string_view, 5> paymentMethods = {"Numerário", "Transferência bancária", "Multicaixa",
                                                                   "Cheque", "Pagamento móvel"};
bool isPaymentMethod(std::string_view method);

}  // namespace nimbora::documents
