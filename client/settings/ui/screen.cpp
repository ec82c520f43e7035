// The settings screen's frame: "/definicoes/<section>" inside the main layout, with the header
// (completeness badge, "Guardar" of the company copy), the read-only notice, the section
// navigation and, beside the company sections, the live invoice preview.
#include "client/accounts/two_factor.hpp"
#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/settings/completeness.hpp"
#include "client/settings/ui/edit_copy.hpp"
#include "client/settings/ui/frame.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/settings/ui/invoice_preview.hpp"
#include "client/shell/registries.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

// These are the three sections that edit the company copy, and only their nav tab can show the
// unsaved-changes dot.
bool editsCopy(const std::string& path) { return path == "empresa" || path == "logotipo" || path == "banco"; }

// The two-factor service may be absent, in which case the score treats two-factor as off. Tone:
// 100 gives success, 50 to 99 brand, below 50 warning; for example, 72 gives tone-brand.
Node completenessBadge(shell::RequestContext& ctx, const companies::Company& previewTenant, bool oob) {
  bool twoFactorOn = false;
  if (auto* tf = ctx.core.services().find<accounts::TwoFactor>()) twoFactorOn = tf->status(ctx.core);
  const auto c = completeness(previewTenant, twoFactorOn);
  Node badge = span(std::to_string(c.percent) + "% completo")
                   .cls(c.percent == 100 ? "badge tone-success" : c.percent >= 50 ? "badge tone-brand" : "badge tone-warning")
                   .id("definicoes-completo")
                   .attr("title", c.tooltip())
                   .attr("data-tooltip", c.tooltip())
                   .attr("data-tooltip-below", "")
                   .attr("tabindex", "0");
  // With oob set, the badge replaces the one already on the page by its id.
  if (oob) badge.attr("hx-swap-oob", "true");
  return badge;
}

// Lists only the sections visible to this request. The dot appears only on the active tab, when
// the copy draft is dirty and that tab edits the copy.
Node sectionNav(shell::RequestContext& ctx, const std::string& activePath, bool copyDirty, bool oob) {
  Node nav = el("nav").cls("settings__nav").id("definicoes-nav").attr("aria-label", "Secções das configurações");
  for (const auto* s : ctx.registries().settingsSections.visible(ctx)) {
    Node link = a("/definicoes/" + s->path).cls("settings__tab")(span(s->label));
    if (s->path == activePath) {
      link.attr("aria-current", "page");
      if (copyDirty && editsCopy(s->path)) {
        link.add(span().cls("settings__dot").attr("title", "Alterações por guardar"));
        link.add(span(" (alterações por guardar)").cls("sr-only"));
      }
    }
    nav.add(std::move(link));
  }
  if (oob) nav.attr("hx-swap-oob", "true");
  return nav;
}

// Posts the company copy form together with its save bar. The button is disabled unless enabled is
// true.
Node headerSave(bool enabled, bool oob) {
  Node b = button("Guardar").cls("btn btn--primary").id("definicoes-guardar").attr("type", "button")
               .attr("hx-post", "/definicoes/empresa/guardar").attr("hx-include", "#copia-form, #barra-copia-form")
               .attr("hx-swap", "none");
  if (!enabled) b.flag("disabled");
  if (oob) b.attr("hx-swap-oob", "true");
  return b;
}

// Falls back to "Padrão" when no template id matches the active one. If ids repeat, the last match
// wins.
Node previewColumn(shell::RequestContext& ctx, const companies::Company& previewTenant, bool oob) {
  std::string templateName = "Padrão";
  for (const auto& t : previewTenant.templates) {
    if (t.id == previewTenant.activeTemplateId) templateName = t.name;
  }
  Node col = el("aside").cls("settings__preview").id("definicoes-previa").attr("aria-label", "Pré-visualização da fatura")(
      div().cls("settings__preview-head")(
          div()(h2("Pré-visualização da fatura"), p("Os dados preenchidos aparecem em tempo real.").cls("small muted")),
          div().cls("small")(text("Template: " + templateName + " "), a("/templates").cls("settings__inline-link").text("Alterar"))),
      invoicePreview(ctx, previewTenant));
  if (oob) col.attr("hx-swap-oob", "true");
  return col;
}

