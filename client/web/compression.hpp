#pragma once
// Compression of the web edition's answers on the way out: Brotli or gzip, as the client accepts.
// Embedded assets arrive already in Brotli; pages, fragments and JSON are compressed here.
#include <optional>
#include <string>
#include <string_view>

#include "client/web/http.hpp"

namespace nimbora::web {

// The coding an Accept-Encoding header allows, Brotli first: "br", "gzip", or "" for none.
std::string_view chooseEncoding(std::string_view acceptEncoding);

// Compresses the body for the client when it accepts a coding, the type is textual, the body is
// long enough to gain and not encoded already; sets Content-Encoding and Vary. Returns whether
// it did.
bool compressForClient(const Request& req, Response& resp);

}  // namespace nimbora::web
