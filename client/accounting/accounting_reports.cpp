// Ledger, trial balance, statements and the VAT settlement: pure computations over the entries
// (and, for VAT, over the documents and purchases themselves).
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "client/accounting/accounting.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::accounting {

namespace {

using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;

// Linear search of the chart by exact code. fallback is returned for an unknown account:
// trialBalance passes a fixed label and financialStatements passes the code itself.
std::string nameIn(const std::vector<ChartAccount>& chart, const std::string& code, const std::string& fallback) {
  for (const auto& a : chart)
    if (a.code == code) return a.name;
  return fallback;
}

// Takes the month from characters five and six of yyyy-mm-dd, so "2026-03-15" gives 3. A string
// shorter than seven characters gives 0, which vatMonths skips.
int monthOf(const std::string& date) { return date.size() >= 7 ? std::atoi(date.substr(5, 2).c_str()) : 0; }
// Anything that is not an ISO date gives 0, so it never matches a report year.
int yearOf(const std::string& date) { return documents::isIsoDate(date) ? documents::yearOfDate(date) : 0; }

}  // namespace

std::vector<AccountTotal> accountTotals(const std::vector<JournalEntry>& entries, bool includeClosing) {
  // Keyed with accountCodeLess, so the output comes out in numeric code order ("34.5.8" before
  // "34.8") rather than string order.
  std::map<std::string, AccountTotal, decltype(&accountCodeLess)> by(&accountCodeLess);
  for (const auto& e : entries) {
    if (!includeClosing && e.source == "closing") continue;
    for (const auto& l : e.lines) {
      auto& t = by[l.account];
      t.account = l.account;
      // Rounding after each addition keeps every running total a cents value.
      t.debit = round2(t.debit + l.debit);
      t.credit = round2(t.credit + l.credit);
    }
  }
  std::vector<AccountTotal> out;
  out.reserve(by.size());
  for (auto& [_, t] : by) out.push_back(std::move(t));
  return out;
}

std::vector<TrialRow> trialBalance(const std::vector<AccountTotal>& totals, const std::vector<ChartAccount>& chart) {
  std::vector<TrialRow> out;
  for (const auto& t : totals) {
    // A debit balance goes to debtor and a credit balance to creditor: debit 150 and credit 100
    // give debtor 50 and creditor 0.
    const double b = t.balance();
    out.push_back({t.account, nameIn(chart, t.account, "Conta desconhecida"), t.debit, t.credit, b > 0 ? b : 0,
                   b < 0 ? -b : 0});
  }
  // The stable sort keeps the rows in code order even when totals were not built by accountTotals.
  std::stable_sort(out.begin(), out.end(), [](const TrialRow& a, const TrialRow& b) {
    return accountCodeLess(a.account, b.account);
  });
  return out;
}

std::vector<LedgerLine> accountLedger(const std::vector<JournalEntry>& entries, std::string_view account) {
  std::vector<LedgerLine> out;
  double balance = 0;
  for (const auto& e : entries) {
    for (const auto& l : e.lines) {
      if (l.account != account) continue;
      // The running balance is debit minus credit, rounded after each line, in the order the
      // entries are given. An entry that touches the account on two lines yields two ledger lines.
      balance = round2(balance + l.debit - l.credit);
      out.push_back({e.date, e.number, e.description, l.debit, l.credit, balance});
    }
  }
  return out;
}

