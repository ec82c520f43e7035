/*
 * Serves the client files embedded in the generated table, which is sorted by path. lookup maps a
 * request path to an entry by binary search with fallbacks, and contentTypeFor picks a MIME type
 * from the extension. serve builds the response with ETag and cache headers, sending the stored
 * Brotli bytes as they are or decompressed. url appends the entry's etag as "?v=", which serve
 * then treats as an immutable address.
 */
#include "client/web/assets.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <brotli/decode.h>

namespace nimbora::web::assets {

std::span<const AssetEntry> all() { return {kAssetTable, kAssetCount}; }

// lower_bound needs the table ordered by the same string_view comparison. It returns the first
// entry not less than `path`, so the equality check rejects near misses.
const AssetEntry* find(std::span<const AssetEntry> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it != table.end() && std::string_view(it->path) == path) return &*it;
  return nullptr;
}

const AssetEntry* lookup(std::span<const AssetEntry> table, std::string_view path) {
  if (path.empty() || path == "/") return find(table, "/index.html");
  if (const auto* e = find(table, path)) return e;
  // Browsers ask for /favicon.ico whatever the page names: the product's emblem answers.
  if (path == "/favicon.ico") return find(table, "/brand/emblema.png");
  std::string p(path);
  // One trailing slash is dropped, so "/ajuda/" tries "/ajuda/", then "/ajuda.html", then
  // "/ajuda/index.html".
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (const auto* e = find(table, p + ".html")) return e;
  return find(table, p + "/index.html");
}

std::string contentTypeFor(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory, so "/v1.2/readme" has no extension.
  // Extensions are lowercased, so "LOGO.PNG" is image/png.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"mp4", "video/mp4"},
      {"csv", "text/csv"},
      {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"xml", "application/xml"},
      {"xsd", "application/xml"},
      {"pdf", "application/pdf"},
      {"webmanifest", "application/manifest+json"},
  };
  for (const auto& [e, t] : types) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

std::string decompress(const AssetEntry& e) {
  std::string out(e.size, '\0');
  size_t outSize = e.size;
  // The buffer is sized to the recorded uncompressed size. A decoder failure, or any other output
  // size, throws with the entry's path.
  auto rc = BrotliDecoderDecompress(e.compressedSize, e.data, &outSize, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || outSize != e.size) throw std::runtime_error("asset damaged: " + std::string(e.path));
  return out;
}

std::string url(std::string_view path) {
  // A path with no entry comes back unchanged, without a version.
  if (const auto* e = find(path)) return std::string(path) + "?v=" + e->etag;
  return std::string(path);
}

std::optional<Response> serve(const Request& req, bool acceptBrotli) {
  // Other methods, like unknown paths, return nullopt so the caller can fall back to its router.
  if (req.method != "GET" && req.method != "HEAD") return std::nullopt;
  const AssetEntry* e = lookup(req.path);
  if (!e) return std::nullopt;
  Response r;
  const std::string etag = std::string("\"") + e->etag + "\"";
  r.header("Content-Type", contentTypeFor(e->path));
  r.header("ETag", etag);
  r.header("Vary", "Accept-Encoding");
  // A versioned address never changes its bytes; others are revalidated with the ETag.
  const bool versioned = req.queryParam("v") == e->etag;
  r.header("Cache-Control", versioned ? "public, max-age=31536000, immutable" : "no-cache");
  // Compared as one exact string against the quoted etag. A match answers 304 with the headers and
  // no body, before any decompression.
  if (req.header("If-None-Match") == etag) {
    r.status = 304;
    return r;
  }
  if (acceptBrotli) {
    r.header("Content-Encoding", "br");
    r.body.assign(reinterpret_cast<const char*>(e->data), e->compressedSize);
  } else {
    r.body = decompress(*e);
  }
  return r;
}

}  // namespace nimbora::web::assets
