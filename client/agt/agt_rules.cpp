#include <cmath>
#include <set>

#include "client/agt/agt_document.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::agt {

using core::jsNumberText;
using documents::roundMoney;

namespace {

bool isReceipt(std::string_view type) { return type == "AR" || type == "RG" || type == "RC"; }

class Issues {
 public:
  Issues(std::vector<AgtIssue>& out, const std::string& documentNo) : out_(out), documentNo_(documentNo) {}
  void add(const char* code, std::string message, std::optional<int> line = std::nullopt) {
    out_.push_back({code, std::move(message), documentNo_, line});
  }

 private:
  std::vector<AgtIssue>& out_;
  const std::string& documentNo_;
};

bool hasLeadingZero(std::string_view no) {
  for (std::size_t i = 0; i + 2 < no.size(); ++i)
    if (no[i] == '/' && no[i + 1] == '0' && no[i + 2] >= '0' && no[i + 2] <= '9') return true;
  return false;
}

void checkLines(Issues& issues, const AgtDocument& d, const std::vector<AgtLine>& lines) {
  const bool nc = d.documentType == "NC";
  double credit = 0, debit = 0;
  for (const auto& l : lines) {
    credit += l.creditAmount.value_or(0);
    debit += l.debitAmount.value_or(0);
  }
  if (nc && !(credit < debit))
    issues.add("E16", "A soma dos valores a crédito deve ser inferior à soma dos valores a débito numa nota de crédito.");
  if (!nc && !(credit > debit))
    issues.add("E17",
               "A soma dos valores a crédito deve ser superior à soma dos valores a débito num documento que não é "
               "nota de crédito.");

  const bool dated = d.documentType == "GF" || d.documentType == "FG";
  double contributions = 0, amounts = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const int p = static_cast<int>(i + 1);
    const int n = l.lineNumber;
    if (n != p)
      issues.add("E12",
                 "Incorrecto número de linha de artigo (lineNumber " + std::to_string(n) + ", esperado " +
                     std::to_string(p) + "): repetição ou quebra de sequência.",
                 p);
    if (l.debitAmount && l.creditAmount)
      issues.add("E15", "Não podem ser especificados em simultâneo debitAmount e creditAmount.", n);
    if (!l.debitAmount && !l.creditAmount) issues.add("E01", "Falta de parâmetro debitAmount ou creditAmount.", n);
    if (dated && !l.operationDate) issues.add("E01", "Falta de parâmetro operationDate (obrigatório em GF e FG).", n);
    if (nc && (!l.referenceInfo || l.referenceInfo->reference.empty()))
      issues.add("E13", "É esperado documento de facturação de referência (referenceInfo) numa nota de crédito.", n);
    const auto amount = l.creditAmount ? l.creditAmount : l.debitAmount;
    if (amount && l.quantity > 0 &&
        std::abs(roundMoney(l.quantity * l.unitPriceBase - l.settlementAmount) - *amount) > 0.011)
      issues.add("E21",
                 "Valor da linha (" + jsNumberText(*amount) +
                     ") não coincide com a aplicação da fórmula: quantity * unitPriceBase - settlementAmount.",
                 n);
    amounts += amount.value_or(0);

    for (const auto& t : l.taxes) {
      contributions += t.taxContribution;
      if (t.taxCode == "ISE" && !t.taxExemptionCode)
        issues.add("E01", "Falta de parâmetro taxExemptionCode (obrigatório com taxCode ISE).", n);
      if (t.taxType == "NS" && !t.taxExemptionCode)
        issues.add("E01", "Falta de parâmetro taxExemptionCode (obrigatório com taxType NS).", n);
      if (t.taxType == "IVA" && t.taxCode != "NOR" && t.taxCode != "INT" && t.taxCode != "RED" &&
          t.taxCode != "ISE" && t.taxCode != "OUT")
        issues.add("E18", "Combinação não permitida: taxType IVA com taxCode " + t.taxCode + ".", n);
      if (t.taxCode == "ISE" && t.taxPercentage != 0)
        issues.add("E18", "Combinação não permitida: taxCode ISE com taxPercentage " + jsNumberText(t.taxPercentage) + ".",
                   n);
      if (t.taxExemptionCode && t.taxCode != "ISE" && t.taxType != "NS")
        issues.add("E18", "Combinação não permitida: taxExemptionCode com taxCode " + t.taxCode + ".", n);
      if (t.taxBase && (l.debitAmount || l.creditAmount))
        issues.add("E19",
                   "O campo taxBase não pode estar especificado em simultâneo com debitAmount ou creditAmount.", n);
      if (t.taxBase && l.quantity != 0)
        issues.add("E43",
                   "A quantidade (" + jsNumberText(l.quantity) + ") deve ser zero nas correções com taxBase.", n);
      if (t.taxAmount && t.taxPercentage > 0)
        issues.add("E20", "Combinação não permitida: taxAmount e taxPercentage.", n);
    }
  }

