// The company chooser "/empresas", choosing a company (POST /empresas/selecionar), signing out
// (POST /sair) and the invitation page "/convite/:token".
#include "client/accounts/ui/auth_context.hpp"
#include "client/accounts/ui/auth_layout.hpp"
#include "client/accounts/auth_service.hpp"
#include "client/core/text.hpp"
#include "client/shell/forms.hpp"
#include "client/companies/ui/pages.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::companies::ui {

using accounts::AuthService;
using accounts::TenantSummary;
using accounts::ui::authPage;
using accounts::ui::AuthVariant;
using accounts::ui::selectTenant;
using accounts::ui::signOut;

using namespace web::html;

namespace {

// Shared by the chooser and its error state; the robots value keeps these account pages out of
// search indexes.
const shell::PageMeta kMeta{.title = "Empresas · Nimbora+", .robots = "noindex, nofollow"};

// Sign-out is a POST carrying the CSRF field rather than a link; signOutPost receives it.
Node signOutForm(const shell::RequestContext& ctx) {
  return el("form").attr("method", "post").attr("action", "/sair")(
      shell::csrfField(ctx),
      button()(shell::icon("log-out", "icon--sm"), text("Terminar sessão")).cls("btn btn--ghost").attr("type", "submit"));
}

// Each company gets its own form posting its id in a hidden tenantId field to
// /empresas/selecionar, so the whole row is the submit button.
Node chooserList(const shell::RequestContext& ctx, const std::vector<TenantSummary>& list) {
  Node items = ul().cls("company-list");
  for (const auto& t : list) {
    // The swatch initials prefer the trade name and the heading prefers the legal name, each
    // falling back to the other when empty; the swatch background is the company's primary colour
    // as given.
    Node choose = button()
                      .cls("company-list__item")
                      .attr("type", "submit")(
                          span(core::initials(t.tradeName.empty() ? t.legalName : t.tradeName))
                              .cls("company-list__swatch").attr("style", "background:" + t.primary).attr("aria-hidden", "true"),
                          span()(strong(t.legalName.empty() ? t.tradeName : t.legalName).cls("company-list__name"),
                                 span("NIF " + t.nif + " · " + t.city).cls("company-list__meta small muted"))
                              .cls("company-list__text"),
                          span(std::string(core::roleLabel(t.role))).cls("badge tone-neutral"),
                          shell::icon("chevron-right", "icon--sm"));
    items.add(li()(el("form").attr("method", "post").attr("action", "/empresas/selecionar")(
        shell::csrfField(ctx), input("hidden", "tenantId").attr("value", t.id), std::move(choose))));
  }
  return items;
}

}  // namespace

web::Response chooserPage(shell::RequestContext& ctx) {
  const auto& session = ctx.core.session();
  if (!session) return shell::redirect(ctx, "/login");
  // Any non-empty escolher query value turns off the single-company shortcut below, so a user with
  // one company can still reach this list.
  const bool choosing = !ctx.req.queryParam("escolher").empty();
  std::vector<TenantSummary> list;
  try {
    list = ctx.core.services().get<AuthService>().listTenants(ctx.core, session->user.id);
  } catch (const core::AppError& e) {
    return authPage(ctx, AuthVariant::plain, kMeta,
                    fragment(header().cls("auth__header")(span()(shell::icon("circle-alert", "icon--lg")).cls("auth__icon"),
                                                          h1("Não foi possível carregar as empresas"), p(e.message()).cls("muted")),
                             a("/empresas").cls("btn btn--primary btn--block").text("Tentar de novo"), signOutForm(ctx)));
  }
  // With exactly one company the choice is made for the user, who goes straight to the start page.
  if (list.size() == 1 && !choosing) {
    selectTenant(ctx, list.front().id);
    return shell::redirect(ctx, "/");
  }
  Node content;
  // No companies is shown as a company still being created, with a retry link.
  if (list.empty()) {
    content = fragment(
        header().cls("auth__header")(span()(shell::icon("building-2", "icon--lg")).cls("auth__icon"),
                                     h1("A sua empresa ainda não está pronta"),
                                     p("A empresa é criada no primeiro acesso depois de confirmar o email. Se acabou de confirmar, "
                                       "aguarde uns segundos e tente de novo.")
                                         .cls("muted")),
        a("/empresas").cls("btn btn--primary btn--block").text("Tentar de novo"));
  } else {
    content = fragment(header().cls("auth__header")(
                           h1("As suas empresas"),
                           p("Sessão iniciada como " + session->user.name +
                             ". Esta conta pertence a várias empresas: escolha com qual quer trabalhar. Só vê as empresas a que "
                             "pertence.")
                               .cls("muted")),
                       chooserList(ctx, list));
  }
  // Sign-out is offered in both the empty and the list states.
  content.add(div().cls("auth__footer-actions")(signOutForm(ctx)));
  return authPage(ctx, AuthVariant::plain, kMeta, std::move(content));
}

// Without a session the post goes to login; otherwise the posted tenantId is handed to
// selectTenant as it came and the user lands on the start page.
web::Response selectPost(shell::RequestContext& ctx) {
  if (!ctx.core.session()) return shell::redirect(ctx, "/login");
  selectTenant(ctx, ctx.req.formValue("tenantId"));
  return shell::redirect(ctx, "/");
}

// Works with or without a session and always ends on the login page.
web::Response signOutPost(shell::RequestContext& ctx) {
  signOut(ctx);
  return shell::redirect(ctx, "/login");
}

// Only a pending invitation describes the company, role and email; any other state, or an AppError
// thrown by the lookup, becomes a warning notice.
web::Response invitationPage(shell::RequestContext& ctx) {
  const shell::PageMeta meta{.title = "Convite · Nimbora+", .robots = "noindex, nofollow"};
  Node content = header().cls("auth__header")(span()(shell::icon("mail", "icon--lg")).cls("auth__icon"), h1("Convite"));
  try {
    const auto info = ctx.core.services().get<companies::InvitationService>().info(ctx.core, ctx.req.param("token"));
    if (info.state == "pending") {
      content.add(p("Foi convidado para trabalhar em " + info.tenant + " como " + std::string(core::roleLabel(info.role)) +
                    ", com o email " + info.email + "."));
    } else {
      // Any state other than accepted or revoked reads as expired, matching the InvitationInfo
      // contract.
      const char* state = info.state == "accepted"  ? "Este convite já foi usado."
                          : info.state == "revoked" ? "Este convite foi cancelado."
                                                    : "Este convite expirou.";
      content.add(shell::notice("warning", text(std::string(state) + " Peça um novo ao administrador.")));
    }
  } catch (const core::AppError& e) {
    content.add(shell::notice("warning", text(e.message())));
  }
  // The closing button leads signed-in users to the start page and everyone else to login.
  content.add(a(ctx.core.session() ? "/" : "/login").cls("btn btn--block").text(ctx.core.session() ? "Ir para o início" : "Entrar"));
  return authPage(ctx, AuthVariant::login, meta, std::move(content));
}


}  // namespace nimbora::companies::ui
