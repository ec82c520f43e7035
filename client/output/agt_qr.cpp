// The AGT lookup QR code: its content and the module matrix (libqrencode, cached per content).
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <qrencode.h>

#include "client/output/paper.hpp"

namespace nimbora::output {

namespace {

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
      d += std::to_string(x + qrQuietZone);
      d += ' ';
      d += std::to_string(y + qrQuietZone);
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

}  // namespace nimbora::output
