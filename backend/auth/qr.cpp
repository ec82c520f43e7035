/*
 * Renders text as a QR code in an SVG data URI. The text is encoded in 8-bit mode at
 * error-correction level M, one unit square is drawn for each dark module, offset by a 4-module
 * quiet zone on a white background, and the SVG is percent-encoded into the URI.
 */
#include "backend/auth/qr.hpp"

#include <qrencode.h>

#include <memory>

#include "client/web/http.hpp"

namespace nimbora::backend::auth {

std::string qrSvgDataUri(std::string_view text) {
  const std::string input(text);
  // Version 0 lets libqrencode pick the smallest symbol that fits; a null result, such as for text
  // too long, gives an empty string.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(input.c_str(), 0, QR_ECLEVEL_M),
                                                       QRcode_free);
  if (!code) return {};
  constexpr int quiet = 4;
  const int width = code->width;
  // A version-1 symbol is 21 modules wide, so size is 29 and the image is drawn at 116 pixels.
  const int size = width + 2 * quiet;
  std::string path;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lowest bit of each module byte marks a dark module.
      if (code->data[y * width + x] & 1) {
        path += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h1v1h-1z";
      }
    }
  }
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 " + std::to_string(size) + " " +
                          std::to_string(size) + "' width='" + std::to_string(size * 4) + "' height='" +
                          std::to_string(size * 4) + "' shape-rendering='crispEdges'><rect width='" +
                          std::to_string(size) + "' height='" + std::to_string(size) +
                          "' fill='white'/><path fill='black' d='" + path + "'/></svg>";
  return "data:image/svg+xml;charset=utf-8," + web::percentEncode(svg);
}

}  // namespace nimbora::backend::auth
