/*
 * Assembles the signed-in frame. guarded wraps a handler with session, company, module and
 * permission checks. layoutPage wraps content in the sidebar, top bar, banners, command palette
 * and a drawer copy of the navigation, then hands the result to page. An Access value (role plus
 * module switches) is derived per request and drives both the navigation and the palette. Their
 * markup is rendered to strings and held in a process-wide, mutex-guarded cache keyed by what it
 * depends on, so those builders must read nothing that is not part of their key.
 */
#include "client/shell/layout.hpp"

#include "client/shell/registries.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/companies/tenant_directory.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/navigation.hpp"
#include "client/shell/palette.hpp"

namespace nimbora::shell {

using namespace web::html;

namespace {

Access accessOf(RequestContext& ctx) {
  Access a;
  a.role = ctx.core.session() ? ctx.core.session()->user.role : std::string();
  a.modules = companyModules(ctx);
  return a;
}

Node sidebarBrand(RequestContext& ctx) {
  const companies::Company* t = ctx.tenant();
  const std::string trade = t ? t->identity.tradeName : std::string();
  Node brand = div().cls("sidebar__brand");
  // logoUrl is optional; value_or turns an absent logo into an empty string, so one emptiness test
  // covers both cases.
  const std::string logo = t ? t->logoUrl.value_or("") : std::string();
  // Three cases: with no company the product emblem is shown, a company with a logo shows its
  // logo, and any other company shows the initials of its trade name.
  if (!t) {
    brand.add(img("/brand/emblema.png", "").cls("sidebar__logo"));
  } else if (!logo.empty()) {
    brand.add(img(logo, "").cls("sidebar__logo"));
  } else {
    brand.add(span(core::initials(trade)).cls("sidebar__initials").attr("aria-hidden", "true"));
  }
  // The name falls back to the product name when there is no company or its trade name is empty.
  brand.add(span(trade.empty() ? std::string(core::productName) : trade).cls("sidebar__name"));
  return brand;
}

// Markup that depends on its key alone, rendered once per key. Keys are few (roles, module sets,
// the active item), so the map stays small; it is emptied should that ever change.
Node cachedMarkup(const std::string& key, const std::function<Node()>& build) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const std::string>> rendered;
  {
    // The lock is held only for the lookup; building runs unlocked, so a slow render does not
    // block other requests.
    std::lock_guard lock(mutex);
    if (auto it = rendered.find(key); it != rendered.end()) return raw(*it->second);
  }
  // Two requests that miss the same key may both build. emplace then keeps the first entry and
  // ignores the second, and both requests return the same markup.
  auto html = std::make_shared<const std::string>(build().str());
  std::lock_guard lock(mutex);
  // Once 1024 keys are stored, the whole map is cleared instead of evicting single entries, which
  // bounds memory at the cost of re-rendering.
  if (rendered.size() >= 1024) rendered.clear();
  rendered.emplace(key, html);
  return raw(*html);
}

Node buildNavList(const std::vector<NavGroup>& groups, std::string_view path, bool inDrawer) {
  Node nav = el("nav").cls("sidebar__nav").attr("aria-label", "Navegação principal");
  // Only the sidebar copy gets the id, so the drawer copy on the same page does not repeat it.
  if (!inDrawer) nav.id("sidebar-nav");
  for (const auto& group : groups) {
    Node g = div().cls("nav-group")(div(std::string(group.label)).cls("nav-group__label"));
    for (const auto& item : group.items) {
      Node link = a(std::string(item.path)).cls("nav-item").attr("data-tooltip", std::string(item.label));
      if (isActive(item, path)) link.attr("aria-current", "page");
      link(icon(item.icon), span(std::string(item.label)).cls("nav-item__label"));
      g.add(std::move(link));
    }
    nav.add(std::move(g));
  }
  return nav;
}

// The same on every page of a role and a company's modules but for the current item.
Node navList(RequestContext& ctx, const Access& access, bool inDrawer) {
  const auto groups = visibleNavigation(access);
  // The key lists each visible group's label and every item path, with '*' after the active one.
  // The separators \x1e and \x1f keep different lists from producing the same key. Example: on
  // /vendas the sidebar key starts "nav:sidebar\x1eOperações\x1f/\x1f/vendas*".
  std::string key = inDrawer ? "nav:drawer" : "nav:sidebar";
  for (const auto& group : groups) {
    key += '\x1e';
    key += group.label;
    for (const auto& item : group.items) {
      key += '\x1f';
      key += item.path;
      if (isActive(item, ctx.req.path)) key += '*';
    }
  }
  // The lambda captures groups and ctx by reference and runs only on a cache miss, inside
  // cachedMarkup before it returns.
  return cachedMarkup(key, [&] { return buildNavList(groups, ctx.req.path, inDrawer); });
}

// The palette's commands follow from the role and the modules as the navigation does.
Node palette(RequestContext& ctx, const Access& access) {
  std::string key = "palette";
  for (const auto& c : paletteCommands(access)) {
    // All five command fields go into the key, each preceded by \x1f, and \x1e closes each
    // command. paletteDialog also receives ctx, so anything else it read from the request would be
    // frozen into the first cached render for that key.
    for (const std::string* field : {&c.group, &c.label, &c.hint, &c.target, &c.icon}) {
      key += '\x1f';
      key += *field;
    }
    key += '\x1e';
  }
  return cachedMarkup(key, [&] { return paletteDialog(ctx, access); });
}

Node sidebar(RequestContext& ctx, const Access& access, bool collapsed) {
  Node aside = el("aside").cls("sidebar").id("sidebar").attr("aria-label", "Menu lateral");
  // collapsed comes from the profile value read in layoutPage; the toggle's icon, text, aria-label
  // and tooltip switch with it.
  aside.clsIf(collapsed, "sidebar--collapsed");
  aside(sidebarBrand(ctx), navList(ctx, access, false),
        button()(icon("chevron-down"), span("Ver mais opções do menu").cls("nav-item__label"))
            .cls("btn btn--ghost sidebar__more")
            .attr("type", "button")
            .attr("data-sidebar-more", "")
            .attr("aria-label", "Ver mais opções do menu")
            .attr("data-tooltip", "Ver mais opções do menu")
            .flag("hidden"),
        div().cls("sidebar__footer")(
            button()(icon(collapsed ? "panel-left-open" : "panel-left-close"),
                     span(collapsed ? "Expandir menu" : "Recolher menu").cls("nav-item__label"))
                .cls("nav-item")
                .attr("type", "button")
                .attr("data-sidebar-toggle", "")
                .attr("aria-label", collapsed ? "Expandir menu" : "Recolher menu")
                .attr("data-tooltip", collapsed ? "Expandir menu" : "Recolher menu")));
  return aside;
}

Node hiddenCsrf(const RequestContext& ctx) {
  return input("hidden", "_csrf").attr("value", ctx.csrfToken);
}

Node companySwitcher(RequestContext& ctx) {
  const companies::Company* current = ctx.tenant();
  std::vector<companies::CompanyEntry> companies;
  // The directory service is looked up and may be absent; then the list stays empty and the
  // switcher falls back to a plain label.
  if (const auto* dir = ctx.core.services().find<companies::TenantDirectory>()) companies = dir->listForUser(ctx.core);
  const std::string currentName = current ? current->identity.tradeName : std::string();
  // With zero or one company there is nothing to switch to, so only the name is shown, or
  // "Empresa" when it is empty.
  if (companies.size() <= 1) {
    return span(currentName.empty() ? std::string("Empresa") : currentName).cls("topbar__company");
  }
  Node panel = div().cls("menu__panel menu__panel--left").attr("role", "menu");
  panel.add(div().cls("menu__header small muted")(text("Empresas")));
  const std::string currentId = current ? current->id : std::string();
  for (const auto& c : companies) {
    const std::string& id = c.id;
    // Each company is its own POST form to /empresas/selecionar carrying the CSRF token and
    // tenantId, so choosing one submits at once.
    Node choose = button().cls("menu__item").attr("type", "submit").attr("role", "menuitemradio");
    choose.attr("aria-checked", id == currentId ? "true" : "false");
    choose(span()(text(c.tradeName), br(), small("NIF " + c.nif)).attr("style", "flex:1"));
    if (id == currentId) choose.add(icon("check"));
    panel.add(form().attr("method", "post").attr("action", "/empresas/selecionar")(
        hiddenCsrf(ctx), input("hidden", "tenantId").attr("value", id), std::move(choose)));
  }
  panel.add(div().cls("menu__separator"));
  panel.add(a("/empresas?escolher=1").cls("menu__item").attr("role", "menuitem")(icon("building-2"), text("Todas as empresas")));
  return el("details").cls("menu topbar__switcher")(
      // The visible name stays the accessible name's start, so voice control finds it.
      el("summary").cls("btn btn--ghost").attr("title", "Mudar de empresa")(
          span(currentName.empty() ? std::string("Empresa") : currentName), span(" · Mudar de empresa").cls("sr-only"),
          icon("chevrons-up-down", "icon--sm")),
      std::move(panel));
}

Node profileMenu(RequestContext& ctx) {
  // Precondition: a session must exist, because the session is dereferenced here without a check.
  const auto& user = ctx.core.session()->user;
  Node panel = div().cls("menu__panel").attr("role", "menu");
  panel.add(div().cls("menu__header")(strong(user.name), br(), small(user.email).cls("muted"), br(),
                                      small(std::string(core::roleLabel(user.role))).cls("muted")));
  panel.add(a("/definicoes").cls("menu__item").attr("role", "menuitem")(icon("settings"), text("Configurações da empresa")));
  // The referral link appears only for roles that may manage settings; every user gets the
  // settings link.
  if (can(ctx, core::perm::settingsManage)) {
    panel.add(a("/afiliados").cls("menu__item").attr("role", "menuitem")(icon("sparkles"), text("Indique e ganhe 20%")));
  }
  panel.add(div().cls("menu__separator"));
  panel.add(form().attr("method", "post").attr("action", "/sair")(
      hiddenCsrf(ctx), button().cls("menu__item").attr("type", "submit").attr("role", "menuitem")(icon("log-out"), text("Terminar sessão"))));
  return el("details").cls("menu")(
      el("summary").cls("icon-button").attr("title", user.name)(
          span(core::initials(user.name)).cls("avatar").attr("aria-hidden", "true"), span("Perfil").cls("sr-only")),
      std::move(panel));
}

Node topbar(RequestContext& ctx, bool dark) {
  const std::string themeLabel = dark ? "Modo claro" : "Modo escuro";
  // The assistant and notifications slots use the registry callbacks when they are set and static
  // placeholders otherwise. The theme button names the mode it switches to: in dark mode it shows
  // a sun and "Modo claro".
  return header().cls("topbar")(
      button()(icon("menu")).cls("icon-button topbar__menu-button").attr("type", "button").attr("aria-label", "Abrir menu").attr("data-drawer-open", ""),
      companySwitcher(ctx), div().cls("topbar__spacer"),
      button()(icon("search"), span("Pesquisar documentos, clientes, produtos").cls("search-trigger__text"), el("kbd").cls("kbd")(text("/")))
          .cls("search-trigger")
          .attr("type", "button")
          .attr("data-palette-open", "")
          .attr("aria-label", "Pesquisar documentos, clientes, produtos"),
      ctx.registries().assistant ? ctx.registries().assistant(ctx) :
      button()(icon("sparkles")).cls("icon-button topbar__optional").attr("type", "button").attr("aria-label", "Assistente").attr("title", "Assistente").attr("data-assistant", ""),
      button()(icon(dark ? "sun" : "moon")).cls("icon-button").attr("type", "button").attr("aria-label", themeLabel).attr("title", themeLabel).attr("data-theme-toggle", ""),
      ctx.registries().notificationsMenu ? ctx.registries().notificationsMenu(ctx) :
      el("details").cls("menu topbar__optional")(
          el("summary").cls("icon-button").attr("aria-label", "Notificações").attr("title", "Notificações")(icon("bell")),
          div().cls("menu__panel").attr("role", "dialog").attr("aria-label", "Notificações")(
              div().cls("menu__header")(strong("Notificações")), p("Sem notificações por agora.").cls("muted small").attr("style", "padding:8px 12px"))),
      button()(icon("command"), span("Explorar")).cls("btn btn--ghost topbar__optional").attr("type", "button").attr("data-palette-open", ""),
      profileMenu(ctx),
      form().cls("topbar__optional").attr("method", "post").attr("action", "/sair")(
          hiddenCsrf(ctx), button()(icon("log-out")).cls("icon-button").attr("type", "submit").attr("aria-label", "Terminar sessão").attr("title", "Terminar sessão")));
}

Node suspendedBanner(RequestContext& ctx) {
  const companies::Company* t = ctx.tenant();
  // No banner unless a company is loaded and its suspended record is set.
  if (!t || !t->suspended) return {};
  const auto& s = ctx.settings();
  // The fixed text follows the reason after a single space, and the support phone and email come
  // from the deployment settings.
  const std::string& reason = t->suspended->reason;
  return div().cls("banner banner--danger").attr("role", "alert")(
      icon("lock"), div()(strong("Conta suspensa"), br(),
                          text(reason + " Pode consultar e exportar os seus dados, mas não emitir nem alterar nada. Contacte o Nimbora+ por " +
                               s.supportPhone + " ou " + s.supportEmail + ".")));
}

Node guardPanel(const std::string& titleText, const std::string& message, std::string_view iconName) {
  return div().cls("page")(div().cls("guard-panel panel panel__body")(
      icon(iconName), h1(titleText), p(message).cls("muted"), a("/").cls("btn btn--primary").text("Voltar ao Início")));
}

}  // namespace

