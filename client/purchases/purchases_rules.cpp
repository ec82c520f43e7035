// Pure rules of purchases: status, totals, the checks that need no store, filters and sorting.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>

#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/purchases/purchases.hpp"

namespace nimbora::purchases {

namespace {

struct StatusInfo {
  PurchaseStatus status;
  std::string_view code, label, tone;
};

// Holds each of the four statuses once, so find_if in info finds a match for every enumerator. The
// codes are the text written to and read back from the store's status column.
constexpr std::array<StatusInfo, 4> kStatuses{{
    {PurchaseStatus::pending, "pending", "Pendente", "warning"},
    {PurchaseStatus::overdue, "overdue", "Vencida", "danger"},
    {PurchaseStatus::paid, "paid", "Paga", "success"},
    {PurchaseStatus::void_, "void", "Anulada", "neutral"},
}};

const StatusInfo& info(PurchaseStatus s) {
  return *std::find_if(kStatuses.begin(), kStatuses.end(), [&](const StatusInfo& i) { return i.status == s; });
}

double roundCents(double v) { return documents::roundMoney(v); }

}  // namespace

std::string_view statusCode(PurchaseStatus s) { return info(s).code; }
std::string_view statusLabel(PurchaseStatus s) { return info(s).label; }
std::string_view statusTone(PurchaseStatus s) { return info(s).tone; }

// An unknown code gives nullopt. "overdue" is accepted here even though the store never writes it.
std::optional<PurchaseStatus> statusFromCode(std::string_view code) {
  for (const auto& i : kStatuses)
    if (i.code == code) return i.status;
  return std::nullopt;
}

const std::vector<std::string>& paymentMethods() {
  static const std::vector<std::string> methods{"Transferência bancária", "Numerário", "Multicaixa", "Cheque"};
  return methods;
}

// Dates compare as yyyy-mm-dd text, and only a stored pending purchase can turn overdue. Due
// "2024-05-09" with today "2024-05-10" reads overdue; due on today itself stays pending. Paid and
// void are returned unchanged.
PurchaseStatus derivedStatus(PurchaseStatus stored, const std::string& dueDate, const std::string& today) {
  if (stored == PurchaseStatus::pending && dueDate < today) return PurchaseStatus::overdue;
  return stored;
}

// Each purchase line is copied into a document line with unit "Un" and its own id, price and rate.
// The totals therefore come out of the same computeTotals that documents use, rounding included.
PurchaseTotals purchaseTotals(const std::vector<PurchaseLine>& lines) {
  std::vector<documents::DocumentLine> docLines;
  docLines.reserve(lines.size());
  for (const auto& l : lines) {
    documents::DocumentLine d;
    d.id = l.id;
    d.description = l.description;
    d.quantity = l.quantity;
    d.unit = "Un";
    d.unitPrice = l.unitPrice;
    d.taxRate = l.taxRate;
    docLines.push_back(std::move(d));
  }
  const auto t = documents::computeTotals(docLines, 0, 0);
  return {t.net, t.tax, t.total};
}

// Checks run in a fixed order and only the first failure is returned: reference, issue date, due
// date, their order, then the lines one by one.
std::optional<std::string> inputProblem(const NewPurchase& in) {
  if (core::isBlank(in.reference)) return "Indique o número do documento do fornecedor.";
  if (!documents::isIsoDate(in.issueDate)) return "Indique a data da compra.";
  if (!documents::isIsoDate(in.dueDate)) return "Indique a data de vencimento.";
  if (in.dueDate < in.issueDate) return "O vencimento não pode ser anterior à data.";
  if (in.lines.empty()) return "Adicione pelo menos uma linha.";
  for (const auto& l : in.lines) {
    if (core::isBlank(l.description)) return "Escreva a descrição de cada linha.";
    // NaN fails every comparison, so "not above 0" also catches what was not a number.
    if (!std::isfinite(l.quantity) || !(l.quantity > 0)) return "A quantidade tem de ser maior que zero.";
    // A price of zero passes; only a negative, infinite or NaN price is refused. The same applies
    // to the tax rate below.
    if (!std::isfinite(l.unitPrice) || !(l.unitPrice >= 0)) return "O preço unitário não pode ser negativo.";
    if (!std::isfinite(l.taxRate) || !(l.taxRate >= 0)) return "A taxa de IVA não pode ser negativa.";
  }
  return std::nullopt;
}

// Unlike inputProblem, this collects every problem found rather than the first. The dates are
// compared only when both are valid, and a missing date is not listed; readyToSave checks dates
// separately.
std::vector<std::string> missingBeforeSave(const NewPurchase& in) {
  std::vector<std::string> out;
  if (core::isBlank(in.supplierId)) out.emplace_back("escolha o fornecedor");
  if (core::isBlank(in.reference)) out.emplace_back("indique o número do documento do fornecedor");
  if (documents::isIsoDate(in.issueDate) && documents::isIsoDate(in.dueDate) && in.dueDate < in.issueDate)
    out.emplace_back("o vencimento não pode ser anterior à data");
  if (std::any_of(in.lines.begin(), in.lines.end(), [](const auto& l) { return core::isBlank(l.description); }))
    out.emplace_back("escreva a descrição de cada linha");
  // !(q > 0) is also true for NaN, so a quantity that failed to parse shows as missing.
  if (std::any_of(in.lines.begin(), in.lines.end(), [](const auto& l) { return !(l.quantity > 0); }))
    out.emplace_back("a quantidade tem de ser maior que zero");
  return out;
}

bool readyToSave(const NewPurchase& in) {
  // An empty line list blocks saving here even though missingBeforeSave does not report it as
  // missing.
  if (!missingBeforeSave(in).empty() || in.lines.empty()) return false;
  if (!documents::isIsoDate(in.issueDate) || !documents::isIsoDate(in.dueDate)) return false;
  return std::all_of(in.lines.begin(), in.lines.end(),
                     [](const auto& l) { return std::isfinite(l.unitPrice) && l.unitPrice >= 0; });
}

// Example: {"a", "b"} gives "Falta: a; b.", and an empty list gives "".
std::string missingText(const std::vector<std::string>& items) {
  if (items.empty()) return {};
  std::string out = "Falta: ";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "; " : "") + items[i];
  return out + ".";
}

