/*
 * Pure text rules for the assistant: folding Portuguese text to unaccented lower case, matching a
 * question to one of four intents by keyword, labelling document types and proposals, and
 * composing the demo reply. None of it touches the store. matchIntent folds the question first, so
 * its keyword lists are written unaccented and in lower case.
 */
#include <algorithm>

#include "client/assistant/assistant.hpp"

namespace nimbora::assistant {

namespace {

// Lower case without the accents Portuguese uses, so "Faturação" and "faturacao" match alike.
std::string fold(std::string_view text) {
  // Accented letters outside this table pass through unchanged byte by byte; only ASCII A–Z is
  // lowered below.
  static const std::pair<std::string_view, char> accents[] = {
      {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"ê", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ô", 'o'},
      {"õ", 'o'}, {"ú", 'u'}, {"ç", 'c'}, {"Á", 'a'}, {"À", 'a'}, {"Â", 'a'}, {"Ã", 'a'}, {"É", 'e'}, {"Ê", 'e'},
      {"Í", 'i'}, {"Ó", 'o'}, {"Ô", 'o'}, {"Õ", 'o'}, {"Ú", 'u'}, {"Ç", 'c'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : accents) {
      if (text.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    const char c = text[i++];
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Plain substring search, so stems such as "vencid" match both "vencida" and "vencidas".
bool has(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

}  // namespace

Intent matchIntent(std::string_view question) {
  // Example: "Quais são os meus 5 produtos mais vendidos?" folds to plain lower case, fails the
  // proposal and overdue tests, and matches "produto" with "vendid", giving topProducts.
  const std::string q = fold(question);
  // A request to prepare a document comes first: it may also name sales or customers.
  if (has(q, {"prepar", "cria", "faz uma", "faca uma", "proposta", "rascunho", "emite", "gera"}) &&
      has(q, {"fatura", "proforma", "orcamento", "documento"}))
    return Intent::proposal;
  if (has(q, {"vencid", "em atraso", "atrasad", "me deve", "me devem", "deve mais", "devedor", "dividas", "por receber"}))
    return Intent::overdue;
  if (has(q, {"produto", "artigo"}) && has(q, {"vendid", "vende", "top", "melhores", "mais fatur"})) return Intent::topProducts;
  if (has(q, {"fature", "faturei", "faturad", "faturacao", "vendi", "vendas", "receita"}) &&
      has(q, {"mes", "compar"}))
    return Intent::monthRevenue;
  return Intent::unknown;
}

std::string_view docTypeLabel(std::string_view docType) {
  if (docType == "FR") return "Fatura-Recibo";
  if (docType == "PP") return "Proforma";
  if (docType == "OR") return "Orçamento";
  // Any other code, FT included, is labelled as a plain invoice.
  return "Fatura";
}

std::string proposalLabel(const Proposal& p) {
  const std::size_t n = p.lines.size();
  return std::string(docTypeLabel(p.docType)) + " para " + p.customerName + " · " + std::to_string(n) +
         (n == 1 ? " linha" : " linhas");
}

std::string demoText(std::string_view question, const std::vector<std::string>& findingTitles) {
  // The first 80 characters, not bytes: a cut never splits a letter.
  std::string cut;
  std::size_t chars = 0;
  // The lead byte sets the sequence length: 0xF0 and up is four bytes, 0xE0 three, 0xC0 two,
  // anything else one. So "Faturação" counts as nine characters although it is eleven bytes.
  for (std::size_t i = 0; i < question.size() && chars < 80; ++chars) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(question[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    cut += question.substr(i, len);
    i += len;
  }
  std::string out = "No modo de demonstração o assistente não usa IA real. Com o servidor ligado, respondo a perguntas como «" +
                    cut + "» com os dados da sua empresa.\n\n";
  // With no findings the reply ends in a fixed sentence instead of an empty list.
  if (findingTitles.empty()) return out + "Para já, não encontrei nada que precise de atenção.";
  out += "Para já, encontrei isto:";
  for (const auto& t : findingTitles) out += "\n• " + t;
  return out;
}

}  // namespace nimbora::assistant
