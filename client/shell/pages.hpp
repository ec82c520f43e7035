#pragma once
// Whole pages and fragments: the document head every page shares, and htmx-aware responses.
#include <string>
#include <utility>
#include <vector>

#include "client/core/csv.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

struct PageMeta {
  std::string title;        // document title
  std::string description;
  std::string robots;       // "index, follow", "noindex, nofollow"…
  std::string canonicalPath;  // joined to the public site address when that is set
  std::string theme;        // "light" forces the light theme
  std::string brandPrimary;  // the company's colours; the product's when empty
  std::string brandAccent;
  std::vector<std::pair<std::string, std::string>> bodyAttrs;
  std::string jsonLd;  // structured data of the page, a JSON text
};

// Profile keys of the interface preferences.
inline constexpr const char* kThemeModeKey = "vendra.theme-mode";
inline constexpr const char* kSidebarCollapsedKey = "vendra.sidebar-collapsed";

// "light" or "dark" when the profile chose one, else empty (the system preference decides).
std::string storedThemeMode(const RequestContext& ctx);

// A whole document for a first visit; for an htmx request only `body` (and the title, which
// htmx picks up from the fragment).
web::Response page(const RequestContext& ctx, const PageMeta& meta, web::html::Node body, int status = 200);

// A generated file handed to the browser's download (web::Response::download).
inline web::Response downloadResponse(const core::Download& file) {
  return web::Response::download(file.fileName, file.mediaType, file.body);
}

// The error screen of an unexpected failure (status 500): "Algo correu mal nesta página" with
// "Recarregar" and "Ir para o início"; an htmx request gets the message alone, for its toast.
web::Response errorScreen(const RequestContext& ctx);

// The "Página não encontrada" screen, status 404.
web::Response notFoundPage(const RequestContext& ctx);

}  // namespace nimbora::shell
