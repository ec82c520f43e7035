// Two charts drawn on the server as SVG bars, each described for screen readers and followed by
// (or tied to) a table of the same figures: the monthly VAT settlement and the income statement
// by month.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/accounting/accounting_export.hpp"
#include "client/accounting/ui/manual_form.hpp"
#include "client/core/format.hpp"

namespace nimbora::accounting::ui {

using namespace web::html;

namespace {

// Sizes in viewBox units. The plot band is 240 - 16 - 28 = 196 units tall, and `kBottom` leaves
// room for the month labels drawn at y = 232.
constexpr double kWidth = 720, kHeight = 240, kLeft = 8, kTop = 16, kBottom = 28;
// Indexed 0..11, the same index as `Series::values`.
const char* const kShortMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};

// One decimal for SVG coordinates; for example 720 becomes "720.0".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// One set of bars. `cls` is appended to each bar's class. `barChart` reads `values[0..11]`, so
// each series needs all twelve entries.
struct Series {
  std::string cls;
  std::vector<double> values;  // twelve
};

// Bars per month around a zero line that sits where the largest positive and negative values
// leave room for both.
Node barChart(const std::string& id, const std::string& description, const std::vector<Series>& series) {
  // Both start at 0, so zero always lies in the range; with only positive values the zero line
  // sits at the bottom of the plot.
  double top = 0, bottom = 0;
  for (const auto& s : series)
    for (double v : s.values) {
      top = std::max(top, v);
      bottom = std::min(bottom, v);
    }
  // When every value is 0 the span falls back to 1 to avoid dividing by zero, and every bar then
  // has height 0 and is skipped.
  const double span = top - bottom > 0 ? top - bottom : 1;
  const double plot = kHeight - kTop - kBottom;
  // Example: top 300 and bottom -100 give span 400, so zero = 16 + 196 * 300 / 400 = 163.
  const double zero = kTop + plot * top / span;
  // Each month gets (720 - 16) / 12 ≈ 58.67 units. With 4 units of padding on each side and two
  // series, each bar gets ≈ 25.33 units and is drawn 2 units narrower.
  const double slot = (kWidth - 2 * kLeft) / 12;
  const double bar = (slot - 8) / static_cast<double>(series.size());
  Node svg = el("svg").cls("acc-chart").attr("viewBox", "0 0 " + num(kWidth) + " " + num(kHeight));
  svg.attr("role", "img").attr("aria-labelledby", id + "-titulo").attr("preserveAspectRatio", "none");
  svg.add(el("title").id(id + "-titulo").text(description));
  for (int m = 0; m < 12; ++m) {
    const double x0 = kLeft + slot * m + 4;
    for (std::size_t k = 0; k < series.size(); ++k) {
      const double v = series[k].values[static_cast<std::size_t>(m)];
      // Height is proportional to |v|. Positive bars rise from the zero line (y = zero - h);
      // negative ones hang below it (y = zero).
      const double h = plot * std::abs(v) / span;
      // Bars under 0.05 units tall are not drawn, so empty months add no rectangles.
      if (h < 0.05) continue;
      svg.add(el("rect").cls("acc-chart__bar " + series[k].cls).attr("x", num(x0 + bar * static_cast<double>(k)))
                  .attr("y", num(v >= 0 ? zero - h : zero)).attr("width", num(std::max(1.0, bar - 2)))
                  .attr("height", num(h)));
    }
    // Centred under the month's group of bars.
    svg.add(el("text").cls("acc-chart__label").attr("x", num(x0 + (slot - 8) / 2)).attr("y", num(kHeight - 8))
                .attr("text-anchor", "middle").text(kShortMonths[m]));
  }
  // Added after the bars, so the zero line is painted over them.
  svg.add(el("line").cls("acc-chart__axis").attr("x1", num(kLeft)).attr("x2", num(kWidth - kLeft))
              .attr("y1", num(zero)).attr("y2", num(zero)));
  return svg;
}

}  // namespace

Node vatChart(const std::vector<VatMonth>& months, int year) {
  // Months absent from the input stay 0.
  Series balance{"acc-chart__bar--vat", std::vector<double>(12, 0)};
  double total = 0;
  for (const auto& m : months) {
    // An entry with a month outside 1..12 is not drawn but still adds to the total on the next
    // line.
    if (m.month >= 1 && m.month <= 12) balance.values[static_cast<std::size_t>(m.month - 1)] = m.balance;
    total += m.balance;
  }
  // A total within half a cent of zero is shown as 0, so a small residue does not appear as a
  // negative amount.
  const std::string description = "Gráfico de barras com o apuramento de IVA por mês de " + std::to_string(year) +
                                  " (acima de zero a pagar, abaixo a recuperar). Total de " +
                                  core::formatMoney(std::abs(total) < 0.005 ? 0 : total) +
                                  ". Os valores estão na tabela abaixo.";
  return el("figure").cls("panel acc-figure").attr("data-vat-chart", "")(
      barChart("grafico-iva", description, {balance}),
      el("figcaption").cls("muted small").text("Apuramento mensal de IVA de " + std::to_string(year)));
}

Node incomeByMonth(const std::vector<MonthTotal>& months, int year) {
  Series revenue{"acc-chart__bar--revenue", std::vector<double>(12, 0)};
  Series costs{"acc-chart__bar--costs", std::vector<double>(12, 0)};
  // Accounts starting with "7" add credit minus debit to revenue, and those starting with "6" add
  // debit minus credit to costs. Any other account is ignored.
  for (const auto& [m, t] : months) {
    if (m < 1 || m > 12) continue;
    const auto i = static_cast<std::size_t>(m - 1);
    if (t.account.starts_with("7")) revenue.values[i] += t.credit - t.debit;
    if (t.account.starts_with("6")) costs.values[i] += t.debit - t.credit;
  }
  double totalResult = 0;
  Node body = tbody();
  for (int m = 0; m < 12; ++m) {
    const auto i = static_cast<std::size_t>(m);
    // Each month is rounded to cents before the result is taken, so each table row's result is the
    // difference of the figures shown. The year's result sums these rounded results.
    revenue.values[i] = round2(revenue.values[i]);
    costs.values[i] = round2(costs.values[i]);
    const double result = round2(revenue.values[i] - costs.values[i]);
    totalResult += result;
    std::string name = monthName(m + 1);
    // Shifts the first byte from lower- to upper-case ASCII.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    body.add(tr()(td(name), td(core::formatMoney(revenue.values[i])).cls("num"),
                  td(core::formatMoney(costs.values[i])).cls("num"), td(core::formatMoney(result)).cls("num")));
  }
  const std::string description = "Gráfico de barras com os proveitos e os custos de cada mês de " +
                                  std::to_string(year) + ". Resultado do ano de " +
                                  core::formatMoney(round2(totalResult)) + ". Os valores estão na tabela seguinte.";
  // The table follows the figure and repeats the chart's figures, which the description points to.
  return section().cls("panel").attr("data-income-chart", "")(
      div().cls("panel__header")(h2("Resultados por mês")),
      el("figure").cls("acc-figure panel__body")(barChart("grafico-resultados", description, {revenue, costs}),
                                 el("figcaption").cls("acc-legend small")(
                                     span("Proveitos").cls("acc-legend__revenue"), span("Custos").cls("acc-legend__costs"))),
      table().cls("data data--compact")(
          caption("Proveitos, custos e resultado por mês de " + std::to_string(year)).cls("sr-only"),
          thead()(tr()(th("Mês"), th("Proveitos").cls("num"), th("Custos").cls("num"), th("Resultado").cls("num"))),
          std::move(body)));
}

}  // namespace nimbora::accounting::ui
