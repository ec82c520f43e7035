// The templates page: the company's templates with their actions, and the gallery of layouts to
// start a new one from. Actions answer with the page's content again and a toast.
#include <nlohmann/json.hpp>

#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/output/ui/paper_html.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/templates/ui/pages.hpp"
#include "client/templates/ui/templates_ui.hpp"
#include "client/web/http.hpp"

namespace nimbora::templates::ui {

using namespace web::html;

// Fetches the TemplateService from the core's service registry; the action handlers below call it
// on each request.
TemplateService& service(shell::RequestContext& ctx) { return ctx.core.services().get<TemplateService>(); }

// Every thumbnail and preview renders the same sample document, dated today in Angola time from
// ctx.core.now(). Only the print settings differ between them, and the deployment settings are
// attached to each.
Node templatePage(shell::RequestContext& ctx, const Company& company, const PrintSettings& settings) {
  output::PaperOptions options;
  options.print = settings;
  options.deployment = &ctx.settings();
  return output::ui::documentPaper(company, templatePreviewDocument(company, core::angolaDate(ctx.core.now())), options);
}

// Marking the box inert and aria-hidden keeps the links and controls inside the rendered paper out
// of reach of the pointer, the keyboard and screen readers. The 80 mm receipt layout gets an extra
// modifier class so it can be sized differently.
Node thumbnail(shell::RequestContext& ctx, const Company& company, const PrintSettings& settings) {
  Node box = div().cls("tpl-thumb").attr("inert", "").attr("aria-hidden", "true");
  box.clsIf(settings.layout == PaperLayout::receipt80, "tpl-thumb--receipt80");
  return box(templatePage(ctx, company, settings));
}

namespace {

// Decides only which action buttons and links are drawn; the routes guard the posts on their own.
bool manager(const shell::RequestContext& ctx) { return shell::can(ctx, core::perm::settingsManage); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Dialog ids come from the card's position: template ids are data, not markup.
std::string dialogId(const char* kind, std::size_t index) { return std::string(kind) + "-template-" + std::to_string(index); }

// Carries data-dialog-close, the same marker the remove dialog's Cancel button uses.
Node closeButton() {
  return button()(shell::icon("x")).cls("icon-button").attr("type", "button").attr("aria-label", "Fechar")
      .attr("data-dialog-close", "");
}

// The body loads lazily: hx-get with "intersect once" fetches the whole page the first time the
// body becomes visible, not when the list renders. Until then it shows "A carregar…". The template
// id is percent-encoded into the URL.
Node previewDialog(const PrintTemplate& t, std::size_t index) {
  const std::string id = dialogId("previa", index);
  const std::string url = "/templates/" + web::percentEncode(t.id) + "/previa";
  return el("dialog").id(id).cls("tpl-preview-dialog").attr("aria-labelledby", id + "-titulo")
      .attr("aria-describedby", id + "-estilo")(
          div().cls("dialog__header")(div()(h2(t.name).id(id + "-titulo"),
                                            p(std::string(layoutLabel(t.print.layout))).cls("small muted").id(id + "-estilo")),
                                      closeButton()),
          div().cls("dialog__body tpl-preview-dialog__page").id(id + "-pagina")
              .attr("hx-get", url).attr("hx-trigger", "intersect once").attr("hx-target", "this").attr("hx-swap", "innerHTML")(
                  p("A carregar…").cls("muted")));
}

// The confirm button has no hx-target of its own. Because the dialogs are appended inside the
// #templates block, the post's response replaces that whole block.
Node removeDialog(const PrintTemplate& t, std::size_t index) {
  const std::string id = dialogId("eliminar", index);
  return el("dialog").id(id).attr("aria-labelledby", id + "-titulo").attr("role", "alertdialog")(
      div().cls("dialog__header")(h2("Eliminar template").id(id + "-titulo"), closeButton()),
      div().cls("dialog__body")(
          p("O template " + quoted(t.name) + " é eliminado. Os documentos já emitidos não são afetados.")),
      div().cls("dialog__footer")(
          button("Cancelar").cls("btn").attr("type", "button").attr("data-dialog-close", ""),
          button("Eliminar template").cls("btn btn--danger").attr("type", "button")
              .attr("hx-post", "/templates/" + web::percentEncode(t.id) + "/eliminar")));
}

// Builds one card and appends its dialogs to `dialogs` instead of into the card, so they end up at
// page level. `index` is the card's position. For example, the third template (index 2) opens
// "previa-template-2" and, when removable, "eliminar-template-2".
Node templateCard(shell::RequestContext& ctx, const Company& company, const PrintTemplate& t, std::size_t index,
                  Node& dialogs) {
  const bool active = t.id == company.activeTemplateId;
  const bool manage = manager(ctx);
  const std::string path = "/templates/" + web::percentEncode(t.id);
  Node card = article().cls("tpl-card").attr("data-template", t.name);
  card.clsIf(active, "tpl-card--active");

  Node title = div().cls("tpl-card__title")(h3(t.name));
  if (active) title.add(span("Ativo").cls("badge tone-brand"));
  // System templates show a fixed note instead of the layout label and update date.
  std::string meta = t.system ? std::string("Padrão do sistema, não se apaga")
                              : std::string(layoutLabel(t.print.layout)) + " · " + core::formatDate(t.updatedAt);

  Node actions = div().cls("tpl-card__actions");
  // The active template gets a disabled "Em uso" button with no hx-post. Any other template's
  // button posts to /usar.
  if (manage) {
    Node use = button(active ? "Em uso" : "Usar").cls(active ? "btn btn--sm" : "btn btn--sm btn--primary")
                   .attr("type", "button");
    if (active) use.flag("disabled");
    else use.attr("hx-post", path + "/usar");
    actions.add(std::move(use));
  }
  // The preview button is drawn for every viewer, read-only profiles included, and opens its
  // dialog by id.
  const std::string previewId = dialogId("previa", index);
  actions.add(button()(shell::icon("eye")).cls("icon-button").attr("type", "button")
                  .attr("aria-label", "Pré-visualizar " + t.name).attr("title", "Pré-visualizar")
                  .attr("data-dialog-open", previewId));
  dialogs.add(previewDialog(t, index));
  // Duplicating is offered for system templates too. Editing is offered only for templates that
  // are not system ones.
  if (manage) {
    actions.add(button()(shell::icon("copy")).cls("icon-button").attr("type", "button")
                    .attr("aria-label", "Duplicar " + t.name).attr("title", "Duplicar").attr("hx-post", path + "/duplicar"));
    if (!t.system) {
      actions.add(a(path)(shell::icon("pencil")).cls("icon-button").attr("aria-label", "Editar " + t.name)
                      .attr("title", "Editar"));
    }
    // Only a non-system template that is not active can be removed. Its dialog is created only
    // when its button is.
    if (!t.system && !active) {
      const std::string removeId = dialogId("eliminar", index);
      actions.add(button()(shell::icon("trash-2")).cls("icon-button").attr("type", "button")
                      .attr("aria-label", "Eliminar " + t.name).attr("title", "Eliminar")
                      .attr("data-dialog-open", removeId));
      dialogs.add(removeDialog(t, index));
    }
  }
  return card(thumbnail(ctx, company, t.print),
              div().cls("tpl-card__body")(std::move(title), p(meta).cls("small muted")), std::move(actions));
}

// A gallery card for one layout. The thumbnail is the company's current print settings with only
// the layout swapped by applyLayout. The card is highlighted when that layout is the company's
// current one. The blank layout reads "Desenhar" instead of "Usar". Both link to the designer with
// the layout's code in "estilo".
Node styleCard(shell::RequestContext& ctx, const Company& company, const LayoutEntry& entry) {
  const bool blank = entry.layout == PaperLayout::blank;
  Node card = article().cls("tpl-card tpl-style").attr("data-style", std::string(companies::layoutCode(entry.layout)));
  card.clsIf(entry.layout == company.print.layout, "tpl-card--active");
  card.clsIf(blank, "tpl-style--blank");
  card.add(thumbnail(ctx, company, applyLayout(entry.layout, company.print)));
  card.add(div().cls("tpl-card__body")(h3(std::string(entry.label)), p(std::string(entry.description)).cls("small muted")));
  if (manager(ctx)) {
    card.add(div().cls("tpl-card__actions")(
        a("/templates/novo?estilo=" + std::string(companies::layoutCode(entry.layout)))
            .cls("btn btn--sm")
            .attr("aria-label", std::string(blank ? "Desenhar" : "Usar") + " o estilo " + std::string(entry.label))(
                blank ? "Desenhar" : "Usar")));
  }
  return card;
}

// Builds the swappable body of the page. hx-target="this" with outerHTML on #templates is
// inherited by every hx-post inside, so each action's response replaces this whole block.
// Read-only profiles get a notice and no creation links.
Node content(shell::RequestContext& ctx, const Company& company) {
  const bool manage = manager(ctx);
  Node head = header().cls("page-header tpl-header")(
      div()(h1("Templates de Fatura"),
            p("Desenhe o aspeto das suas faturas. O conteúdo legal (AGT, IVA, totais) é sempre gerado pelo Nimbora+.")
                .cls("muted")));
  if (manage) {
    head.add(a("/templates/novo?estilo=blank").cls("btn btn--primary")(shell::icon("plus"), text("Começar do zero")));
  }
  Node page = div().cls("page templates").id("templates").attr("hx-target", "this").attr("hx-swap", "outerHTML")(
      std::move(head));
  if (!manage) page.add(shell::notice("info", text("O seu perfil só permite consultar os templates.")));

  Node dialogs = fragment();
  Node mine = div().cls("tpl-grid");
  // Positions in this list become the dialog ids. Every re-render after an action rebuilds buttons
  // and dialogs together, so the ids stay paired.
  const auto list = templatesOf(company);
  for (std::size_t i = 0; i < list.size(); ++i) mine.add(templateCard(ctx, company, list[i], i, dialogs));
  if (manage) {
    // This tile starts the designer from the classic style; the header button starts it blank.
    mine.add(a("/templates/novo?estilo=classic").cls("tpl-card tpl-card--new")(
        shell::icon("plus", "icon--lg"), strong("Criar o meu template"),
        span("Do zero ou a partir de um estilo abaixo.").cls("small muted")));
  }
  page.add(section().cls("tpl-section").attr("aria-labelledby", "os-seus-templates")(
      h2("Os seus templates").id("os-seus-templates"), std::move(mine)));

  Node gallery = div().cls("tpl-grid");
  for (const auto& entry : layoutCatalogue) gallery.add(styleCard(ctx, company, entry));
  page.add(section().cls("tpl-section").attr("aria-labelledby", "estilos")(
      h2("Começar do zero ou a partir de um estilo").id("estilos"), std::move(gallery)));
  // The dialogs collected from every card go last, after both sections.
  page.add(std::move(dialogs));
  return page;
}

// Reads the company again through the TenantService after an action has run, so the active marks
// and the list are computed from what is stored.
Company freshCompany(shell::RequestContext& ctx) {
  return ctx.core.services().get<companies::TenantService>().get(ctx.core, ctx.core.requireCompany());
}

// The page's content after an action, with its message; a refusal swaps nothing.
template <class F>
web::Response act(shell::RequestContext& ctx, F&& action) {
  std::string message;
  // Only core::AppError is caught here; any other exception leaves this function.
  try {
    message = action();
  } catch (const core::AppError& e) {
    web::Response r = web::Response::html("");
    // HX-Reswap none keeps the current page in place. Only the danger toast appears, falling back
    // to "Não foi possível guardar." when the error has no message.
    r.header("HX-Reswap", "none");
    r.hxTrigger("toast", shell::toastDetail(e.message().empty() ? "Não foi possível guardar." : e.message(), "danger"));
    return r;
  }
  // On success the whole content is rendered again and a success toast is sent through HX-Trigger.
  web::Response r = web::Response::html(content(ctx, freshCompany(ctx)).str());
  r.hxTrigger("toast", shell::toastDetail(message, "success"));
  return r;
}

}  // namespace

web::Response templatesPage(shell::RequestContext& ctx) {
  const Company* company = ctx.tenant();
  if (!company) return shell::notFoundInLayout(ctx);
  Node body = content(ctx, *company);
  // The designer comes back here after saving; the message waits for the page.
  const std::string saved = ctx.req.queryParam("guardado");
  if (saved == "1" || saved == "uso") {
    body.add(div().attr("hidden", "").attr("data-flash-toast",
                                           saved == "uso" ? "Template guardado e em uso." : "Template guardado."));
  }
  return shell::layoutPage(ctx, {.title = "Templates de Fatura · Nimbora+"}, std::move(body));
}

// Answers the preview dialog's hx-get with a bare fragment, not the layout. An unknown or removed
// id gets a short muted notice with status 404.
web::Response previewFragment(shell::RequestContext& ctx) {
  const Company* company = ctx.tenant();
  if (!company) return shell::notFoundInLayout(ctx);
  const auto list = templatesOf(*company);
  const PrintTemplate* t = findTemplate(list, ctx.req.param("id"));
  if (!t) return web::Response::html(p("O template foi eliminado ou não existe.").cls("muted").str(), 404);
  return web::Response::html(templatePage(ctx, *company, t->print).str());
}

// The toast names the template that activate returns.
web::Response activatePost(shell::RequestContext& ctx) {
  return act(ctx, [&] {
    const auto t = service(ctx).activate(ctx.core, ctx.req.param("id"));
    return "Template " + quoted(t.name) + " em uso.";
  });
}

web::Response duplicatePost(shell::RequestContext& ctx) {
  return act(ctx, [&] {
    service(ctx).duplicate(ctx.core, ctx.req.param("id"));
    return std::string("Template duplicado.");
  });
}

web::Response removePost(shell::RequestContext& ctx) {
  return act(ctx, [&] {
    service(ctx).remove(ctx.core, ctx.req.param("id"));
    return std::string("Template eliminado.");
  });
}

}  // namespace nimbora::templates::ui
