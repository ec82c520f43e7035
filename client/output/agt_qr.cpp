// The AGT lookup QR code: content, the module matrix (libqrencode, cached per content) and the
// SVG drawing with the emblem in its centre.
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <qrencode.h>

#include "client/output/paper.hpp"

namespace nimbora::output {

using namespace web::html;

namespace {

constexpr int kQuiet = 2;

std::shared_ptr<const QrMatrix> encode(const std::string& content) {
  QRcode* code = QRcode_encodeString(content.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return nullptr;
  auto m = std::make_shared<QrMatrix>();
  m->width = code->width;
  const auto n = static_cast<std::size_t>(code->width) * code->width;
  m->dark.resize(n);
  for (std::size_t i = 0; i < n; ++i) m->dark[i] = code->data[i] & 1;
  QRcode_free(code);
  // One horizontal run per subpath keeps the path short and the edges on whole units.
  std::string& d = m->path;
  d.reserve(n * 3);
  for (int y = 0; y < m->width; ++y) {
    for (int x = 0; x < m->width;) {
      if (!m->at(x, y)) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < m->width && m->at(x + run, y)) ++run;
      d += 'M';
      d += std::to_string(x + kQuiet);
      d += ' ';
      d += std::to_string(y + kQuiet);
      d += 'h';
      d += std::to_string(run);
      d += "v1h-";
      d += std::to_string(run);
      d += 'z';
      x += run;
    }
  }
  return m;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string agtQrContent(std::string_view lookupUrl, std::string_view nif, std::string_view fullNumber) {
  std::string out(lookupUrl);
  out += "?emissor=";
  out += nif;
  out += "&document=";
  for (char c : fullNumber) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

bool showsQr(const PaperData& data, bool receipt) {
  if (!documents::agtDocumentTypes.contains(data.type)) return false;
  if (data.preview) return true;
  if (data.status == documents::DocumentStatus::draft) return false;
  return receipt || !std::string_view(data.fullNumber).starts_with("Rascunho");
}

std::shared_ptr<const QrMatrix> qrMatrix(const std::string& content) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const QrMatrix>> cache;
  {
    std::lock_guard lock(mutex);
    if (auto it = cache.find(content); it != cache.end()) return it->second;
  }
  auto m = encode(content);
  std::lock_guard lock(mutex);
  // Documents come and go: a bounded cache, emptied whole when full.
  if (cache.size() >= 512) cache.clear();
  cache.emplace(content, m);
  return m;
}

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
  if (!m) return svg;
  const int side = m->width + 2 * kQuiet;
  svg.attr("viewBox", "0 0 " + std::to_string(side) + " " + std::to_string(side));
  svg.add(el("rect").attr("width", side).attr("height", side).attr("fill", "#fff"));
  svg.add(el("path").attr("d", m->path).attr("fill", "#000"));
  const int emblem = static_cast<int>(std::floor(0.19 * side));
  const double offset = (side - emblem) / 2.0;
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

}  // namespace nimbora::output