bool can(const RequestContext& ctx, std::string_view permission) {
  const auto& s = ctx.core.session();
  // No session means no permission, whatever the role table says.
  return s && core::can(s->user.role, permission);
}

const companies::Modules* companyModules(RequestContext& ctx) {
  const companies::Company* t = ctx.tenant();
  return t ? &t->modules : nullptr;
}

bool moduleEnabled(RequestContext& ctx, std::string_view module) {
  const auto* m = companyModules(ctx);
  // A missing company record counts as enabled, so screens stay reachable while no company is
  // loaded.
  return !m || m->enabled(module);
}

std::string startRoute(const web::Request& req) { return req.desktop ? "/login" : "/site"; }

web::Response redirect(const RequestContext& ctx, const std::string& to) {
  // htmx requests get a 200 with HX-Redirect, since htmx would otherwise follow a 302 inside its
  // request and swap the target page into the fragment.
  if (ctx.req.isHtmx()) {
    web::Response r;
    r.status = 200;
    r.hxRedirect(to);
    return r;
  }
  return web::Response::redirect(to, 302);
}

RouteHandler guarded(Screen access, RouteHandler handler) {
  // handler is moved into the closure, while Screen holds only string_views, so the module and
  // permission texts must outlive the route.
  return [access, handler = std::move(handler)](RequestContext& ctx) -> web::Response {
    const auto& s = ctx.core.session();
    if (!s) return redirect(ctx, startRoute(ctx.req));
    // A session with no chosen company goes to the company picker before any module or permission
    // check.
    if (!s->tenantId) return redirect(ctx, "/empresas");
    // When the tenant record cannot be loaded, both the module and permission checks are skipped
    // and the handler runs.
    if (ctx.tenant()) {
      // Refusals answer 403: a full page shows the panel, anything else the reason alone.
      const bool page = ctx.req.method == "GET" && (!ctx.req.isHtmx() || ctx.req.isBoosted());
      if (!access.module.empty() && !moduleEnabled(ctx, access.module)) {
        const std::string title = "Módulo " + std::string(core::moduleLabel(access.module)) + " desativado";
        if (!page) return web::Response::error(403, title + ".");
        return layoutPage(ctx, {.title = "Módulo desativado · Nimbora+"},
                          guardPanel(title, "Um administrador pode ativá-lo em Configurações, Módulos.", "lock"), 403);
      }
      if (!access.permission.empty() && !can(ctx, access.permission)) {
        if (!page) return web::Response::error(403, "Não tem permissão para esta operação.");
        return layoutPage(ctx, {.title = "Sem acesso · Nimbora+"},
                          guardPanel("Sem acesso a este ecrã",
                                     "O seu perfil não tem permissão para esta área. Peça a um administrador para alterar o seu perfil.",
                                     "lock"),
                          403);
      }
    }
    return handler(ctx);
  };
}


