#pragma once
// Bar charts drawn on the server as SVG: a y axis with compact pt-AO amounts, one bar per value
// with its tooltip (<title>), x labels, and colours from the theme's CSS variables so the same
// markup serves light and dark.
#include <string>
#include <vector>

#include "client/web/html.hpp"

namespace nimbora::dashboard::ui {

struct Bar {
  std::string label;    // on the x axis
  std::string tooltip;  // <title> of the bar
  double value = 0;
};

struct ChartOptions {
  std::string description;  // what a screen reader hears (aria-label)
  int labelEvery = 1;       // 2: every other bar labelled
  double width = 640;       // drawing units; the height is fixed, so text keeps its size on wider panels
};

// Round upper bound of the y axis for `max` (1, 2, 2.5, 5 times a power of ten); 1 for nothing.
double niceCeiling(double max);
web::html::Node barChart(const std::vector<Bar>& bars, const ChartOptions& options);

}  // namespace nimbora::dashboard::ui
