/*
 * Registers the shell's own routes on the App router: public pages, preferences, palette search,
 * error reports, help and several redirects. savePreference and redirectTo are local helpers, and
 * unknownRoute renders the not-found screen inside the layout.
 */
#include "client/shell/routes.hpp"

#include <nlohmann/json.hpp>

#include "client/core/permissions.hpp"
#include "client/shell/download_page.hpp"
#include "client/shell/fiscal_nav.hpp"
#include "client/shell/help_page.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/pages.hpp"
#include "client/shell/palette.hpp"
#include "client/shell/public_pages.hpp"
#include "client/shell/vocabulary_page.hpp"

namespace nimbora::shell {

using namespace web::html;

namespace {

// Interface preferences the page keeps in its profile: the theme mode, the sidebar state and
// the visible columns of each table. Anything else is refused.
web::Response savePreference(RequestContext& ctx) {
  const std::string key = ctx.req.formValue("key");
  const std::string value = ctx.req.formValue("value");
  bool ok = false;
  // Only three kinds of key are stored; any other key is refused with 422.
  if (key == kThemeModeKey) {
    ok = value == "light" || value == "dark";
  } else if (key == kSidebarCollapsedKey) {
    ok = value == "1" || value == "0";
  } else if (key.rfind("vendra.cols.", 0) == 0 && key.size() > 12 && key.size() <= 80) {
    // Parsing without exceptions turns bad JSON into a discarded value, which fails is_object.
    auto parsed = nlohmann::json::parse(value, nullptr, false);
    ok = parsed.is_object() && value.size() <= 4000;
    // Every member must be a boolean under a non-empty key: {"total":true} is kept and {"total":1}
    // is refused.
    for (const auto& [k, v] : ok ? parsed.items() : nlohmann::json::object().items()) ok = ok && v.is_boolean() && !k.empty();
  }
  if (!ok) return web::Response::error(422, "Preferência inválida.");
  ctx.core.profile().set(key, value);
  web::Response r;
  r.status = 204;
  return r;
}

RouteHandler redirectTo(std::string target, bool keepQuery) {
  return [target, keepQuery](RequestContext& ctx) {
    std::string to = target;
    // With keepQuery, "/artigos?q=x" becomes "/produtos?q=x"; otherwise the query is dropped.
    if (keepQuery && !ctx.req.queryString.empty()) to += "?" + ctx.req.queryString;
    web::Response r = web::Response::redirect(to, 302);
    // An htmx request also gets hxRedirect, so the browser navigates as a whole instead of
    // swapping the redirected page in.
    if (ctx.req.isHtmx()) r.hxRedirect(to);
    return r;
  };
}

}  // namespace

web::Response unknownRoute(RequestContext& ctx) {
  // Goes through guarded with an empty rule, as the fiscal index does, before drawing the
  // not-found screen in the layout.
  return shell::guarded({}, [](RequestContext& c) { return shell::notFoundInLayout(c); })(ctx);
}

void registerShellRoutes(AppRouter& router) {
  router.get("/site", [](RequestContext& ctx) {
    // The desktop host has no public landing page and goes straight to sign-in.
    if (ctx.req.desktop) return redirectTo("/login", false)(ctx);
    Node body = main().cls("page page--center").id("conteudo")(
        div().cls("hero")(h1(std::string(core::productName)),
                          p("Faturação certificada, ponto de venda e SAF-T (AO) para empresas angolanas."),
                          div().cls("hero__actions")(a("/login").cls("btn btn--primary").text("Entrar"),
                                                     a("/registo").cls("btn").text("Criar conta"),
                                                     a("/download").cls("btn btn--ghost").text("App para Windows"))));
    return page(ctx, {.title = "Nimbora+ · Faturação para Angola", .robots = "index, follow", .canonicalPath = "/site"},
                std::move(body));
  });
  router.get("/download", downloadPage);
  router.get("/termos", shell::termsPage);
  router.get("/privacidade", shell::privacyPage);
  router.get("/admin", shell::adminPage);
  // Needs the same permission that shows the referral entry in the palette.
  router.get("/afiliados", shell::guarded({"", core::perm::settingsManage}, shell::referralPage));
  router.post("/preferencias", savePreference);
  router.get("/pesquisa", shell::paletteSearch);
  // Client error reports reach the backend's log_client_error in remote mode; the demo keeps none.
  router.post("/erros-cliente", [](RequestContext&) {
    web::Response r;
    r.status = 204;
    return r;
  });
  router.get("/ajuda", helpPage);
  router.get("/vocabulario", vocabularyPage);
  // These aliases are answered by redirect; only the products one keeps its query string.
  router.get("/artigos", redirectTo("/produtos", true));
  router.get("/verificar-conta", redirectTo("/transacoes", false));
  router.get("/pagamentos", redirectTo("/transacoes", false));
  // The fiscal index has no screen of its own: its first entry the user may see.
  router.get("/fiscal", shell::guarded({}, [](RequestContext& ctx) { return redirectTo(fiscalIndexTarget(ctx), false)(ctx); }));
}

}  // namespace nimbora::shell