Statements financialStatements(const std::vector<AccountTotal>& totals, const std::vector<ChartAccount>& chart) {
  Statements s;
  std::vector<AccountTotal> sorted = totals;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AccountTotal& a, const AccountTotal& b) { return accountCodeLess(a.account, b.account); });
  for (const auto& t : sorted) {
    const double b = t.balance();
    // Balances under half a cent and empty codes are skipped. The first character of the code
    // picks the section, and a code starting with any other character is dropped.
    if (std::abs(b) < 0.005 || t.account.empty()) continue;
    StatementRow row{t.account, nameIn(chart, t.account, t.account), 0};
    switch (t.account.front()) {
      case '1': case '2': case '3': case '4':
        // Classes 1 to 4 go by sign: a debit balance is an asset and a credit balance a liability,
        // both shown as positive values.
        row.value = std::abs(b);
        (b > 0 ? s.assets : s.liabilities).push_back(row);
        break;
      case '5': case '8':
        // Equity shows credit balances as positive, so a balance of -500 appears as 500; costs
        // keep the sign of the balance and revenue flips it.
        row.value = -b;
        s.equity.push_back(row);
        break;
      case '6':
        row.value = b;
        s.costs.push_back(row);
        break;
      case '7':
        row.value = -b;
        s.revenue.push_back(row);
        break;
      default: break;
    }
  }
  auto sum = [](const std::vector<StatementRow>& rows) {
    double v = 0;
    for (const auto& r : rows) v += r.value;
    return round2(v);
  };
  s.totalAssets = sum(s.assets);
  s.totalLiabilities = sum(s.liabilities);
  s.totalRevenue = sum(s.revenue);
  s.totalCosts = sum(s.costs);
  // The result is revenue minus costs, so revenue 1000 and costs 300 give 700. It is added to
  // equity so that the sheet can balance before the year is closed.
  s.result = round2(s.totalRevenue - s.totalCosts);
  s.totalEquity = round2(sum(s.equity) + s.result);
  // The sheet is balanced when assets equal liabilities plus equity to within one cent.
  s.balanced = std::abs(s.totalAssets - s.totalLiabilities - s.totalEquity) < 0.01;
  return s;
}

std::vector<VatFact> vatFacts(const Document& d, const DocumentLookup& lookup) {
  static const documents::TypeSet salesTypes{DocumentType::FT, DocumentType::FR, DocumentType::ND, DocumentType::TV,
                                             DocumentType::FG, DocumentType::GF, DocumentType::AF, DocumentType::NC};
  static const documents::TypeSet cashDeferred{DocumentType::FT, DocumentType::ND, DocumentType::FG, DocumentType::GF};
  static const documents::TypeSet withholdingTypes{DocumentType::FR, DocumentType::TV, DocumentType::AF,
                                                   DocumentType::RC, DocumentType::AR, DocumentType::RG};
  std::vector<VatFact> out;
  if (d.status == DocumentStatus::draft || d.status == DocumentStatus::void_ || !documents::isIsoDate(d.issueDate)) {
    return out;
  }
  // One fact per rate: the lines' net × factor, signed, unrounded.
  auto add = [&](VatKind kind, const Document& src, double share, const std::string& settledId) {
    const double sign = src.type == DocumentType::NC ? -1 : 1;
    // Line nets are scaled by the global discount, the exchange rate and the share settled, and
    // flipped for a credit note. For example, net 1000 at 14% with a 10% discount, rate 1 and
    // share 1 gives base 900 and tax 126.
    const double factor = (1 - src.globalDiscountPct / 100) * (src.exchangeRate > 0 ? src.exchangeRate : 1) * share;
    // The ordered map groups by rate, so facts come out lowest rate first.
    std::map<double, std::pair<double, double>> byRate;
    for (const auto& l : src.lines) {
      const double base = documents::lineNet(l) * factor * sign;
      auto& cell = byRate[l.taxRate];
      cell.first += base;
      cell.second += base * l.taxRate / 100;
    }
    // Every fact carries d's issue date, so a settlement is dated on the receipt even though its
    // lines come from the invoice.
    for (const auto& [rate, sums] : byRate) out.push_back({kind, d.issueDate, settledId, rate, sums.first, sums.second});
  };
  // Advance corrections add no sale fact. FT, ND, FG and GF become deferred sales.
  if (salesTypes.contains(d.type) && !documents::isAdvanceCorrection(d, lookup)) {
    add(cashDeferred.contains(d.type) ? VatKind::deferredSale : VatKind::sale, d, 1, "");
  }
  if (documents::receiptTypes.contains(d.type)) {
    std::vector<documents::ReceiptSource> sources;
    // A receipt with explicit sources uses them. Otherwise a receipt related to one document
    // settles that document with the receipt's whole total.
    if (d.receiptSources && !d.receiptSources->empty()) sources = *d.receiptSources;
    else if (d.relatedTo) sources.push_back({*d.relatedTo, d.total});
    for (const auto& s : sources) {
      const Document* settled = lookup(s.documentId);
      // Missing, voided and non-deferred documents are skipped, as are totals that are not
      // positive; that last check also keeps the share division away from zero.
      if (!settled || settled->status == DocumentStatus::void_ || !cashDeferred.contains(settled->type) ||
          !(settled->total > 0)) {
        continue;
      }
      // The share is the amount over the invoice total: 500 received on a 2000 invoice settles a
      // quarter of each rate's base and tax.
      add(VatKind::settlement, *settled, s.amount / settled->total, settled->id);
    }
  }
  if (withholdingTypes.contains(d.type)) {
    const double x = d.exchangeRate > 0 ? d.exchangeRate : 1;
    double withheld = 0;
    for (const auto& w : documents::withholdingsOf(d))
      if (w.type == "IVA") withheld += w.amount * x;
    // IVA withholdings are summed in kwanza and recorded as one fact with zero rate and base, and
    // only when the sum is nonzero.
    if (withheld != 0) out.push_back({VatKind::withheld, d.issueDate, "", 0, 0, withheld});
  }
  return out;
}

