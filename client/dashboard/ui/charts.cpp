/*
 * Draws a bar chart as SVG nodes. The y-axis top comes from niceCeiling applied to the largest
 * value, and four equal steps up to it get grid lines with compact labels. Each bar gets a
 * full-height hit area, a fill and an optional x label. Every coordinate is printed with one
 * decimal, and a trailing .0 is dropped.
 */
#include "client/dashboard/ui/charts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/core/format.hpp"

namespace nimbora::dashboard::ui {

using namespace web::html;

namespace {

// Prints one decimal and strips a trailing ".0", so 12.0 becomes "12" and 12.5 stays "12.5".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.substr(s.size() - 2) == ".0") s.resize(s.size() - 2);
  return s;
}

Node svgEl(std::string_view tag) { return el(tag); }

}  // namespace

double niceCeiling(double max) {
  // Zero, negative values and NaN all fail max > 0, so the axis then runs from 0 to 1.
  if (!(max > 0)) return 1;
  // power is the largest power of ten not above max. For 3700 it is 1000: 1000, 2000 and 2500 are
  // too small, so the loop returns 5000.
  const double power = std::pow(10.0, std::floor(std::log10(max)));
  for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (step * power >= max) return step * power;
  return 10 * power;
}

Node barChart(const std::vector<Bar>& bars, const ChartOptions& options) {
  // Fixed drawing units; the SVG scales to its box.
  const double width = options.width;
  constexpr double height = 220, left = 56, right = 8, top = 10, bottom = 26;
  const double plotW = width - left - right, plotH = height - top - bottom;
  double max = 0;
  for (const auto& b : bars) max = std::max(max, b.value);
  const double ceiling = niceCeiling(max);

  Node svg = svgEl("svg").cls("chart").attr("viewBox", "0 0 " + num(width) + " " + num(height))
                 .attr("role", "img").attr("aria-label", options.description);
  svg.add(svgEl("title")(text(options.description)));
  Node grid = svgEl("g").cls("chart__grid").attr("aria-hidden", "true");
  // Five grid lines at 0, ¼, ½, ¾ and the whole ceiling, drawn from the bottom up.
  for (int i = 0; i <= 4; ++i) {
    const double value = ceiling * i / 4;
    const double y = top + plotH - plotH * i / 4;
    grid.add(svgEl("line").attr("x1", num(left)).attr("x2", num(width - right)).attr("y1", num(y)).attr("y2", num(y)));
    grid.add(svgEl("text").cls("chart__y").attr("x", num(left - 6)).attr("y", num(y + 4)).attr("text-anchor", "end")(
        text(core::formatCompact(value))));
  }
  svg.add(std::move(grid));

  // With no bars the slot is the whole plot width, which avoids dividing by zero.
  const double slot = bars.empty() ? plotW : plotW / static_cast<double>(bars.size());
  const double barW = slot * 0.62;
  Node group = svgEl("g").cls("chart__bars");
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const auto& b = bars[i];
    // Any positive value is drawn at least one unit tall so it stays visible; zero and negative
    // values get a fill of height 0.
    const double h = b.value > 0 ? std::max(1.0, plotH * b.value / ceiling) : 0;
    const double x = left + slot * static_cast<double>(i) + (slot - barW) / 2;
    Node g = svgEl("g").cls("chart__bar");
    g.add(svgEl("title")(text(b.tooltip)));
    // The whole column takes the pointer, so a short bar still shows its tooltip.
    g.add(svgEl("rect").cls("chart__hit").attr("x", num(left + slot * static_cast<double>(i))).attr("y", num(top))
              .attr("width", num(slot)).attr("height", num(plotH)));
    g.add(svgEl("rect").cls("chart__fill").attr("x", num(x)).attr("y", num(top + plotH - h)).attr("width", num(barW))
              .attr("height", num(h)).attr("rx", "3"));
    // Labels are counted from the last bar, so the newest is always labelled. With labelEvery 2
    // and 14 bars, indices 13, 11, …, 1 get labels.
    if (options.labelEvery <= 1 || (bars.size() - 1 - i) % static_cast<std::size_t>(options.labelEvery) == 0) {
      g.add(svgEl("text").cls("chart__x").attr("x", num(x + barW / 2)).attr("y", num(height - 8))
                .attr("text-anchor", "middle")(text(b.label)));
    }
    group.add(std::move(g));
  }
  svg.add(std::move(group));
  svg.add(svgEl("line").cls("chart__axis").attr("x1", num(left)).attr("x2", num(width - right))
              .attr("y1", num(top + plotH)).attr("y2", num(top + plotH)));
  return svg;
}

}  // namespace nimbora::dashboard::ui
