// The file of services bought abroad, which the tax authority receives by hand until it has a
// service of its own: the lines without a stock product of purchases from foreign suppliers.
#include <chrono>
#include <cstdio>

#include "client/core/jsnumber.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/engine.hpp"
#include "client/purchases/purchases.hpp"

namespace nimbora::purchases {

std::vector<ForeignServiceRow> foreignServices(const std::vector<Purchase>& purchases,
                                               const std::vector<SupplierCountry>& suppliers, const std::string& from,
                                               const std::string& to) {
  std::vector<ForeignServiceRow> out;
  for (const auto& p : purchases) {
    // Voided purchases are skipped, and dates are compared as yyyy-mm-dd text, so both ends are
    // inclusive. For example, with from "2024-03-01" and to "2024-03-31", a purchase dated
    // "2024-03-31" is kept.
    if (p.status == PurchaseStatus::void_ || p.issueDate < from || p.issueDate > to) continue;
    std::string country = "AO";
    // When a supplier appears more than once, the last entry with a country wins. An empty
    // country, or no entry at all, leaves AO, and the purchase is then dropped on the next check.
    for (const auto& s : suppliers) {
      if (s.supplierId == p.supplierId && !s.country.empty()) country = s.country;
    }
    if (country == "AO") continue;
    for (const auto& l : p.lines) {
      // A line naming a product is a stock purchase rather than a service. Only lines with no item
      // id, or an empty one, become rows.
      if (l.itemId && !l.itemId->empty()) continue;
      // The value is quantity × unit price rounded to the cent, e.g. 3 × 1.335 = 4.005 goes
      // through roundMoney; the country is kept both as its name and its code.
      out.push_back({p.issueDate, p.supplierName, customers::countryName(country), country, p.supplierNif, p.reference,
                     l.description, documents::roundMoney(l.quantity * l.unitPrice), l.taxRate});
    }
  }
  return out;
}

core::Download foreignServicesCsv(const std::string& from, const std::string& to,
                                  const std::vector<ForeignServiceRow>& rows) {
  // The header row; every data row pushed below fills the same nine columns in this order.
  std::vector<core::CsvRow> csv{{"Data", "Fornecedor", "País", "Código do país", "Identificação fiscal", "Documento",
                                 "Descrição do serviço", "Valor (sem IVA)", "Taxa de IVA na fatura"}};
  for (const auto& r : rows) {
    csv.push_back({r.date, r.supplierName, r.countryName, r.countryCode, r.taxId, r.reference, r.description,
                   core::jsNumberText(r.value), core::jsNumberText(r.taxRate)});
  }
  return core::downloadCsv("servicos-estrangeiro-" + from + "-" + to + ".csv", csv);
}

std::pair<std::string, std::string> previousMonth(const std::string& today) {
  using namespace std::chrono;
  // today must start with yyyy-mm: characters 0–3 are read as the year and 5–6 as the month. Any
  // day part is ignored.
  const year_month ym{year{std::stoi(today.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(today.substr(5, 2)))}};
  // Month arithmetic crosses the year boundary: 2024-01 gives 2023-12.
  const year_month prev = ym - months{1};
  // month_day_last yields the month's real length, so 2024-02 ends on the 29th and 2023-04 on the
  // 30th.
  const year_month_day_last last{prev.year(), month_day_last{prev.month()}};
  auto iso = [](year y, month m, unsigned d) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(y), static_cast<unsigned>(m), d);
    return std::string(out);
  };
  return {iso(prev.year(), prev.month(), 1), iso(prev.year(), prev.month(), static_cast<unsigned>(last.day()))};
}

}  // namespace nimbora::purchases
