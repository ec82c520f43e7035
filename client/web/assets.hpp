#pragma once
// Serving the embedded client files: lookup order, content types, caching and Brotli.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/web/asset_table.hpp"
#include "client/web/http.hpp"

namespace nimbora::web::assets {

std::span<const AssetEntry> all();
// `table` must be sorted by path (the generated one is).
const AssetEntry* find(std::span<const AssetEntry> table, std::string_view path);
// The path itself, then path + ".html", then path + "/index.html"; the empty path and "/"
// are "/index.html"; "/favicon.ico", when the table has none, is "/brand/emblema.png". Null when none exists (the caller falls back to its router).
const AssetEntry* lookup(std::span<const AssetEntry> table, std::string_view path);
inline const AssetEntry* find(std::string_view path) { return find(all(), path); }
inline const AssetEntry* lookup(std::string_view path) { return lookup(all(), path); }
std::string contentTypeFor(std::string_view path);
// Decompressed bytes; throws std::runtime_error when the stored data is damaged.
std::string decompress(const AssetEntry& e);
// The address pages use: path plus "?v=" and the content hash, so it can be cached for a year.
std::string url(std::string_view path);

// Answers a GET or HEAD for an embedded file, or nullopt when no entry matches.
// `acceptBrotli` lets the web edition send the stored bytes as they are.
std::optional<Response> serve(const Request& req, bool acceptBrotli);

}  // namespace nimbora::web::assets
