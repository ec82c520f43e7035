// The chart, the posting rules and the checks of manual entries, new accounts and the closing.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <map>

#include "client/accounting/accounting.hpp"
#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::accounting {

namespace {

using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;
using core::AppError;

// Error code for a closed year, distinct from the validation code so that callers can tell the two
// apart.
constexpr const char* kClosed = "closed";

AppError invalid(std::string message) { return AppError(std::move(message), core::codes::validation); }

// Only A to Z are lowered and all other bytes are kept, so "NUMERÁRIO" still contains "numer".
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Drafts and voided documents post nothing.
bool posted(const Document& d) { return d.status != DocumentStatus::draft && d.status != DocumentStatus::void_; }

// A non-positive exchange rate is taken as 1, so the amounts are used as they stand.
double rateOf(const Document& d) { return d.exchangeRate > 0 ? d.exchangeRate : 1; }

// Drops a line when both sides are under half a cent and zeroes a single side under it, so debit
// 0.004 with credit 12 is stored as 0 and 12.
void add(std::vector<EntryLine>& lines, const std::string& account, double debit, double credit) {
  if (std::abs(debit) < 0.005 && std::abs(credit) < 0.005) return;
  lines.push_back({account, std::abs(debit) < 0.005 ? 0 : debit, std::abs(credit) < 0.005 ? 0 : credit});
}

// id and number are left empty; numberEntries gives the number when the year's entries are read.
JournalEntry autoEntry(const Document& d, std::string journal, std::string description) {
  JournalEntry e;
  e.date = d.issueDate;
  e.journal = std::move(journal);
  e.description = std::move(description);
  e.reference = d.fullNumber;
  e.docId = d.id;
  e.source = "auto";
  return e;
}

// The sale (sign +1) or credit note (sign -1) against its counter account.
std::vector<EntryLine> saleLines(const Document& d, const std::string& counter, int sign) {
  const double x = rateOf(d);
  const auto totals = documents::computeTotals(d.lines, d.globalDiscountPct, d.withholdingRate,
                                               documents::RoundingMode::up, 0);
  // g is the gross total and v the VAT, both converted to kwanza and rounded.
  const double g = round2(d.total * x);
  const double v = round2(totals.vat * x);
  std::vector<std::pair<std::string, double>> others;  // 34.2, 34.8 in first-appearance order
  double o = 0;
  for (const auto& t : totals.otherTaxes) {
    // IEC goes to 34.2 and every other extra tax to 34.8, each account summed in order of first
    // appearance.
    const std::string account = t.type == documents::ExtraTaxType::IEC ? "34.2" : "34.8";
    const double amount = round2(t.tax * x);
    auto it = std::find_if(others.begin(), others.end(), [&](const auto& p) { return p.first == account; });
    if (it == others.end()) others.emplace_back(account, amount);
    else it->second = round2(it->second + amount);
    o += amount;
  }
  std::vector<std::pair<std::string, double>> revenue;
  const double factor = (1 - d.globalDiscountPct / 100) * x;
  for (const auto& l : d.lines) {
    // Only service lines tied to an item go to 72; lines without an item always go to 71.
    const bool service = l.itemId && !l.itemId->empty() && l.kind == documents::LineKind::service;
    const std::string account = service ? "72" : "71";
    const double amount = documents::lineNet(l) * factor;
    auto it = std::find_if(revenue.begin(), revenue.end(), [&](const auto& p) { return p.first == account; });
    if (it == revenue.end()) revenue.emplace_back(account, amount);
    else it->second += amount;
  }
  double r = 0;
  for (auto& [account, amount] : revenue) {
    amount = round2(amount);
    r += amount;
  }
  if (revenue.empty()) revenue.emplace_back("71", 0);
  // The rounding gap between the gross and its rounded parts is added to the first revenue account
  // so the entry balances. With g 1140, v 140 and revenue rounded to 999.99, the first revenue
  // becomes 1000.00. With no lines, a zero 71 line takes the whole gap.
  revenue.front().second = round2(revenue.front().second + round2(g - r - v - o));

  std::vector<EntryLine> lines;
  // For a credit note (sign -1) debit and credit are swapped, so the counter account is credited
  // and revenue and taxes are debited.
  auto side = [&](const std::string& account, double debit, double credit) {
    if (sign > 0) add(lines, account, debit, credit);
    else add(lines, account, credit, debit);
  };
  // Lines are ordered as counter account, revenue, VAT liquidated, then other taxes.
  side(counter, g, 0);
  for (const auto& [account, amount] : revenue) side(account, 0, amount);
  side("34.5.3", 0, v);
  for (const auto& [account, amount] : others) side(account, 0, amount);
  return lines;
}

// Credit sales post against 31.1 and cash sales against the payment account. Withholding types get
// an extra entry, and unreceipted types may carry payments that no receipt covers.
const documents::TypeSet kSaleTypes{DocumentType::FT, DocumentType::FG, DocumentType::GF};
const documents::TypeSet kCashSaleTypes{DocumentType::FR, DocumentType::TV, DocumentType::AF};
const documents::TypeSet kWithholdingTypes{DocumentType::FR, DocumentType::TV, DocumentType::AF,
                                           DocumentType::RC, DocumentType::RG, DocumentType::AR};
const documents::TypeSet kUnreceiptedTypes{DocumentType::FT, DocumentType::ND, DocumentType::FA,
                                           DocumentType::AC, DocumentType::FG, DocumentType::GF};

}  // namespace