  const double o = roundMoney(contributions);
  const double s = roundMoney(amounts);
  const auto& totals = d.documentTotals;
  if (std::abs(o - totals.taxPayable) > 0.001)
    issues.add("E22", "taxPayable (" + jsNumberText(totals.taxPayable) +
                          ") não corresponde à soma do imposto das linhas (" + jsNumberText(o) + ").");
  if (std::abs(s - totals.netTotal) > 0.001)
    issues.add("E23", "netTotal (" + jsNumberText(totals.netTotal) + ") não corresponde à soma dos valores das linhas (" +
                          jsNumberText(s) + ").");
  const double gross = roundMoney(s + o);
  if (std::abs(gross - totals.grossTotal) > 0.001)
    issues.add("E24", "grossTotal (" + jsNumberText(totals.grossTotal) +
                          ") não corresponde a netTotal mais imposto (" + jsNumberText(gross) + ").");
}

void checkDocument(std::vector<AgtIssue>& out, const AgtDocument& d) {
  Issues issues(out, d.documentNo);
  const auto length = core::utf8Length(d.documentNo);
  if (length < 8 || length > 60) issues.add("E02", "documentNo deve ter entre 8 e 60 caracteres.");
  if (hasLeadingZero(d.documentNo))
    issues.add("E02", "documentNo: o número sequencial não deve ter zeros à esquerda (v2).");
  if (d.documentStatus == "C" && !d.rejectedDocumentNo)
    issues.add("E01", "Falta de parâmetro rejectedDocumentNo (obrigatório quando documentStatus = C).");
  if (d.documentStatus == "N" && d.rejectedDocumentNo)
    issues.add("E15", "Não podem ser especificados em simultâneo documentStatus = N e rejectedDocumentNo.");

  const std::string& type = d.documentType;
  const bool settles = type == "AR" || type == "RG";
  if (settles && d.lines)
    issues.add("E26", "Utilização incorrecta do campo lines para o tipo de factura (" + type + ").");
  if (!isReceipt(type) && !d.lines)
    issues.add("E26", "Utilização incorrecta do campo lines para o tipo de factura (" + type + "): é obrigatório.");
  if (isReceipt(type) && !d.paymentReceipt)
    issues.add("E27",
               "Utilização incorrecta do campo paymentReceipt para o tipo de factura (" + type + "): é obrigatório.");
  if (!isReceipt(type) && d.paymentReceipt)
    issues.add("E27", "Utilização incorrecta do campo paymentReceipt para o tipo de factura (" + type + ").");

  if (d.lines) checkLines(issues, d, *d.lines);

  if (d.paymentReceipt) {
    const auto& sources = d.paymentReceipt->sourceDocuments;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const int p = static_cast<int>(i + 1);
      if (sources[i].lineNo != p)
        issues.add("E12",
                   "Incorrecto número de linha no recibo (lineNo " + std::to_string(sources[i].lineNo) + ", esperado " +
                       std::to_string(p) + ").",
                   p);
    }
  }
  if (const auto& c = d.documentTotals.currency) {
    const double g = c->currencyCode == "AOA" ? d.documentTotals.grossTotal / c->exchangeRate
                                              : d.documentTotals.grossTotal * c->exchangeRate;
    if (std::abs(roundMoney(g) - c->currencyAmount) > 0.005)
      issues.add("E25", "grossTotal não corresponde ao valor na divisa (" + jsNumberText(c->currencyAmount) +
                            ") ao câmbio " + jsNumberText(c->exchangeRate) + ".");
  }
}