web::Response layoutPage(RequestContext& ctx, const PageMeta& meta, Node content, int status) {
  // Access and the theme mode are read once and shared by the sidebar, top bar, palette and
  // drawer.
  const Access access = accessOf(ctx);
  const std::string mode = storedThemeMode(ctx);
  // The sidebar state is a per-user profile value; anything but "1", an absent value included,
  // means expanded.
  const bool collapsed = ctx.core.profile().get(kSidebarCollapsedKey).value_or("0") == "1";
  const companies::Company* t = ctx.tenant();

  Node alerts = div().cls("app__banners").id("avisos");
  // Registry banners come first, in registry order, and the suspension banner comes last.
  for (const auto& b : ctx.registries().banners) alerts.add(b(ctx));
  alerts.add(suspendedBanner(ctx));

  // The navigation is rendered twice, once in the sidebar and once in the drawer dialog, under
  // separate cache keys.
  Node body = fragment(
      a("#conteudo").cls("skip-link").text("Saltar para o conteúdo"),
      div().cls("app")(sidebar(ctx, access, collapsed),
                       div().cls("app__main")(topbar(ctx, mode == "dark"), std::move(alerts),
                                              main().cls("app__content").id("conteudo").attr("tabindex", "-1")(std::move(content)))),
      palette(ctx, access),
      el("dialog").cls("drawer").id("menu-gaveta").attr("aria-label", "Menu")(
          div().cls("dialog__header")(h2("Menu"), button()(icon("x")).cls("icon-button").attr("type", "button").attr("aria-label", "Fechar menu").attr("data-dialog-close", "")),
          div().cls("sidebar")(navList(ctx, access, true))),
      div().cls("toasts").id("toasts").attr("role", "status").attr("aria-live", "polite"));

  PageMeta m = meta;
  // Any robots value passed in meta is overridden for every layout page.
  m.robots = "noindex, nofollow";
  // Company brand colours go to page only when a company is loaded.
  if (t) {
    m.brandPrimary = t->brand.primary;
    m.brandAccent = t->brand.accent;
  }
  // hx-boost on the body turns ordinary links and forms into htmx requests, which is why guarded
  // treats boosted GETs as full pages.
  m.bodyAttrs.emplace_back("hx-boost", "true");
  // data-can-create on the body exposes the documentsCreate permission to the page.
  if (can(ctx, core::perm::documentsCreate)) m.bodyAttrs.emplace_back("data-can-create", "1");
  return page(ctx, m, std::move(body), status);
}

// Builds the same guard-panel markup as guardPanel but without an icon, and answers 404 inside the
// layout.
web::Response notFoundInLayout(RequestContext& ctx) {
  return layoutPage(ctx, {.title = "Página não encontrada · Nimbora+"},
                    div().cls("page")(div().cls("guard-panel")(
                        h1("Página não encontrada"), p("O endereço não existe nesta aplicação.").cls("muted"),
                        a("/").cls("btn btn--primary").text("Voltar ao Início"))),
                    404);
}

}  // namespace nimbora::shell