// ---- Chart ----

const std::vector<ChartAccount>& baseChart() {
  // Built once on first use. A null parent marks a class root, and every base account has custom
  // false.
  static const std::vector<ChartAccount> chart = [] {
    struct Row {
      const char *code, *name, *parent;
      bool postable;
    };
    // Class and grouping rows are not postable, and checkedManualEntry rejects manual lines on
    // them.
    static const Row rows[] = {
        {"1", "Meios fixos e investimentos", nullptr, false},
        {"11", "Imobilizações corpóreas", "1", true},
        {"12", "Imobilizações incorpóreas", "1", true},
        {"18", "Amortizações acumuladas", "1", true},
        {"2", "Existências", nullptr, false},
        {"21", "Compras", "2", true},
        {"26", "Mercadorias", "2", true},
        {"3", "Terceiros", nullptr, false},
        {"31", "Clientes", "3", false},
        {"31.1", "Clientes, conta corrente", "31", true},
        {"32", "Fornecedores", "3", false},
        {"32.1", "Fornecedores, conta corrente", "32", true},
        {"34", "Estado", "3", false},
        {"34.1", "Imposto sobre os lucros (retenções na fonte sofridas)", "34", true},
        {"34.2", "Imposto de produção e consumo (IEC)", "34", true},
        {"34.5", "Imposto sobre o valor acrescentado", "34", false},
        {"34.5.2", "IVA dedutível", "34.5", true},
        {"34.5.3", "IVA liquidado", "34.5", true},
        {"34.5.6", "IVA a pagar", "34.5", true},
        {"34.5.7", "IVA a recuperar", "34.5", true},
        {"34.5.8", "IVA cativo", "34.5", true},
        {"34.8", "Outros impostos (Imposto de Selo, CEOC)", "34", true},
        {"36", "Pessoal", "3", false},
        {"36.1", "Remunerações a pagar", "36", true},
        {"4", "Meios monetários", nullptr, false},
        {"43", "Bancos", "4", false},
        {"43.1", "Depósitos à ordem", "43", true},
        {"45", "Caixa", "4", true},
        {"5", "Capital e reservas", nullptr, false},
        {"51", "Capital", "5", true},
        {"55", "Reservas", "5", true},
        {"59", "Resultados transitados", "5", true},
        {"6", "Custos e perdas", nullptr, false},
        {"61", "Custo das mercadorias vendidas e das matérias consumidas", "6", true},
        {"62", "Fornecimentos e serviços de terceiros", "6", true},
        {"63", "Custos com o pessoal", "6", true},
        {"64", "Gastos de depreciação e de amortização", "6", true},
        {"68", "Outros custos e perdas", "6", true},
        {"7", "Proveitos e ganhos", nullptr, false},
        {"71", "Vendas", "7", true},
        {"72", "Prestações de serviços", "7", true},
        {"78", "Outros proveitos e ganhos", "7", true},
        {"8", "Resultados", nullptr, false},
        {"88", "Resultado líquido do exercício", "8", true},
    };
    std::vector<ChartAccount> out;
    for (const auto& r : rows) {
      ChartAccount a{r.code, r.name, std::nullopt, r.postable, false};
      if (r.parent) a.parent = r.parent;
      out.push_back(std::move(a));
    }
    return out;
  }();
  return chart;
}

