#pragma once
// The generated asset table (see tools/embed_assets.cpp); sorted by path.
#include <cstddef>

namespace nimbora::web::assets {

struct AssetEntry {
  const char* path;
  const unsigned char* data;  // Brotli-compressed bytes
  unsigned compressedSize;
  unsigned size;
  const char* etag;           // first 16 hex digits of the SHA-256 of the uncompressed bytes
};

extern const AssetEntry kAssetTable[];
extern const unsigned kAssetCount;

}  // namespace nimbora::web::assets
