/*
 * Defines the catalogues that the header declares: document types, document statuses, AGT
 * statuses, filter options and the entity glossary. Each catalogue is a constinit array in enum
 * order, so the header's typeInfo, statusInfo and agtStatusCode can index it directly, while the
 * FromCode functions scan it for an exact match. Portuguese labels are views into the catalogue
 * literals. English labels are composed once into function-local statics as "pt / en", and views
 * into those statics are handed out. Field captions pair fieldLabelKeys with fieldLabelTexts by
 * position and assign through pointers to FieldLabels members.
 */
#include "client/documents/types.hpp"

namespace nimbora::documents {

using enum DocumentType;

// Entries must follow DocumentType's declaration order, because typeInfo reads documentTypes[enum
// value]. The fields after the names are schemaType, saftSection, agt, revenue, stockOut and
// settlement. For example, NC carries revenue -1 and Settlement::none, and the three receipts (AR,
// RG, RC) sit in the Payments section with Settlement::is_receipt.
constinit const std::array<DocumentTypeInfo, documentTypeCount> documentTypes{{
    {FT, "FT", "Fatura", "Invoice", "Venda a crédito: o cliente paga depois, com recibo.", "Invoice",
     "SalesInvoices", true, 1, true, Settlement::by_receipt},
    {FR, "FR", "Fatura-Recibo", "Invoice-Receipt", "Venda paga no momento da emissão.", "Invoice", "SalesInvoices",
     true, 1, true, Settlement::on_issue},
    {FA, "FA", "Fatura de Adiantamento", "Advance Invoice",
     "Valor recebido antes da entrega; não entra na receita do período.", "Invoice", "SalesInvoices", true, 0,
     false, Settlement::by_receipt},
    {TV, "TV", "Talão de Venda", "Sales Slip", "Venda a consumidor final paga no momento, em formato de talão.",
     "Invoice", "SalesInvoices", true, 1, true, Settlement::on_issue},
    {AC, "AC", "Aviso de Cobrança", "Collection Notice", "Pede o pagamento de um valor; não é venda.", "Invoice",
     "SalesInvoices", true, 0, false, Settlement::by_receipt},
    {AR, "AR", "Aviso de Cobrança/Recibo", "Collection Notice/Receipt", "Recibo de um aviso de cobrança.",
     "Invoice", "Payments", true, 0, false, Settlement::is_receipt},
    {RG, "RG", "Recibo", "Receipt", "Prova o pagamento de faturas (outros regimes).", "Invoice", "Payments", true, 0,
     false, Settlement::is_receipt},
    {FG, "FG", "Fatura Global", "Global Invoice",
     "Agrupa várias vendas de um período; cada linha tem a data da operação.", "Invoice", "SalesInvoices", true, 1,
     true, Settlement::by_receipt},
    {GF, "GF", "Fatura Genérica", "Generic Invoice", "Fatura de operações diversas, com data por linha.", "Invoice",
     "SalesInvoices", true, 1, true, Settlement::by_receipt},
    {AF, "AF", "Fatura-Recibo de Autofaturação", "Self-billing Invoice-Receipt",
     "Emitida pelo comprador em nome do vendedor, já paga.", "Invoice", "SalesInvoices", true, 1, false,
     Settlement::on_issue},
    {RC, "RC", "Recibo", "Receipt", "Prova o pagamento de faturas no regime de IVA de caixa.", "Invoice", "Payments",
     true, 0, false, Settlement::is_receipt},
    {NC, "NC", "Nota de Crédito", "Credit Note", "Corrige para menos (devolução, desconto) uma venda já emitida.",
     "Invoice", "SalesInvoices", true, -1, false, Settlement::none},
    {ND, "ND", "Nota de Débito", "Debit Note", "Corrige para mais uma venda já emitida.", "Invoice", "SalesInvoices",
     true, 1, false, Settlement::by_receipt},
    {PP, "PP", "Fatura Proforma", "Proforma Invoice", "Proposta com valores de uma venda futura; sem efeito fiscal.",
     "Offer", "WorkingDocuments", false, 0, false, Settlement::none},
    {OR, "OR", "Orçamento", "Quotation", "Estimativa de preço para o cliente decidir; sem efeito fiscal.", "Offer",
     "WorkingDocuments", false, 0, false, Settlement::none},
    {GR, "GR", "Guia de Remessa", "Delivery Note", "Acompanha a entrega de mercadoria; dá saída de stock.",
     "ParcelDelivery", "MovementOfGoods", false, 0, true, Settlement::none},
    {GT, "GT", "Guia de Transporte", "Transport Guide", "Acompanha o transporte de mercadoria entre locais.",
     "ParcelDelivery", "MovementOfGoods", false, 0, false, Settlement::none},
}};

// Scans all seventeen entries and compares codes exactly and case-sensitively, so "FT" finds FT
// while "ft", " FT" or an empty view return nullopt.
std::optional<DocumentType> documentTypeFromCode(std::string_view code) {
  for (const auto& t : documentTypes)
    if (t.code == code) return t.type;
  return std::nullopt;
}

// Settlement::none breaks out of the switch and shares the trailing return with any value outside
// the four enumerators, so such a value also reads "Sem pagamento".
std::string_view settlementLabel(Settlement s) {
  switch (s) {
    case Settlement::is_receipt: return "É o recibo";
    case Settlement::on_issue: return "Pago na emissão";
    case Settlement::by_receipt: return "Pago depois, com recibo";
    case Settlement::none: break;
  }
  return "Sem pagamento";
}

// Same shape as settlementLabel, and the returned text spells the enumerator's own name. none, and
// anything unmatched, falls through to "none".
std::string_view settlementCode(Settlement s) {
  switch (s) {
    case Settlement::is_receipt: return "is_receipt";
    case Settlement::on_issue: return "on_issue";
    case Settlement::by_receipt: return "by_receipt";
    case Settlement::none: break;
  }
  return "none";
}

// ---- Statuses ----

constinit const std::array<DocumentStatusInfo, 6> documentStatuses{{
    {DocumentStatus::draft, "draft", "Rascunho", "Draft",
     "Ainda não emitido: sem número nem validade fiscal; pode ser alterado ou apagado.", std::nullopt},
    {DocumentStatus::pending, "pending", "Por pagar", "Due", "Emitido e à espera de pagamento.", "PaymentDue"},
    {DocumentStatus::partial, "partial", "Pago em parte", "Partially paid",
     "Emitido com parte do valor já recebida por recibo.", "PaymentDue"},
    {DocumentStatus::paid, "paid", "Pago", "Paid", "Totalmente pago (na emissão ou por recibos).", "PaymentComplete"},
    {DocumentStatus::overdue, "overdue", "Vencido", "Overdue", "Por pagar depois da data de vencimento.",
     "PaymentPastDue"},
    {DocumentStatus::void_, "void", "Anulado", "Void", "Anulado com motivo; continua no SAF-T, sem valor.",
     std::nullopt},
}};

// "void" parses to DocumentStatus::void_. "overdue" also parses even though it is never stored, so
// callers that write to storage must still check isStoredStatus.
std::optional<DocumentStatus> documentStatusFromCode(std::string_view code) {
  for (const auto& s : documentStatuses)
    if (s.code == code) return s.status;
  return std::nullopt;
}

// Kept in AgtStatus enum order, because agtStatusCode indexes this array by the enum's value
// rather than searching it.
constinit const std::array<AgtStatusInfo, 4> agtStatuses{{
    {AgtStatus::pending, "pending", "Por comunicar"},
    {AgtStatus::communicated, "communicated", "Comunicado"},
    {AgtStatus::error, "error", "Rejeitado"},
    {AgtStatus::not_applicable, "not_applicable", "Não se aplica"},
}};

// Exact match on the stored code, so "communicated" maps to communicated and an unknown or empty
// code gives nullopt.
std::optional<AgtStatus> agtStatusFromCode(std::string_view code) {
  for (const auto& s : agtStatuses)
    if (s.code == code) return s.status;
  return std::nullopt;
}

// danger is the shared fallback, so a value outside the six tones is also named "danger".
std::string_view toneName(Tone t) {
  switch (t) {
    case Tone::info: return "info";
    case Tone::neutral: return "neutral";
    case Tone::brand: return "brand";
    case Tone::success: return "success";
    case Tone::warning: return "warning";
    case Tone::danger: break;
  }
  return "danger";
}

// The checks run in a fixed order. Draft and void override every type, the type filter comes next,
// and the payment status is read last. For example, FR with paid gives "Pago"/success, RC with
// pending gives "Emitido"/brand, and FT with pending reaches the default and gives
// "Pendente"/warning.
Badge documentStatusBadge(DocumentType type, DocumentStatus status) {
  if (status == DocumentStatus::draft) return {"Rascunho", Tone::info};
  if (status == DocumentStatus::void_) return {"Anulado", Tone::neutral};
  // Receipts, NC, proformas and guides are never "paid" in the user's sense: once issued they
  // simply exist.
  if (!payableTypes.contains(type) && !paidOnIssueTypes.contains(type)) return {"Emitido", Tone::brand};
  // Only payable and paid-on-issue types reach here, and pending and any other remaining status
  // share the default "Pendente".
  switch (status) {
    case DocumentStatus::paid: return {"Pago", Tone::success};
    case DocumentStatus::partial: return {"Pago parcial", Tone::warning};
    case DocumentStatus::overdue: return {"Vencido", Tone::danger};
    default: return {"Pendente", Tone::warning};
  }
}

// not_applicable breaks to the nullopt return. Every other status maps to a badge whose tone
// matches its severity.
std::optional<Badge> agtStatusBadge(AgtStatus status) {
  switch (status) {
    case AgtStatus::pending: return Badge{"AGT pendente", Tone::warning};
    case AgtStatus::communicated: return Badge{"AGT comunicado", Tone::success};
    case AgtStatus::error: return Badge{"Rejeitado pela AGT", Tone::danger};
    case AgtStatus::not_applicable: break;
  }
  return std::nullopt;
}

// The labels reuse the badge wording ("Pendente", "Pago parcial") rather than the pt names in
// documentStatuses ("Por pagar", "Pago em parte"), so the filter reads like the badges in the
// list.
constinit const std::array<StatusFilterOption, 6> statusFilterOptions{{
    {DocumentStatus::draft, "Rascunho"},
    {DocumentStatus::pending, "Pendente"},
    {DocumentStatus::partial, "Pago parcial"},
    {DocumentStatus::paid, "Pago"},
    {DocumentStatus::overdue, "Vencido"},
    {DocumentStatus::void_, "Anulado"},
}};

// ---- Entity glossary ----

constinit const std::array<EntityInfo, 12> entityGlossary{{
    {"tenant", "Empresa", "Company", "Organization", "tenants",
     "Quem emite os documentos: dados fiscais, séries, taxas e definições próprias."},
    {"customer", "Cliente", "Customer", "Organization", "customers",
     "A quem a empresa vende. Sem NIF é «Consumidor Final» (NIF 999999999 para a AGT)."},
    {"supplier", "Fornecedor", "Supplier", "Organization", "suppliers",
     "A quem a empresa compra; aparece nas compras e no SAF-T."},
    {"item", "Produto ou serviço", "Item", "Product", "items",
     "O que se vende: produto com stock, produto digital ou serviço, com preço e IVA."},
    {"document", "Documento", "Document", "Invoice", "documents",
     "Qualquer documento comercial ou fiscal (ver os tipos). Emitido, não se altera nem apaga."},
    {"line", "Linha do documento", "Document line", "OrderItem", "documents.lines",
     "Um produto ou serviço num documento: quantidade, preço, desconto e IVA."},
    {"series", "Série", "Series", std::nullopt, "document_series",
     "Numeração de um tipo de documento por ano e estabelecimento, atribuída pela AGT."},
    {"purchase", "Compra", "Purchase", "Invoice", "purchases",
     "Fatura de um fornecedor registada pela empresa; o IVA dedutível entra no apuramento."},
    {"stockMovement", "Movimento de stock", "Stock movement", std::nullopt, "stock_movements",
     "Entrada ou saída de quantidade de um produto: venda, compra, acerto ou anulação."},
    {"cashSession", "Sessão de caixa", "Cash session", std::nullopt, "cash_sessions",
     "Período de uma caixa do ponto de venda, da abertura ao fecho, com as vendas contadas."},
    {"account", "Conta (PGC-AO)", "Ledger account", std::nullopt, "accounts",
     "Conta do Plano Geral de Contabilidade onde o diário lança os movimentos."},
    {"assistantQuestion", "Pergunta ao assistente", "Assistant question", "Question", "ai_messages",
     "Pergunta feita ao assistente de IA, com a resposta e as consultas que fez (só de leitura). Guardada 90 dias."},
}};

// ---- Labels ----

Language languageFromCode(std::string_view code) { return code == "en" ? Language::en : Language::pt; }

namespace {

// Equal texts are returned once. Otherwise the result is "pt / en", and the reserve covers the
// three-character separator. For example, ("Total", "Total") gives "Total" and ("Fatura",
// "Invoice") gives "Fatura / Invoice".
std::string bilingual(std::string_view pt, std::string_view en) {
  if (pt == en) return std::string(pt);
  std::string s;
  s.reserve(pt.size() + en.size() + 3);
  s.append(pt).append(" / ").append(en);
  return s;
}

// Built once by the static local's initializer, which C++ makes run only once even under
// concurrent first calls. The array lives until exit, so the string_views that typeLabel returns
// into it stay valid.
const std::array<std::string, documentTypeCount>& bilingualTypeLabels() {
  static const auto labels = [] {
    std::array<std::string, documentTypeCount> a;
    // Slots are filled by the entry's enum value rather than by loop position, so the lookup in
    // typeLabel lines up with the enum.
    for (const auto& t : documentTypes) a[static_cast<std::size_t>(t.type)] = bilingual(t.pt, t.en);
    return a;
  }();
  return labels;
}

// Built before main so that the first printed page does not pay for it.
[[maybe_unused]] const auto& warmTypeLabels = bilingualTypeLabels();

// One caption in both languages. Its position in fieldLabelTexts, not a key, ties it to a
// FieldLabels member.
struct FieldLabelText {
  std::string_view pt, en;
};

// Same order as fieldLabelKeys.
constexpr std::array<FieldLabelText, 38> fieldLabelTexts{{
    {"Cliente", "Customer"},
    {"Consumidor Final", "Final Consumer"},
    {"NIF", "Tax ID"},
    {"Data", "Date"},
    {"Vencimento", "Due date"},
    {"Cód.", "Code"},
    {"Descrição", "Description"},
    {"Qtd.", "Qty"},
    {"Un.", "Unit"},
    {"Preço unit.", "Unit price"},
    {"Desc.", "Disc."},
    {"IVA", "VAT"},
    {"Total", "Total"},
    {"Valor ilíquido", "Gross amount"},
    {"Descontos", "Discounts"},
    {"Base tributável", "Taxable base"},
    {"Retenção na fonte", "Withholding tax"},
    {"Total a pagar", "Amount due"},
    {"Dados bancários", "Bank details"},
    {"Condições de pagamento", "Payment terms"},
    {"Observações", "Notes"},
    {"Motivo de isenção", "Exemption reason"},
    {"Original", "Original"},
    {"2.ª via, em conformidade com a original", "2nd copy, in conformity with the original"},
    {"Emitido em contingência, pendente de autorização", "Issued in contingency, pending authorization"},
    {"Quantia por extenso", "Amount in words"},
    {"Rascunho", "Draft"},
    {"Pré-visualização", "Preview"},
    {"Anulado", "Void"},
    {"Página", "Page"},
    {"Taxa", "Rate"},
    {"Imposto", "Tax"},
    {"Câmbio", "Exchange rate"},
    {"Pagamento", "Payment"},
    {"Ref.", "Ref."},
    {"Tel.", "Phone"},
    {"Email", "Email"},
    {"Resumo do IVA", "VAT summary"},
}};

// Holds the composed strings together with the views that point into them, so the English views
// live exactly as long as the strings they refer to.
struct BilingualFieldLabels {
  std::array<std::string, 38> texts;
  FieldLabels labels{};
};

}  // namespace

// Must stay in the same order as fieldLabelTexts, because both loops pair the two arrays by index.
// Swapping two entries here silently swaps their captions. The 38 entries correspond to the 38
// FieldLabels members.
constinit const std::array<FieldLabelKey, 38> fieldLabelKeys{{
    {"customer", &FieldLabels::customer},
    {"consumer", &FieldLabels::consumer},
    {"nif", &FieldLabels::nif},
    {"date", &FieldLabels::date},
    {"due", &FieldLabels::due},
    {"code", &FieldLabels::code},
    {"description", &FieldLabels::description},
    {"qty", &FieldLabels::qty},
    {"unit", &FieldLabels::unit},
    {"price", &FieldLabels::price},
    {"discount", &FieldLabels::discount},
    {"vat", &FieldLabels::vat},
    {"total", &FieldLabels::total},
    {"gross", &FieldLabels::gross},
    {"discounts", &FieldLabels::discounts},
    {"base", &FieldLabels::base},
    {"withholding", &FieldLabels::withholding},
    {"payable", &FieldLabels::payable},
    {"bank", &FieldLabels::bank},
    {"terms", &FieldLabels::terms},
    {"notes", &FieldLabels::notes},
    {"exemption", &FieldLabels::exemption},
    {"original", &FieldLabels::original},
    {"copy", &FieldLabels::copy},
    {"contingency", &FieldLabels::contingency},
    {"inWords", &FieldLabels::inWords},
    {"draft", &FieldLabels::draft},
    {"preview", &FieldLabels::preview},
    {"voided", &FieldLabels::voided},
    {"page", &FieldLabels::page},
    {"rate", &FieldLabels::rate},
    {"taxAmount", &FieldLabels::taxAmount},
    {"exchange", &FieldLabels::exchange},
    {"method", &FieldLabels::method},
    {"reference", &FieldLabels::reference},
    {"phone", &FieldLabels::phone},
    {"email", &FieldLabels::email},
    {"summaryVat", &FieldLabels::summaryVat},
}};

namespace {

// The Portuguese views point straight at the string literals in fieldLabelTexts, so building them
// allocates nothing.
const FieldLabels& portugueseFieldLabels() {
  static const FieldLabels labels = [] {
    FieldLabels l{};
    // Assigns through the pointer to member, so entry i of fieldLabelKeys names which FieldLabels
    // field receives text i.
    for (std::size_t i = 0; i < fieldLabelKeys.size(); ++i) l.*(fieldLabelKeys[i].member) = fieldLabelTexts[i].pt;
    return l;
  }();
  return labels;
}

// Composes every caption with bilingual, so "vat" becomes "IVA / VAT" while "total" stays "Total".
const FieldLabels& englishFieldLabels() {
  static const BilingualFieldLabels built = [] {
    BilingualFieldLabels b;
    for (std::size_t i = 0; i < fieldLabelKeys.size(); ++i) {
      b.texts[i] = bilingual(fieldLabelTexts[i].pt, fieldLabelTexts[i].en);
      // The view is taken from b.texts[i] after it has been assigned, so it points at the stored
      // string rather than at a temporary.
      b.labels.*(fieldLabelKeys[i].member) = b.texts[i];
    }
    return b;
  }();
  return built.labels;
}

// Only the English captions are warmed this way. The Portuguese table is still built on the first
// call to fieldLabels with pt.
[[maybe_unused]] const auto& warmFieldLabels = englishFieldLabels();

}  // namespace

// Portuguese returns the catalogue literal. English returns the cached bilingual string, so FT
// gives "Fatura" or "Fatura / Invoice".
std::string_view typeLabel(Language lang, DocumentType type) {
  if (lang == Language::pt) return typeInfo(type).pt;
  return bilingualTypeLabels()[static_cast<std::size_t>(type)];
}

// Unlike typeLabel, the English options show only the English name after the code ("FT ·
// Invoice"), not the bilingual pair.
const std::vector<TypeOption>& typeOptions(Language lang) {
  static const auto build = [](Language l) {
    std::vector<TypeOption> v;
    v.reserve(documentTypeCount);
    for (const auto& t : documentTypes)
      v.push_back({std::string(t.code), std::string(t.code) + " · " + std::string(l == Language::en ? t.en : t.pt)});
    return v;
  };
  // The first call builds both vectors, whichever language was asked for, and later calls return
  // references to the same vectors.
  static const std::vector<TypeOption> pt = build(Language::pt);
  static const std::vector<TypeOption> en = build(Language::en);
  return lang == Language::en ? en : pt;
}

// Every language value other than en gets the Portuguese table.
const FieldLabels& fieldLabels(Language lang) {
  return lang == Language::en ? englishFieldLabels() : portugueseFieldLabels();
}

// Finds the key by a linear scan of the 38 entries, then reads that member from the chosen table.
// Keys match exactly, so "inWords" works while "inwords" gives nullopt.
std::optional<std::string_view> fieldLabel(Language lang, std::string_view key) {
  const FieldLabels& labels = fieldLabels(lang);
  for (const auto& k : fieldLabelKeys)
    if (k.key == key) return labels.*(k.member);
  return std::nullopt;
}

// Compares exactly, accents and case included, so "Numerário" is accepted while "numerario" or
// "numerário" is not.
bool isPaymentMethod(std::string_view method) {
  for (auto m : paymentMethods)
    if (m == method) return true;
  return false;
}

}  // namespace nimbora::documents