// ---- Small rules ----

int compareAccountCodes(std::string_view a, std::string_view b) {
  // Consumes one dot-separated part. A used-up code gives -1, so a prefix sorts before its
  // children, and a part without leading digits reads as 0 because from_chars leaves v unchanged.
  auto part = [](std::string_view& s) -> long long {
    if (s.empty()) return -1;
    const auto dot = s.find('.');
    const std::string_view head = s.substr(0, dot);
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    long long v = 0;
    std::from_chars(head.data(), head.data() + head.size(), v);
    return v;
  };
  // Compares part by part until both codes are used up. "34.5.8" against "34.8" gives 34 = 34,
  // then 5 < 8, so -1; "31" against "31.1" gives 31 = 31, then -1 < 1.
  while (!a.empty() || !b.empty()) {
    const long long x = part(a), y = part(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool accountCodeLess(std::string_view a, std::string_view b) { return compareAccountCodes(a, b) < 0; }

double round2(double v) { return documents::roundMoney(v); }

double debitTotal(const JournalEntry& e) {
  double s = 0;
  for (const auto& l : e.lines) s += l.debit;
  return round2(s);
}

double creditTotal(const JournalEntry& e) {
  double s = 0;
  for (const auto& l : e.lines) s += l.credit;
  return round2(s);
}

bool isBalancedEntry(const JournalEntry& e) {
  const double d = debitTotal(e);
  // The debit total must be positive and equal to the credit total after rounding, so an empty or
  // all-zero entry is not balanced.
  return d > 0 && d == creditTotal(e);
}

std::string paymentAccount(std::string_view method) {
  return lowerAscii(method).find("numer") != std::string::npos ? "45" : "43.1";
}

std::string withholdingAccount(std::string_view type) { return type == "IVA" ? "34.5.8" : "34.1"; }

// ---- Posting rules ----

std::vector<JournalEntry> documentEntries(const Document& d, const DocumentLookup& related) {
  std::vector<JournalEntry> out;
  if (!posted(d)) return out;
  const std::string customer = d.customerName;
  // The same payment account is the cash-sale counter, the receipt debit and the withholding
  // credit.
  const std::string pay = paymentAccount(d.paymentMethod.value_or(""));
  const DocumentType t = d.type;
  if (kSaleTypes.contains(t)) {
    auto e = autoEntry(d, "VEN", "Venda a " + customer);
    e.lines = saleLines(d, "31.1", +1);
    out.push_back(std::move(e));
  } else if (t == DocumentType::ND) {
    auto e = autoEntry(d, "VEN", "Nota de débito a " + customer);
    e.lines = saleLines(d, "31.1", +1);
    out.push_back(std::move(e));
  } else if (kCashSaleTypes.contains(t)) {
    auto e = autoEntry(d, "VEN", "Venda a pronto pagamento a " + customer);
    e.lines = saleLines(d, pay, +1);
    out.push_back(std::move(e));
  } else if (t == DocumentType::NC) {
    // An advance correction returns at once with no entries at all.
    const bool advance = documents::isAdvanceCorrection(d, [&](std::string_view id) { return related(id); });
    if (advance) return out;
    auto e = autoEntry(d, "VEN", "Nota de crédito a " + customer);
    e.lines = saleLines(d, "31.1", -1);
    out.push_back(std::move(e));
  } else if (documents::receiptTypes.contains(t)) {
    auto e = autoEntry(d, "CXB", "Recebimento de " + customer);
    // A receipt debits the payment account and credits 31.1 with its kwanza total. add drops both
    // lines under half a cent, leaving the entry out.
    const double g = round2(d.total * rateOf(d));
    add(e.lines, pay, g, 0);
    add(e.lines, "31.1", 0, g);
    if (!e.lines.empty()) out.push_back(std::move(e));
  }
  // Runs independently of the chain above, so FR, TV, AF and the receipt types can also post a
  // second CXB entry.
  if (kWithholdingTypes.contains(t)) {
    const double x = rateOf(d);
    auto e = autoEntry(d, "CXB", "Retenção na fonte sofrida (" + customer + ")");
    double sum = 0;
    for (const auto& w : documents::withholdingsOf(d)) {
      // Each withholding over half a cent is debited to 34.5.8 (IVA) or 34.1, and the payment
      // account is credited with their sum. IVA 70 and another withholding of 30 give debits of 70
      // and 30 and a credit of 100.
      if (!(w.amount > 0.005)) continue;
      const double amount = round2(w.amount * x);
      add(e.lines, withholdingAccount(w.type), amount, 0);
      sum += amount;
    }
    add(e.lines, pay, 0, round2(sum));
    if (!e.lines.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::optional<JournalEntry> unreceiptedPayment(const Document& d, const std::vector<Document>& receipts) {
  if (!posted(d) || !kUnreceiptedTypes.contains(d.type) || !(d.paid > 0.005)) return std::nullopt;
  double covered = 0;
  // Voided and non-receipt documents are ignored. Sources naming the invoice add their amounts,
  // and a receipt without sources that relates to the invoice covers its whole total.
  for (const auto& r : receipts) {
    if (r.status == DocumentStatus::void_ || !documents::receiptTypes.contains(r.type)) continue;
    if (r.receiptSources && !r.receiptSources->empty()) {
      for (const auto& s : *r.receiptSources)
        if (s.documentId == d.id) covered += s.amount;
    } else if (r.relatedTo == d.id) {
      covered += r.total;
    }
  }
  // The uncovered paid part in kwanza: paid 1000 with receipts covering 600 gives 400. There is no
  // entry at half a cent or less, which includes receipts covering more than was paid.
  const double amount = round2((d.paid - covered) * rateOf(d));
  if (!(amount > 0.005)) return std::nullopt;
  auto e = autoEntry(d, "CXB", "Recebimento de " + d.customerName);
  e.lines = {{paymentAccount(d.paymentMethod.value_or("")), amount, 0}, {"31.1", 0, amount}};
  return e;
}

std::vector<JournalEntry> purchaseEntries(const purchases::Purchase& p) {
  std::vector<JournalEntry> out;
  if (p.status == purchases::PurchaseStatus::void_) return out;
  double goodsSum = 0;
  for (const auto& l : p.lines) {
    // A line is goods when it has an item or its description contains "mercadoria". Goods are
    // quantity times price, rounded only as a sum.
    const bool goods = (l.itemId && !l.itemId->empty()) || lowerAscii(l.description).find("mercadoria") != std::string::npos;
    if (goods) goodsSum += l.quantity * l.unitPrice;
  }
  const double goods = round2(goodsSum);
  // Services are whatever of the net is not goods: net 1000 with goods 700 debits 26 with 700 and
  // 62 with 300. Zero or negative amounts get no line.
  const double services = round2(p.net - goods);
  JournalEntry e;
  e.date = p.issueDate;
  e.journal = "COM";
  e.description = "Compra a " + p.supplierName;
  e.reference = p.reference;
  e.docId = p.id;
  if (goods > 0) e.lines.push_back({"26", goods, 0});
  if (services > 0) e.lines.push_back({"62", services, 0});
  if (p.tax > 0) e.lines.push_back({"34.5.2", p.tax, 0});
  // The supplier account is always credited with the total, against the goods, services and
  // deductible VAT debits.
  e.lines.push_back({"32.1", 0, p.total});
  out.push_back(e);
  // A payment is posted only for a paid purchase with a payment date, and it is dated on that date
  // rather than the issue date.
  if (p.status == purchases::PurchaseStatus::paid && p.paidAt && !p.paidAt->empty()) {
    JournalEntry pay;
    pay.date = *p.paidAt;
    pay.journal = "CXB";
    pay.description = "Pagamento a " + p.supplierName;
    pay.reference = p.reference;
    pay.docId = p.id;
    const std::string account = paymentAccount(p.paymentMethod.value_or(""));
    pay.lines = {{"32.1", p.total, 0}, {account, 0, p.total}};
    out.push_back(std::move(pay));
  }
  return out;
}

// ---- Closing ----

JournalEntry closingEntry(int year, const std::vector<JournalEntry>& entries) {
  std::map<std::string, double, decltype(&accountCodeLess)> balance(&accountCodeLess);
  for (const auto& e : entries) {
    // Closing entries are excluded, so computing the entry again after a close gives the same
    // lines.
    if (e.source == "closing") continue;
    for (const auto& l : e.lines) {
      double& b = balance[l.account];
      b = round2(b + l.debit - l.credit);
    }
  }
  JournalEntry out;
  // The id is fixed per year (enc-2026 for 2026), and the entry is dated the year's last day.
  out.id = "enc-" + std::to_string(year);
  out.date = std::to_string(year) + "-12-31";
  out.journal = "ENC";
  out.description = "Apuramento do resultado líquido de " + std::to_string(year);
  out.source = "closing";
  double result = 0;
  for (const auto& [account, b] : balance) {
    if (std::abs(b) < 0.005) continue;
    // Only classes 7 and 6 are closed: a revenue balance of -1000 is debited 1000 and a cost
    // balance of 300 is credited 300, leaving 700 to be credited to 88. A loss debits 88 instead.
    if (account.starts_with("7")) {
      out.lines.push_back({account, -b, 0});
      result += -b;
    } else if (account.starts_with("6")) {
      out.lines.push_back({account, 0, b});
      result -= b;
    }
  }
  if (out.lines.empty()) throw invalid("Não há proveitos nem custos para apurar neste exercício.");
  result = round2(result);
  if (result >= 0) out.lines.push_back({"88", 0, result});
  else out.lines.push_back({"88", -result, 0});
  // A line of a negative amount (a cost account in credit) is moved to the other side.
  for (auto& l : out.lines) {
    if (l.debit < 0) {
      l.credit = -l.debit;
      l.debit = 0;
    }
    if (l.credit < 0) {
      l.debit = -l.credit;
      l.credit = 0;
    }
  }
  if (!isBalancedEntry(out)) throw invalid("Não foi possível equilibrar o lançamento de apuramento.");
  return out;
}

// ---- Manual entries and new accounts ----

JournalEntry checkedManualEntry(const ManualInput& in, const std::vector<int>& closedYears,
                                const std::vector<ChartAccount>& chart) {
  // The date is trimmed and must be ISO before its year is checked. A closed year throws with
  // kClosed instead of the validation code.
  const std::string date = core::jsTrim(in.date);
  if (!documents::isIsoDate(date)) throw invalid("Indique a data do lançamento.");
  const int year = documents::yearOfDate(date);
  if (std::find(closedYears.begin(), closedYears.end(), year) != closedYears.end()) {
    throw AppError("O exercício de " + std::to_string(year) + " está encerrado. Reabra-o para lançar.",
                   kClosed);
  }
  JournalEntry e;
  e.date = date;
  e.journal = "DIV";
  e.source = "manual";
  e.description = core::jsTrim(in.description);
  const std::string ref = core::jsTrim(in.reference);
  if (!ref.empty()) e.reference = ref;
  for (const auto& l : in.lines) {
    const std::string account = core::jsTrim(l.account);
    // Lines without an account are skipped before any value check; lines with both sides zero are
    // skipped only after the negative check.
    if (account.empty()) continue;
    if (!std::isfinite(l.debit) || !std::isfinite(l.credit) || l.debit < 0 || l.credit < 0) {
      throw invalid("Os valores do lançamento não podem ser negativos.");
    }
    if (!(l.debit > 0) && !(l.credit > 0)) continue;
    // Values are rounded to cents as stored. A line with both sides set is kept here and rejected
    // in the loop below.
    e.lines.push_back({account, round2(l.debit), round2(l.credit)});
  }
  // The first failure in this order is thrown: fewer than two lines, an unknown or non-postable
  // account, both sides on one line, imbalance, then a short description.
  if (e.lines.size() < 2) throw invalid("O lançamento precisa de pelo menos duas linhas.");
  for (const auto& l : e.lines) {
    const auto it = std::find_if(chart.begin(), chart.end(), [&](const ChartAccount& a) { return a.code == l.account; });
    if (it == chart.end() || !it->postable) throw invalid("A conta " + l.account + " não aceita lançamentos.");
    if (l.debit > 0 && l.credit > 0) throw invalid("Cada linha tem débito ou crédito, não os dois.");
  }
  if (!isBalancedEntry(e)) {
    throw invalid("O lançamento não está equilibrado: o total a débito tem de ser igual ao total a crédito.");
  }
  // The description must be at least three characters, counted as UTF-8 characters rather than
  // bytes.
  if (core::utf8Length(e.description) < 3) throw invalid("Indique a descrição do lançamento.");
  return e;
}

ChartAccount checkedNewAccount(std::string_view code, std::string_view name, std::string_view parent,
                               const std::vector<ChartAccount>& chart) {
  const std::string c = core::jsTrim(code);
  const std::string n = core::jsTrim(name);
  const std::string p = core::jsTrim(parent);
  const bool digitsAndDots = !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || ch == '.';
  });
  if (!digitsAndDots) throw invalid("O código só pode ter dígitos e pontos, por exemplo 62.1.");
  auto find = [&](const std::string& k) {
    return std::find_if(chart.begin(), chart.end(), [&](const ChartAccount& a) { return a.code == k; });
  };
  // A duplicate code throws with the duplicate code rather than the validation code.
  if (find(c) != chart.end()) throw AppError("Já existe uma conta com este código.", core::codes::duplicate);
  if (p.empty() || find(p) == chart.end()) throw invalid("Escolha a conta de agrupamento.");
  // The prefix test is on the text: under parent 62, 62.1 passes, while 62 itself and 63.1 fail.
  if (!c.starts_with(p) || c == p) throw invalid("O código deve começar por " + p + ".");
  if (core::utf8Length(n) < 3) throw invalid("Indique a designação da conta.");
  // A new account is always postable and marked custom.
  return {c, n, p, true, true};
}

void numberEntries(std::vector<JournalEntry>& entries, int year) {
  // There is one counter per journal, taken in the vector's order, so VEN, COM, VEN become VEN
  // 2026/0001, COM 2026/0001 and VEN 2026/0002. The year comes from the argument, not from each
  // entry's date.
  std::map<std::string, int> next;
  for (auto& e : entries) {
    const int n = ++next[e.journal];
    char seq[16];
    std::snprintf(seq, sizeof seq, "%04d", n);
    e.number = e.journal + " " + std::to_string(year) + "/" + seq;
  }
}

JournalEntry demoOpeningEntry(int year) {
  JournalEntry e;
  // The id is abe followed by the year, dated the first of January, with source manual.
  e.id = "abe-" + std::to_string(year);
  e.date = std::to_string(year) + "-01-01";
  e.journal = "ABE";
  e.description = "Saldos de abertura do exercício";
  e.source = "manual";
  // The entry balances: debits 45,000,000 + 1,500,000 + 12,000,000 and credits 50,000,000 +
  // 8,500,000 are both 58,500,000.
  e.lines = {{"43.1", 45'000'000, 0}, {"45", 1'500'000, 0}, {"11", 12'000'000, 0}, {"51", 0, 50'000'000},
             {"55", 0, 8'500'000}};
  return e;
}

}  // namespace nimbora::accounting
