/*
 * Checks that the enrolment QR code encodes the otpauth address exactly, by rendering it and
 * scanning it with an external decoder. decode strips the data-URI prefix, percent-decodes the SVG
 * and reads the module count from the viewBox. It paints each one-unit module path as a 4×4 black
 * block on a white greyscale image, writes that as a binary PGM temp file and reads zbarimg's
 * output. If zbarimg is missing or finds nothing, the text stays empty and the equality check
 * fails.
 */
#include "backend/auth/qr.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "client/web/http.hpp"

namespace nimbora::backend::auth {
namespace {

// Draws the SVG's modules into a PGM and reads it back with an independent decoder (zbarimg).
std::string decode(const std::string& dataUri) {
  const std::string prefix = "data:image/svg+xml;charset=utf-8,";
  // rfind at position 0 acts as a starts-with check.
  EXPECT_EQ(dataUri.rfind(prefix, 0), 0u);
  // value_or("") turns a decode failure into an empty SVG, which then fails the viewBox match.
  const std::string svg = web::percentDecode(dataUri.substr(prefix.size()), false).value_or("");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("viewBox='0 0 (\\d+) ")));
  const int size = std::stoi(m[1]);
  constexpr int scale = 4;
  // The image is (size×4)² bytes, all 255 (white). For example, a viewBox of 29 gives 116×116 =
  // 13456 pixels.
  std::vector<unsigned char> pixels(static_cast<size_t>(size * scale) * size * scale, 255);
  // Only paths of the exact form "Mx yh1v1h-1z", a unit square at (x, y), count as dark modules.
  const std::regex module("M(\\d+) (\\d+)h1v1h-1z");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), module); it != std::sregex_iterator(); ++it) {
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
    for (int dy = 0; dy < scale; ++dy)
      for (int dx = 0; dx < scale; ++dx) pixels[static_cast<size_t>((y * scale + dy) * size * scale + x * scale + dx)] = 0;
  }
  // The process id in the name keeps parallel test processes from sharing one file.
  const auto file = std::filesystem::temp_directory_path() / ("qr-" + std::to_string(::getpid()) + ".pgm");
  {
    std::ofstream out(file, std::ios::binary);
    // P5 header: binary greyscale, then width, height and a maximum value of 255, followed by the
    // raw bytes.
    out << "P5\n" << size * scale << " " << size * scale << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  }
  std::string text;
  // --raw prints only the decoded text, and stderr is discarded.
  if (FILE* p = ::popen(("zbarimg --quiet --raw " + file.string() + " 2>/dev/null").c_str(), "r")) {
    std::array<char, 512> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) text.append(buffer.data(), n);
    ::pclose(p);
  }
  std::filesystem::remove(file);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(EnrolmentQr, ScansBackToTheOtpauthAddress) {
  const std::string uri =
      "otpauth://totp/Nimbora%2B:ana%40empresa.ao?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=Nimbora%2B"
      "&algorithm=SHA1&digits=6&period=30";
  EXPECT_EQ(decode(qrSvgDataUri(uri)), uri);
}

}  // namespace
}  // namespace nimbora::backend::auth