bool contains(const std::optional<std::vector<std::string>>& set, const std::string& no) {
  if (!set) return false;
  for (const auto& s : *set)
    if (s == no) return true;
  return false;
}

}  // namespace

std::vector<AgtIssue> validateAgtDocument(const AgtDocument& doc) {
  std::vector<AgtIssue> out;
  checkDocument(out, doc);
  return out;
}

std::string issueText(const AgtIssue& issue) { return issue.code + ": " + issue.message; }

std::vector<std::string> agtIssueTexts(const AgtDocument& doc) {
  std::vector<std::string> out;
  for (const auto& i : validateAgtDocument(doc)) out.push_back(issueText(i));
  return out;
}

std::vector<AgtIssue> validateAgtBatch(std::span<const AgtDocument> docs, const AgtBatchContext& context) {
  std::vector<AgtIssue> out;
  if (context.numberOfEntries && *context.numberOfEntries != static_cast<long>(docs.size()))
    out.push_back({"E04",
                   "Número de facturas especificado em numberOfEntries (" + std::to_string(*context.numberOfEntries) +
                       ") não coincide com o número de ocorrências de documents (" + std::to_string(docs.size()) + ").",
                   std::nullopt, std::nullopt});
  std::set<std::string_view> seen;
  for (const auto& d : docs) {
    Issues issues(out, d.documentNo);
    if (!seen.insert(d.documentNo).second || contains(context.registeredNos, d.documentNo))
      issues.add("E09", "Factura " + d.documentNo + " já consta no repositório do sistema.");
    if (d.documentStatus == "N" && contains(context.rejectedNos, d.documentNo))
      issues.add("E46",
                 "Não é aceite o mesmo documentNo de um documento anteriormente rejeitado: corrija com um novo número "
                 "(documentStatus C e rejectedDocumentNo).");
    if (d.documentStatus == "C" && context.rejectedNos) {
      const std::string rejected = d.rejectedDocumentNo.value_or("");
      if (!contains(context.rejectedNos, rejected))
        issues.add("E03", "Valor não esperado do parâmetro rejectedDocumentNo (" + rejected + "): não consta das rejeições.");
    }
    checkDocument(out, d);
  }
  return out;
}

std::optional<AgtIssue> checkCreditAmount(const documents::Document& original, double alreadyCredited, double amount) {
  const double creditable = roundMoney(original.total - alreadyCredited);
  const double asked = roundMoney(amount);
  if (!(asked > creditable + 0.005)) return std::nullopt;
  return AgtIssue{"E42",
                  "O valor a creditar (" + jsNumberText(asked) + ") excede o montante ainda não creditado (" +
                      jsNumberText(creditable) + ") de " + original.fullNumber + ".",
                  original.fullNumber, std::nullopt};
}

std::optional<AgtIssue> checkSettlementAmount(const documents::Document& doc, double amount) {
  const double open = roundMoney(doc.total - doc.paid);
  const double asked = roundMoney(amount);
  if (!(asked > open + 0.005)) return std::nullopt;
  return AgtIssue{"E41",
                  "O valor a regularizar (" + jsNumberText(asked) + ") excede o montante remanescente (" +
                      jsNumberText(open) + ") de " + doc.fullNumber + ".",
                  doc.fullNumber, std::nullopt};
}

}  // namespace nimbora::agt