// Out-of-band refresh: the badge is always sent, the nav and header button only when
// controlsChanged is set, and the preview only when the current section has one.
Node frameRefresh(SectionView& view, const companies::Company& previewTenant, bool copyDirty, bool controlsChanged) {
  Node out = fragment(completenessBadge(view.ctx, previewTenant, true));
  if (controlsChanged) {
    out.add(sectionNav(view.ctx, view.path, copyDirty, true));
    // Saving stays disabled for read-only viewers even when the draft is dirty.
    out.add(headerSave(!view.readOnly && copyDirty, true));
  }
  const Section* s = view.ctx.registries().settingsSections.find(view.path);
  if (s && s->preview) out.add(previewColumn(view.ctx, previewTenant, true));
  return out;
}

namespace {

// Returns the visible section with this path, or else the visible "empresa" section, so an empty
// or unknown path opens the company section. It returns null only when neither is visible.
const Section* sectionFor(shell::RequestContext& ctx, const std::string& path) {
  const Section* fallback = nullptr;
  for (const auto* s : ctx.registries().settingsSections.visible(ctx)) {
    if (s->path == path) return s;
    if (s->path == "empresa") fallback = s;
  }
  return fallback;
}

}  // namespace

web::Response settingsPage(shell::RequestContext& ctx) {
  std::string path = ctx.req.param("*");
  while (!path.empty() && path.back() == '/') path.pop_back();
  // The "impressao" path redirects to the templates screen.
  if (path == "impressao") return shell::redirect(ctx, "/templates");
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) {
    return shell::layoutPage(ctx, {.title = "Configurações · Nimbora+"},
                             div().cls("page")(div().cls("guard-panel")(
                                 shell::icon("circle-alert"), h1("Não foi possível carregar a empresa"),
                                 p("Tente de novo dentro de momentos.").cls("muted"), a("/definicoes").cls("btn btn--primary").text("Tentar de novo"))));
  }
  const Section* section = sectionFor(ctx, path);
  if (!section) return shell::notFoundInLayout(ctx);
  // Read-only follows the settingsManage permission. The view takes section->path rather than the
  // requested path, so a fallback to "empresa" keeps the real path.
  SectionView view{ctx, *tenant, !shell::can(ctx, core::perm::settingsManage), section->path};
  // The draft copy feeds the badge and the preview, so unsaved company edits show before they are
  // saved.
  const Draft draft = loadDraft(ctx.core, *tenant);
  const companies::Company preview = previewTenant(*tenant, draft.copy);

  Node head = header().cls("settings__header")(
      div().cls("settings__heading")(div().cls("settings__title-row")(h1("Configurações"), completenessBadge(ctx, preview, false)),
                                     p("Configure os dados que aparecerão nas suas faturas.").cls("muted")),
      headerSave(!view.readOnly && draft.dirty, false));
  Node body = div().cls("page settings")(std::move(head));
  if (view.readOnly) {
    body.add(div().cls("notice notice--info").attr("role", "status")(
        shell::icon("lock", "icon--sm"),
        span("O seu perfil só permite consultar as definições. Peça a um administrador para as alterar.")));
  }
  body.add(sectionNav(ctx, section->path, draft.dirty, false));
  // Sections with a preview get the two-column layout.
  Node layout = div().cls(section->preview ? "settings__layout settings__layout--preview" : "settings__layout");
  layout.add(div().cls("settings__section").id("seccao")(section->render(view)));
  if (section->preview) layout.add(previewColumn(ctx, preview, false));
  body.add(std::move(layout));
  // A "guardado=1" query adds a hidden element whose data attributes carry a success toast.
  if (ctx.req.queryParam("guardado") == "1") {
    body.add(div().attr("hidden", "").attr("data-flash-toast", "Configurações guardadas.").attr("data-tone", "success"));
  }
  return shell::layoutPage(ctx, {.title = section->label + " · Configurações · Nimbora+"}, std::move(body));
}

// Unlike the page, there is no fallback here. An unknown section, one without a post handler or
// one that is hidden throws notFound.
web::Response settingsPost(shell::RequestContext& ctx) {
  const companies::Company* tenant = ctx.tenant();
  if (!tenant) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
  const Section* section = ctx.registries().settingsSections.find(ctx.req.param("section"));
  // A section without a visible predicate counts as visible.
  if (!section || !section->post || (section->visible && !section->visible(ctx))) {
    throw core::AppError("Secção desconhecida.", core::codes::notFound);
  }
  SectionView view{ctx, *tenant, !shell::can(ctx, core::perm::settingsManage), section->path};
  return section->post(view, ctx.req.param("action"));
}


}  // namespace nimbora::settings::ui
