/*
 * Checks content-coding negotiation and response compression. chooseEncoding picks a coding from
 * an Accept-Encoding header, and compressForClient rewrites a response's body and headers when the
 * request and the response allow it. Local helpers decode Brotli and gzip with the reference
 * libraries, so each compressed body can be compared with the page it came from.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "client/web/compression.hpp"

namespace web = nimbora::web;

namespace {

std::string unbrotli(const std::string& in) {
  // Output is capped at 1 MiB. A larger result makes the decoder fail, and the helper then returns
  // "(not brotli)", which no expected value equals.
  std::string out(1 << 20, '\0');
  size_t size = out.size();
  if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS) {
    return "(not brotli)";
  }
  out.resize(size);
  return out;
}

std::string gunzip(const std::string& in) {
  z_stream z{};
  // Adding 16 to the 15-bit window makes zlib accept gzip framing only, so a raw deflate or zlib
  // stream does not pass.
  inflateInit2(&z, 16 + 15);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // A single Z_FINISH call must consume the whole input; any result other than Z_STREAM_END,
  // including a full output buffer, is reported as not gzip.
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(not gzip)";
}

std::string page() {
  std::string html = "<!doctype html><table>";
  // Two hundred near-identical rows make a page that compresses well, which gives meaning to the
  // check that the body shrinks below a quarter of its size.
  for (int i = 0; i < 200; ++i) html += "<tr><td>FT 2026/" + std::to_string(i) + "</td><td>12 500,00 Kz</td></tr>";
  return html + "</table>";
}

// Brotli wins whenever it is acceptable, whatever its q ("gzip;q=0.5, br;q=0.1" gives br). A q of
// zero in any written form rules a coding out. Names match case-insensitively, and x-gzip counts
// as gzip. Unknown names such as "brotli" are ignored, and an empty result means identity.
TEST(Compression, TheClientsCodingBrotliFirst) {
  struct Case {
    const char* header;
    const char* coding;
  } cases[] = {
      {"gzip, deflate, br", "br"},       {"gzip, deflate", "gzip"},  {"br;q=0, gzip", "gzip"},
      {"gzip;q=0.5, br;q=0.1", "br"},    {"GZIP", "gzip"},           {"x-gzip", "gzip"},
      {"gzip;q=0, br;q=0.000", ""},      {"identity", ""},           {"", ""},
      {"brotli, gzipped", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(web::chooseEncoding(c.header), c.coding) << c.header;
}

TEST(Compression, PagesGoOutCompressedAndComeBackWhole) {
  for (const char* coding : {"br", "gzip"}) {
    web::Request req;
    req.headers.emplace("Accept-Encoding", coding);
    web::Response resp = web::Response::html(page());
    resp.header("Vary", "Cookie");
    ASSERT_TRUE(web::compressForClient(req, resp)) << coding;
    EXPECT_EQ(resp.headerValue("Content-Encoding"), coding);
    // Accept-Encoding is appended to the existing Vary value rather than replacing it.
    EXPECT_EQ(resp.headerValue("Vary"), "Cookie, Accept-Encoding");
    EXPECT_LT(resp.body.size(), page().size() / 4) << coding;
    EXPECT_EQ(std::string(coding) == "br" ? unbrotli(resp.body) : gunzip(resp.body), page()) << coding;
  }
}

// Each case must return false and leave body and Content-Encoding as they were: nothing accepted,
// HEAD, a short body, a body already encoded, image and PDF types, and an event stream.
TEST(Compression, LeavesAloneWhatItShouldNotTouch) {
  struct Case {
    const char* name;
    std::string method, acceptEncoding, contentType, contentEncoding, body;
  } cases[] = {
      {"no coding accepted", "GET", "", "text/html; charset=utf-8", "", page()},
      {"HEAD sends no body", "HEAD", "br", "text/html; charset=utf-8", "", page()},
      {"a short body", "GET", "br", "text/html; charset=utf-8", "", "<p>ok</p>"},
      {"already in Brotli (an asset)", "GET", "br", "text/javascript; charset=utf-8", "br", page()},
      {"an image", "GET", "br", "image/png", "", page()},
      {"a PDF", "GET", "gzip", "application/pdf", "", page()},
      {"an event stream", "GET", "br", "text/event-stream", "", page()},
  };
  for (const auto& c : cases) {
    web::Request req;
    req.method = c.method;
    if (!c.acceptEncoding.empty()) req.headers.emplace("Accept-Encoding", c.acceptEncoding);
    web::Response resp = web::Response::text(c.body, 200, c.contentType);
    if (!c.contentEncoding.empty()) resp.header("Content-Encoding", c.contentEncoding);
    EXPECT_FALSE(web::compressForClient(req, resp)) << c.name;
    EXPECT_EQ(resp.body, c.body) << c.name;
    EXPECT_EQ(resp.headerValue("Content-Encoding"), c.contentEncoding) << c.name;
  }
}

}  // namespace
