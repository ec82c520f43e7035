/*
 * Maps requests of the application origin to the client's web::Request and resolves redirect
 * targets. serveOrigin caps the body, then calls toWebRequest. That uses originTarget to strip
 * origin and fragment, sets the target, copies headers and parses the body. The app then handles
 * the request, with any exception answered 500. redirectTarget separately resolves a Location
 * against the request URI.
 */
#include "host/core/origin_requests.hpp"

#include <cstdio>

namespace nimbora::host {

namespace {

std::string_view withoutFragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

bool hasScheme(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> originTarget(std::string_view uri, std::string_view origin) {
  uri = withoutFragment(uri);
  if (uri.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (rest.empty()) return std::string("/");
  if (rest.front() == '?') return "/" + std::string(rest);
  if (rest.front() != '/') return std::nullopt;  // "nimbora://apple/..." is another host
  return std::string(rest);
}

std::optional<web::Request> toWebRequest(OriginRequest in, std::string_view origin) {
  auto target = originTarget(in.uri, origin);
  if (!target) return std::nullopt;
  web::Request req;
  // An empty method defaults to GET.
  req.method = in.method.empty() ? "GET" : std::move(in.method);
  if (!web::setTarget(req, *target)) return std::nullopt;
  for (auto& [name, value] : in.headers) req.headers.emplace(std::move(name), std::move(value));
  req.body = std::move(in.body);
  req.desktop = true;
  if (!web::parseBody(req)) return std::nullopt;
  return req;
}

web::Response serveOrigin(const app::App& app, OriginRequest in, std::string_view origin) {
  // Checked before any conversion or parsing, so an oversized body is answered 413 without
  // reaching the app.
  if (in.body.size() > kMaxRequestBody) return web::Response::error(413, "Pedido demasiado grande.");
  try {
    auto req = toWebRequest(std::move(in), origin);
    if (!req) return web::Response::error(400, "Pedido inválido.");
    return app.handle(*req);
  } catch (const std::exception& e) {
    // The detail goes only to stderr; the page gets a generic text.
    std::fprintf(stderr, "nimbora: erro ao responder: %s\n", e.what());
    return web::Response::error(500, "Ocorreu um erro inesperado.");
  }
}

std::optional<std::string> redirectTarget(const web::Response& resp, std::string_view requestUri) {
  if (resp.status < 300 || resp.status > 399) return std::nullopt;
  std::string location = resp.headerValue("Location");
  if (location.empty()) return std::nullopt;
  // A Location with its own scheme is already absolute and is returned as given.
  if (hasScheme(location)) return location;

  std::string_view base = withoutFragment(requestUri);
  size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  if (location.rfind("//", 0) == 0) return std::string(base.substr(0, schemeEnd + 1)) + location;

  size_t pathStart = base.find('/', schemeEnd + 3);
  std::string_view originPart = base.substr(0, pathStart);
  // A URI with nothing after the host counts as path "/".
  std::string_view pathAndQuery = pathStart == std::string_view::npos ? "/" : base.substr(pathStart);
  std::string_view path = pathAndQuery.substr(0, pathAndQuery.find('?'));

  if (location.front() == '/') return std::string(originPart) + location;
  // A fragment-only Location replaces the request's fragment, which was stripped from base.
  if (location.front() == '#') return std::string(base) + location;
  if (location.front() == '?') return std::string(originPart) + std::string(path) + location;
  std::string_view directory = path.substr(0, path.rfind('/') + 1);
  return std::string(originPart) + std::string(directory) + location;
}

}  // namespace nimbora::host