// sys_days counts across month ends and leap days. Example: 2024-01-30 with 30 days gives
// 2024-02-29.
std::string dueDateFor(const std::string& issueDate, int termsDays) {
  if (!documents::isIsoDate(issueDate)) return {};
  using namespace std::chrono;
  const year_month_day start{year{std::stoi(issueDate.substr(0, 4))},
                             month{static_cast<unsigned>(std::stoi(issueDate.substr(5, 2)))},
                             day{static_cast<unsigned>(std::stoi(issueDate.substr(8, 2)))}};
  const year_month_day due{sys_days{start} + days{termsDays}};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(due.year()), static_cast<unsigned>(due.month()),
                static_cast<unsigned>(due.day()));
  return out;
}

// create's duplicate check and the stored reference_key both come from this, so "  FT 12 " and "ft
// 12" collide.
std::string referenceKey(std::string_view reference) { return documents::lowerText(core::jsTrim(reference)); }

// An empty supplier, from or to string means no filter on that field. Status is compared as given
// on the purchase, so an overdue filter only matches purchases whose status was already derived.
bool matchesFilter(const Purchase& p, const PurchaseFilter& f) {
  if (f.supplierId && !f.supplierId->empty() && p.supplierId != *f.supplierId) return false;
  if (f.status && p.status != *f.status) return false;
  if (f.from && !f.from->empty() && p.issueDate < *f.from) return false;
  if (f.to && !f.to->empty() && p.issueDate > *f.to) return false;
  return true;
}

// status sorts by its code text, so ascending gives overdue, paid, pending, void.
std::vector<Purchase> sortedPurchases(std::vector<Purchase> rows, const PurchaseSort& sort) {
  // -1, 0, 1 on the chosen field; text compared in lower case.
  auto compareField = [&](const Purchase& a, const Purchase& b) -> int {
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : y < x ? 1 : 0; };
    if (sort.field == "reference") return cmp(documents::lowerText(a.reference), documents::lowerText(b.reference));
    if (sort.field == "supplierName")
      return cmp(documents::lowerText(a.supplierName), documents::lowerText(b.supplierName));
    if (sort.field == "dueDate") return cmp(a.dueDate, b.dueDate);
    if (sort.field == "tax") return cmp(a.tax, b.tax);
    if (sort.field == "total") return cmp(a.total, b.total);
    if (sort.field == "status") return cmp(statusCode(a.status), statusCode(b.status));
    return cmp(a.issueDate, b.issueDate);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Purchase& a, const Purchase& b) {
    int c = compareField(a, b);
    // Ties on the field fall back to createdAt, then id, which makes the order repeatable for
    // equal values.
    if (c == 0) c = a.createdAt < b.createdAt ? -1 : b.createdAt < a.createdAt ? 1 : 0;
    if (c == 0) c = a.id < b.id ? -1 : b.id < a.id ? 1 : 0;
    // desc flips the whole comparison, tie-breakers included, so newest-created also comes first
    // on ties.
    return sort.desc ? c > 0 : c < 0;
  });
  return rows;
}

// Void purchases are left out of every figure. Each sum is rounded to cents after every addition,
// so float error cannot pile up across many purchases.
PurchaseSummary summarize(const std::vector<Purchase>& purchases) {
  PurchaseSummary s;
  for (const auto& p : purchases) {
    if (p.status == PurchaseStatus::void_) continue;
    ++s.count;
    s.tax = roundCents(s.tax + p.tax);
    s.total = roundCents(s.total + p.total);
    // An overdue purchase counts in open as well as in overdue. Both need derived statuses,
    // because a list as stored holds no overdue purchase.
    if (p.status == PurchaseStatus::pending || p.status == PurchaseStatus::overdue) s.open = roundCents(s.open + p.total);
    if (p.status == PurchaseStatus::overdue) {
      s.overdue = roundCents(s.overdue + p.total);
      ++s.overdueCount;
    }
  }
  return s;
}

}  // namespace nimbora::purchases
