// The AGT lookup QR code drawn as SVG, with the emblem in its centre.
#include <cmath>
#include <string>

#include "client/output/ui/paper_html.hpp"

namespace nimbora::output::ui {

using namespace web::html;

namespace {

// %g writes half-unit offsets such as 11.5 without trailing zeros, keeping at most six significant
// digits.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

Node agtQrCode(std::string_view lookupUrl, std::string_view nif, std::string_view fullNumber, int size) {
  return agtQrImage(agtQrContent(lookupUrl, nif, fullNumber), fullNumber, size);
}

Node agtQrImage(const std::string& content, std::string_view fullNumber, int size) {
  const std::string label = "QR Code de consulta do documento " + std::string(fullNumber) + " na AGT";
  const auto m = qrMatrix(content);
  Node svg = el("svg");
  svg.attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("class", "dp-qr")
      .attr("role", "img")
      .attr("aria-label", label)
      .attr("width", size)
      .attr("height", size)
      .attr("shape-rendering", "crispEdges");
  svg.add(el("title").text(label));
  // When qrMatrix yields nothing, the SVG keeps only its size and title, with no viewBox or
  // modules.
  if (!m) return svg;
  const int side = m->width + 2 * qrQuietZone;
  svg.attr("viewBox", "0 0 " + std::to_string(side) + " " + std::to_string(side));
  svg.add(el("rect").attr("width", side).attr("height", side).attr("fill", "#fff"));
  svg.add(el("path").attr("d", m->path).attr("fill", "#000"));
  // With width 25 and qrQuietZone 2, side is 29, emblem is floor(5.51) = 5, and offset is 12.
  const int emblem = static_cast<int>(std::floor(0.19 * side));
  const double offset = (side - emblem) / 2.0;
  // The white backing is one unit wider than the emblem and starts half a unit earlier, so it
  // clears modules half a unit around the image.
  svg.add(el("rect")
              .attr("x", number(offset - 0.5))
              .attr("y", number(offset - 0.5))
              .attr("width", emblem + 1)
              .attr("height", emblem + 1)
              .attr("fill", "#fff"));
  svg.add(el("image")
              .attr("href", "/agt/emblema.png")
              .attr("x", number(offset))
              .attr("y", number(offset))
              .attr("width", emblem)
              .attr("height", emblem));
  return svg;
}

}  // namespace nimbora::output::ui
