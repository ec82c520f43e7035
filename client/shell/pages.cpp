/*
 * Builds the HTML responses that screens return. page() is the single exit: a plain htmx swap gets
 * only the title and body. A first visit or a boosted navigation gets a full document whose head
 * joins the brand palette from brandStyle, the stylesheets from stylesheets(), the scripts, the
 * CSRF token and the theme from storedThemeMode. errorScreen and notFoundPage only build bodies
 * and pass their status to page().
 */
#include "client/shell/pages.hpp"

#include "client/core/brand_colors.hpp"
#include "client/web/assets.hpp"

namespace nimbora::shell {

using namespace web::html;

// Only "light" or "dark" pass; an absent key or any other stored text gives an empty string, which
// leaves the choice to the system preference.
std::string storedThemeMode(const RequestContext& ctx) {
  auto mode = ctx.core.profile().get(kThemeModeKey);
  return mode && (*mode == "light" || *mode == "dark") ? *mode : std::string();
}

namespace {

// The brand palette for both modes; the colours come out of toHex, never from input as is.
std::string brandStyle(const PageMeta& meta) {
  // An empty company colour falls back to the product default, so a company without colours gets
  // the default pair.
  const std::string primary = meta.brandPrimary.empty() ? std::string(core::kDefaultPrimary) : meta.brandPrimary;
  const std::string accent = meta.brandAccent.empty() ? std::string(core::kDefaultAccent) : meta.brandAccent;
  // The false set styles the root; the true set applies only while the root carries
  // data-theme="dark".
  return ":root{" + core::themeVariables(primary, accent, false) + "}:root[data-theme=\"dark\"]{" +
         core::themeVariables(primary, accent, true) + "}";
}

// app.css first, then every other stylesheet of the asset table (one per area), by name.
const std::vector<std::string>& stylesheets() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out = {web::assets::url("/css/app.css")};
    for (const auto& e : web::assets::all()) {
      std::string_view path = e.path;
      // The size test demands a name between "/css/" (5) and ".css" (4): "/css/a.css" (10) passes
      // and "/css/.css" (9) is skipped. app.css is skipped here because it already leads the list.
      if (path.rfind("/css/", 0) == 0 && path.size() > 9 && path.substr(path.size() - 4) == ".css" && path != "/css/app.css") {
        out.push_back(web::assets::url(path));
      }
    }
    return out;
  }();
  return list;
}

}  // namespace

web::Response page(const RequestContext& ctx, const PageMeta& meta, Node body, int status) {
  const std::string fullTitle = meta.title.empty() ? std::string(core::productName) : meta.title;
  // A plain htmx swap replaces part of the page, so no head is sent and htmx takes the title from
  // the fragment. A boosted request replaces the whole body and gets the full document.
  if (ctx.req.isHtmx() && !ctx.req.isBoosted()) {
    return web::Response::html(fragment(title(fullTitle), std::move(body)).str(), status);
  }
  DocumentHead head;
  head.title = fullTitle;
  head.description = meta.description;
  head.robots = meta.robots;
  head.jsonLd = meta.jsonLd;
  // A theme forced by the page wins over the profile's choice.
  head.theme = meta.theme.empty() ? storedThemeMode(ctx) : meta.theme;
  head.inlineStyle = brandStyle(meta);
  // Without a stored mode the system preference decides, before the first paint.
  if (head.theme.empty()) head.earlyScripts.push_back(web::assets::url("/js/theme.js"));
  if (!meta.canonicalPath.empty() && !ctx.settings().publicSiteUrl.empty()) {
    std::string base = ctx.settings().publicSiteUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    head.canonical = base + meta.canonicalPath;
  }
  head.icon = web::assets::url("/brand/emblema.svg");
  head.stylesheets = stylesheets();
  head.scripts = {web::assets::url("/vendor/htmx.min.js"), web::assets::url("/js/links.js"),
                  web::assets::url("/js/app.js"), web::assets::url("/js/shell.js"), web::assets::url("/js/errors.js")};
  head.scripts.push_back(web::assets::url("/js/auth.js"));
  head.scripts.push_back(web::assets::url("/js/session.js"));
  head.scripts.push_back(web::assets::url("/js/settings.js"));
  head.scripts.push_back(web::assets::url("/js/documents.js"));
  head.scripts.push_back(web::assets::url("/js/send.js"));
  head.scripts.push_back(web::assets::url("/js/masterdata.js"));
  head.scripts.push_back(web::assets::url("/js/paper.js"));
  head.scripts.push_back(web::assets::url("/js/editor.js"));
  head.scripts.push_back(web::assets::url("/js/hub.js"));
  head.scripts.push_back(web::assets::url("/js/pos.js"));
  head.scripts.push_back(web::assets::url("/js/recurring.js"));
  head.scripts.push_back(web::assets::url("/js/orders.js"));
  head.scripts.push_back(web::assets::url("/js/assistant.js"));
  head.scripts.push_back(web::assets::url("/js/agt.js"));
  head.scripts.push_back(web::assets::url("/js/accounting.js"));
  // The mode tag tells the scripts whether a remote service or the demo data answers; the tenant
  // tag appears only when the session holds a company.
  head.meta = {{"csrf-token", ctx.csrfToken}, {"nimbora-mode", ctx.core.services().remote() ? "remote" : "demo"}};
  if (const auto& s = ctx.core.session(); s && s->tenantId) head.meta.emplace_back("nimbora-tenant", *s->tenantId);
  // htmx sends the token with every request it makes from this page.
  head.bodyAttrs = {{"hx-headers", std::string("{\"X-CSRF-Token\":\"") + ctx.csrfToken + "\"}"}};
  for (const auto& a : meta.bodyAttrs) head.bodyAttrs.push_back(a);
  return web::Response::html(renderDocument(head, body), status);
}

web::Response errorScreen(const RequestContext& ctx) {
  static const char* kTitle = "Algo correu mal nesta página";
  static const char* kText = "O erro foi registado e vamos analisá-lo. Os seus dados estão seguros: nada foi guardado a meio.";
  // An htmx caller gets the message alone as a 500 error, not a page.
  if (ctx.req.isHtmx() && !ctx.req.isBoosted()) return web::Response::error(500, std::string(kTitle) + ". " + kText);
  Node body = main().cls("page page--center").id("conteudo")(div().cls("empty-state").attr("role", "alert")(
      h1(kTitle), p(kText),
      div().cls("actions").attr("style", "justify-content:center")(
          a(ctx.req.target()).cls("btn btn--primary").attr("data-reload", "").text("Recarregar"),
          a("/").cls("btn").text("Ir para o início"))));
  return page(ctx, {.title = std::string(kTitle) + " · Nimbora+", .robots = "noindex, nofollow"}, std::move(body), 500);
}

web::Response notFoundPage(const RequestContext& ctx) {
  Node body = main().cls("page page--center").id("conteudo")(
      div().cls("empty-state")(h1("Página não encontrada"), p("O endereço não existe nesta aplicação."),
                               a("/").cls("btn btn--primary").text("Voltar ao Início")));
  return page(ctx, {.title = "Página não encontrada · Nimbora+", .robots = "noindex, nofollow"}, std::move(body), 404);
}

}  // namespace nimbora::shell