bool vatFactCounts(VatKind kind, bool cashVat) {
  switch (kind) {
    // Sales always count. Deferred sales count only when cashVat is false and settlements only
    // when it is true, so a deferred invoice's VAT is counted once under either regime. Withheld
    // facts give false because vatReport routes them separately.
    case VatKind::sale: return true;
    case VatKind::deferredSale: return !cashVat;
    case VatKind::settlement: return cashVat;
    case VatKind::withheld: return false;
  }
  return false;
}

std::vector<VatMonth> vatMonths(const std::vector<VatSums>& sums) {
  // Per month: rate -> (base, tax), unrounded until here.
  std::vector<std::map<double, std::pair<double, double>>> rates(13);
  std::vector<VatMonth> out(12);
  for (int m = 1; m <= 12; ++m) out[m - 1].month = m;
  for (const auto& s : sums) {
    if (s.month < 1 || s.month > 12) continue;
    auto& vm = out[s.month - 1];
    if (s.kind == VatSums::Kind::rate) {
      auto& cell = rates[s.month][s.rate];
      cell.first += s.base;
      cell.second += s.tax;
    } else if (s.kind == VatSums::Kind::withheld) {
      vm.withheld += s.tax;
    } else {
      vm.deductible += s.tax;
    }
  }
  for (auto& vm : out) {
    double liquidated = 0;
    // Walking the ascending rate map in reverse gives highest rate first. Each rate's base and tax
    // are rounded before being summed, so liquidated equals the sum of the shown rates.
    for (auto it = rates[vm.month].rbegin(); it != rates[vm.month].rend(); ++it) {
      VatRate r{it->first, round2(it->second.first), round2(it->second.second)};
      liquidated += r.tax;
      vm.rates.push_back(r);
    }
    vm.liquidated = round2(liquidated);
    vm.deductible = round2(vm.deductible);
    vm.withheld = round2(vm.withheld);
    // The balance is liquidated minus deductible minus withheld: 140, 50 and 20 give 70.
    vm.balance = round2(vm.liquidated - vm.deductible - vm.withheld);
  }
  return out;
}

std::vector<VatMonth> vatReport(int year, bool cashVat, const std::vector<Document>& docs,
                                const std::vector<purchases::Purchase>& purchases) {
  std::unordered_map<std::string, const Document*> byId;
  // emplace keeps the first document for a repeated id. The map holds pointers into docs, so
  // lookup is valid only while docs lives.
  for (const auto& d : docs) byId.emplace(d.id, &d);
  const DocumentLookup lookup = [&](std::string_view id) -> const Document* {
    const auto it = byId.find(std::string(id));
    return it == byId.end() ? nullptr : it->second;
  };
  std::vector<VatSums> sums;
  for (const auto& d : docs) {
    for (const auto& f : vatFacts(d, lookup)) {
      // Facts are filtered by their own date, so a January receipt settling a December invoice
      // counts in the receipt's month and year.
      if (yearOf(f.date) != year) continue;
      // Withheld VAT is added under either regime; the other kinds pass through vatFactCounts.
      if (f.kind == VatKind::withheld) sums.push_back({VatSums::Kind::withheld, monthOf(f.date), 0, 0, f.tax});
      else if (vatFactCounts(f.kind, cashVat)) sums.push_back({VatSums::Kind::rate, monthOf(f.date), f.rate, f.base, f.tax});
    }
  }
  for (const auto& p : purchases) {
    // Every non-voided purchase of the year adds its tax as deductible in the month of its issue
    // date.
    if (p.status == purchases::PurchaseStatus::void_ || yearOf(p.issueDate) != year) continue;
    sums.push_back({VatSums::Kind::deductible, monthOf(p.issueDate), 0, 0, p.tax});
  }
  return vatMonths(sums);
}

}  // namespace nimbora::accounting
