#include "client/web/compression.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace nimbora::web {

namespace {

// Smaller bodies fit in a packet either way.
constexpr size_t kMinBytes = 512;
// Pages are compressed on every request: fast levels, most of the gain. The documents hub's 67 KB
// goes out in 8.7 KB at Brotli 3, in about 0.2 ms; level 4 saves 0.4 KB for twice the time, and
// the highest levels would spend hundreds of milliseconds to save another KB.
constexpr int kBrotliQuality = 3;
constexpr int kGzipLevel = 4;

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool textual(std::string_view contentType) {
  const std::string type = lowered(trim(contentType.substr(0, contentType.find(';'))));
  if (type.rfind("text/", 0) == 0) return type != "text/event-stream";  // a stream is never whole
  for (const char* t : {"application/json", "application/javascript", "application/xml", "application/xhtml+xml",
                        "application/manifest+json", "image/svg+xml"}) {
    if (type == t) return true;
  }
  return false;
}

std::optional<std::string> brotli(std::string_view in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size, reinterpret_cast<uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<std::string> gzip(std::string_view in) {
  z_stream z{};
  // 16 + 15: a gzip header and trailer around a 32 KiB window.
  if (deflateInit2(&z, kGzipLevel, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::string_view chooseEncoding(std::string_view acceptEncoding) {
  bool br = false, gz = false;
  size_t pos = 0;
  while (pos <= acceptEncoding.size()) {
    size_t comma = acceptEncoding.find(',', pos);
    std::string_view item =
        acceptEncoding.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    size_t semi = item.find(';');
    const std::string coding = lowered(trim(item.substr(0, semi)));
    bool refused = false;
    if (semi != std::string_view::npos) {
      std::string_view param = trim(item.substr(semi + 1));
      if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
        refused = std::strtod(std::string(param.substr(2)).c_str(), nullptr) <= 0;
      }
    }
    if (!refused && coding == "br") br = true;
    if (!refused && (coding == "gzip" || coding == "x-gzip")) gz = true;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return br ? "br" : gz ? "gzip" : "";
}

bool compressForClient(const Request& req, Response& resp) {
  if (req.method == "HEAD" || resp.body.size() < kMinBytes) return false;
  if (!resp.headerValue("Content-Encoding").empty() || !textual(resp.headerValue("Content-Type"))) return false;
  // The answer depends on Accept-Encoding from here on, whether compressed or not.
  std::string vary = resp.headerValue("Vary");
  if (lowered(vary).find("accept-encoding") == std::string::npos) {
    resp.header("Vary", vary.empty() ? "Accept-Encoding" : vary + ", Accept-Encoding");
  }
  const std::string_view coding = chooseEncoding(req.header("Accept-Encoding"));
  if (coding.empty()) return false;
  auto packed = coding == "br" ? brotli(resp.body) : gzip(resp.body);
  if (!packed || packed->size() >= resp.body.size()) return false;
  resp.body = std::move(*packed);
  resp.header("Content-Encoding", std::string(coding));
  return true;
}

}  // namespace nimbora::web
