#pragma once
// Serving the application origin, the part that does not depend on the web view: turning a
// request of the origin into the client's web::Request, calling handle(), and working out
// where a redirect sends the window.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/app/app.hpp"
#include "client/web/http.hpp"

namespace nimbora::host {

inline constexpr size_t kMaxRequestBody = 64u * 1024 * 1024;

struct OriginRequest {
  std::string method = "GET";
  std::string uri;  // absolute, as the web view asked for it
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// "path?query" of a URI of `origin` (scheme://host), without its fragment; nothing when the
// URI belongs to another origin.
std::optional<std::string> originTarget(std::string_view uri, std::string_view origin);

// The request handle() gets: desktop set, so the client uses the fixed desktop profile.
// Nothing when the URI is not of the origin or the body is malformed.
std::optional<web::Request> toWebRequest(OriginRequest in, std::string_view origin);

// Answers one request of the origin with the client; never throws.
web::Response serveOrigin(const app::App& app, OriginRequest in, std::string_view origin);

// The absolute address a 3xx response with a Location sends the window to; nothing for other
// responses.
std::optional<std::string> redirectTarget(const web::Response& resp, std::string_view requestUri);

}  // namespace nimbora::host
