// "Utilizadores e perfis": the company's members with their role and active flag, inviting
// someone, the pending invitations and what each role may do. Every member sees the section;
// its controls need users.manage, and the tenant service checks again whatever is posted.
#include <nlohmann/json.hpp>

#include "client/companies/identity_rules.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/json_fields.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/settings/ui/users_panels.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

namespace {

// Every hx-target points at "#seccao-utilizadores" with an outerHTML swap, so the root div
// sectionContent returns must keep this id or later posts lose their target.
constexpr const char* kSectionId = "seccao-utilizadores";
// Also used by the invite button's data-dialog-open, and with "-titulo" added it is the heading id
// that aria-labelledby names.
constexpr const char* kDialogId = "dialogo-convidar";
// Preselected in the invite form's role picker. It only shows as selected if it equals a key in
// core::roles().
constexpr const char* kDefaultRole = "billing";

// The services are looked up from the core container on each call, and nothing is cached in this
// file.
const companies::TenantService& tenants(shell::RequestContext& ctx) { return ctx.core.services().get<companies::TenantService>(); }
const companies::InvitationService& invitations(shell::RequestContext& ctx) {
  return ctx.core.services().get<companies::InvitationService>();
}

// With no session, this returns an empty id, so no row gets the "Você" badge or the self-lock.
std::string signedInId(const shell::RequestContext& ctx) { return ctx.core.session() ? ctx.core.session()->user.id : ""; }

// What the invite dialog shows: the empty form, or the link of the invitation just created.
struct DialogState {
  // open adds data-autoopen to the dialog.
  bool open = false;
  // When set, the dialog shows the created invitation's link instead of the form.
  std::optional<companies::CreatedInvitation> created;
};

// Posts from a member's row go to the section's action with the member's id.
Node postsFor(Node control, const std::string& action, const std::string& userId) {
  // The user id travels in hx-vals as JSON, and the "change" trigger posts as soon as a role is
  // picked or a switch is flipped. The reply replaces the whole section.
  control.attr("hx-post", "/definicoes/utilizadores/" + action)
      .attr("hx-vals", nlohmann::json{{"user", userId}}.dump())
      .attr("hx-trigger", "change")
      .attr("hx-target", std::string("#") + kSectionId)
      .attr("hx-swap", "outerHTML");
  return control;
}

// Adds one option per entry in core::roles(), in that order, and marks only the one whose key
// equals selected. An unknown role leaves none marked.
Node roleOptions(Node select, const std::string& selected) {
  for (const auto& r : core::roles()) {
    Node o = option(std::string(r.label)).attr("value", std::string(r.key));
    if (r.key == selected) o.flag("selected");
    select.add(std::move(o));
  }
  return select;
}

Node membersPanel(shell::RequestContext& ctx, const std::vector<companies::CompanyUser>& members, bool manage) {
  const std::string me = signedInId(ctx);
  Node rows = tbody();
  for (const auto& m : members) {
    // The signed-in member's own row is always locked, so nobody can change their own role or
    // deactivate themselves here. Without users.manage every row is read-only.
    const bool locked = !manage || m.id == me;
    Node name = td()(span(m.name));
    if (m.id == me) name.add(text(" ")).add(span("Você").cls("badge tone-brand"));
    // Ids per member, so htmx keeps the focus on the control across the section's refresh.
    Node role = roleOptions(select().id("perfil-" + m.id).attr("name", "role").attr("aria-label", "Perfil de " + m.name), m.role);
    Node active = input("checkbox", "active").id("ativo-" + m.id).attr("value", "1").cls("switch").attr("role", "switch")
                      .attr("aria-label", m.name + " ativo");
    if (m.active) active.flag("checked");
    if (locked) {
      role.flag("disabled");
      active.flag("disabled");
    } else {
      role = postsFor(std::move(role), "perfil", m.id);
      active = postsFor(std::move(active), "ativo", m.id);
    }
    // A member with no email shows a dash instead of an empty cell.
    Node row = tr()(std::move(name), td(m.email.empty() ? "—" : m.email), td()(std::move(role)), td()(std::move(active)));
    if (!m.active) row.cls("members__inactive");
    rows.add(std::move(row));
  }
  Node list = div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data members").attr("aria-label", "Utilizadores")(
      thead()(tr()(th("Nome"), th("Email"), th("Perfil"), th("Ativo"))), std::move(rows))));
  // Without users.manage the footer stays an empty Node, and no invite button is drawn.
  Node footer;
  if (manage) {
    footer = button()(shell::icon("plus"), text("Convidar utilizador"))
                 .cls("btn btn--primary")
                 .attr("type", "button")
                 .attr("data-dialog-open", kDialogId);
  }
  return sectionPanel("Utilizadores", "Quem tem acesso a esta empresa e com que perfil.", std::move(list), std::move(footer));
}

// Drawn from the same role table the services enforce, so the two can never disagree.
Node matrixPanel() {
  Node head = tr()(th("Permissão").attr("scope", "col"));
  for (const auto& r : core::roles()) head.add(th(std::string(r.label)).attr("scope", "col"));
  Node rows = tbody();
  for (const auto& p : core::permissions()) {
    Node row = tr()(th(std::string(p.label)).attr("scope", "row"));
    for (const auto& r : core::roles()) {
      // Each cell asks core::can(role, permission), which gives a grid of permissions by roles.
      const bool yes = core::can(r.key, p.key);
      row.add(td(yes ? "Sim" : "Não").cls(yes ? "matrix__yes" : "matrix__no"));
    }
    rows.add(std::move(row));
  }
  return sectionPanel("Permissões por perfil", "",
                      div().cls("table-wrap")(div().cls("table-scroll")(
                          table().cls("data matrix").attr("aria-label", "Permissões por perfil")(thead()(std::move(head)),
                                                                                           std::move(rows)))));
}

Node dialogHeader() {
  return div().cls("dialog__header")(h2("Convidar utilizador").id(std::string(kDialogId) + "-titulo"),
                                     button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                         .attr("aria-label", "Fechar").attr("data-dialog-close", ""));
}

// Two views share one dialog element. The success view after creation returns early, and the form
// is shown otherwise.
Node inviteDialog(shell::RequestContext& ctx, const DialogState& state) {
  Node d = el("dialog").id(kDialogId).cls("dialog").attr("aria-labelledby", std::string(kDialogId) + "-titulo")
               .attr("data-users-dialog", "");
  if (state.open) d.attr("data-autoopen", "");
  d.add(dialogHeader());
  if (state.created) {
    const std::string& link = state.created->link;
    d(div().cls("dialog__body")(
              p("Convite criado. Envie este link à pessoa (por email, WhatsApp ou outro meio). Só funciona com o email "
                "indicado e é válido durante 7 dias."),
              div().cls("invite-link")(
                  input("text", "link").id("convite-link").attr("value", link).attr("readonly", "")
                      .attr("aria-label", "Link do convite").attr("data-select-on-focus", ""),
                  button("Copiar").cls("btn").attr("type", "button").attr("data-copy", link)
                      .attr("data-copied", "Link copiado.")
                      .attr("data-copy-failed", "Não foi possível copiar. Selecione e copie o link.")),
              p("O envio automático por email chega quando o serviço de email estiver configurado.").cls("small muted")),
          div().cls("dialog__footer")(
              button("Concluído").cls("btn btn--primary").attr("type", "button").attr("data-dialog-close", "")));
    return d;
  }
  // Decides only the submit label. With invitations off, post adds the user directly through the
  // tenant service.
  const bool withInvitations = invitations(ctx).enabled();
  Node f = form().id("convidar-form").attr("data-invite-form", "")
               .attr("hx-post", "/definicoes/utilizadores/convidar")
               .attr("hx-target", std::string("#") + kSectionId)
               .attr("hx-swap", "outerHTML");
  f(div().cls("dialog__body")(
        div().cls("form-grid")(
            shell::field("convite-nome", "Nome",
                         input("text", "name").id("convite-nome").attr("autocomplete", "off").attr("required", "")),
            shell::field("convite-email", "Email",
                         input("email", "email").id("convite-email").attr("autocomplete", "off").attr("required", "")),
            shell::field("convite-perfil", "Perfil", roleOptions(select().attr("name", "role").id("convite-perfil"), kDefaultRole)))),
    div().cls("dialog__footer")(
        button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
        button(withInvitations ? "Criar convite" : "Adicionar").cls("btn btn--primary").attr("type", "submit")
            .attr("data-invite-submit", "").flag("disabled")));
  d.add(std::move(f));
  return d;
}

// Panel order is members, then pending invitations (only for managers with invitations on), then
// the matrix, then the invite dialog (only for managers). requireCompany is called before anything
// is listed.
Node sectionContent(shell::SectionView& v, const DialogState& dialog = {}) {
  auto& ctx = v.ctx;
  const bool manage = shell::can(ctx, core::perm::usersManage);
  const std::string tenantId = ctx.core.requireCompany();
  Node out = div().id(kSectionId).cls("members-section");
  out.add(membersPanel(ctx, tenants(ctx).listUsers(ctx.core, tenantId), manage));
  if (manage && invitations(ctx).enabled()) {
    // Starts as an empty array, so an AppError from list leaves nothing to show instead of failing
    // the section.
    nlohmann::json pending = nlohmann::json::array();
    try {
      pending = invitations(ctx).list(ctx.core, tenantId);
    } catch (const core::AppError&) {
      // The members still show; the list comes back with the next visit.
    }
    // A reply that is not an array, or an empty one, shows no panel.
    if (pending.is_array() && !pending.empty()) out.add(pendingInvitationsPanel(pending));
  }
  out.add(matrixPanel());
  // Only managers get the dialog, which matches the invite button in membersPanel.
  if (manage) out.add(inviteDialog(ctx, dialog));
  return out;
}

// The section as stored now, with a toast: after a refusal too, so that a picker or a switch
// the user moved goes back to what is really saved.
web::Response answer(shell::SectionView& v, const std::string& message, std::string_view tone,
                     const DialogState& dialog = {}) {
  // Always rebuilt from the services, so the reply shows what is stored and not what was posted.
  web::Response r = web::Response::html(sectionContent(v, dialog).str());
  if (!message.empty()) r.hxTrigger("toast", shell::toastDetail(message, tone));
  return r;
}

web::Response post(shell::SectionView& v, const std::string& action) {
  auto& ctx = v.ctx;
  const auto& req = ctx.req;
  // The permission is checked before any action, and a refusal is thrown rather than answered with
  // a re-rendered section.
  if (!shell::can(ctx, core::perm::usersManage)) {
    throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
  }
  // For these three actions, a service refusal becomes a "danger" toast with the re-rendered
  // section, which puts the moved control back.
  try {
    if (action == "perfil") {
      tenants(ctx).updateUserRole(ctx.core, req.formValue("user"), req.formValue("role"));
      return answer(v, "Perfil atualizado.", "success");
    }
    if (action == "ativo") {
      // Only the value "1" counts as active, and any other value deactivates the member.
      tenants(ctx).setUserActive(ctx.core, req.formValue("user"), req.formValue("active") == "1");
      // Flipping the switch gives no toast, because the re-rendered switch already shows the
      // result.
      return answer(v, "", "");
    }
    if (action == "cancelar-convite") {
      invitations(ctx).revoke(ctx.core, req.formValue("id"));
      return answer(v, "Convite cancelado.", "success");
    }
  } catch (const core::AppError& e) {
    return answer(v, e.message(), "danger");
  }
  // "convidar" is handled after the first try block, so its errors go through its own catch and do
  // not re-render the section.
  if (action == "convidar") {
    const std::string name = req.formValue("name");
    const std::string email = req.formValue("email");
    const std::string role = req.formValue("role");
    // The form keeps what was typed: nothing is swapped, the message says what to fix.
    try {
      const std::string tenantId = ctx.core.requireCompany();
      if (invitations(ctx).enabled()) {
        // The trimmed name must have at least two UTF-8 characters: "Zé" passes even though it is
        // 3 bytes, and " A " trims to "A" and fails.
        if (core::utf8Length(core::jsTrim(name)) < 2) return failure("Indique o nome.");
        if (!companies::validEmail(email)) return failure("Email inválido.");
        if (!core::findRole(role)) return failure("Perfil inválido.");
        // Validation looks at the raw email, but the trimmed name and normalized email are what
        // get stored.
        auto created = invitations(ctx).create(ctx.core, tenantId, core::jsTrim(name),
                                               companies::normalizeEmail(email), role);
        // The section comes back with the dialog open on the new link, without a toast.
        return answer(v, "", "", {.open = true, .created = std::move(created)});
      }
      // Without invitations, the raw name and email go straight to the tenant service, which does
      // its own checks.
      tenants(ctx).inviteUser(ctx.core, tenantId, name, email, role);
      return answer(v, "Utilizador adicionado.", "success");
    } catch (const core::AppError& e) {
      return failure(e.message());
    }
  }
  // Reached only by an action none of the branches above handles.
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

// Every field is read with jsonText, so a missing key shows as whatever that helper gives. The
// heading uses the name and falls back to the email when the name is empty.
Node pendingInvitationsPanel(const nlohmann::json& list) {
  Node items = ul().cls("invitations");
  for (const auto& inv : list) {
    const std::string id = core::jsonText(inv, "id");
    const std::string email = core::jsonText(inv, "email");
    const std::string name = core::jsonText(inv, "name");
    const std::string who = name.empty() ? email : name;
    const std::string line = email + " · " + std::string(core::roleLabel(core::jsonText(inv, "role"))) + " · expira a " +
                             core::formatDate(core::jsonText(inv, "expiresAt"));
    items.add(li().cls("invitations__item")(
        div()(strong(who), p(line).cls("small muted")),
        button("Cancelar convite").cls("btn btn--ghost").attr("type", "button")
            .attr("aria-label", "Cancelar convite de " + who)
            .attr("hx-post", "/definicoes/utilizadores/cancelar-convite")
            .attr("hx-vals", nlohmann::json{{"id", id}}.dump())
            .attr("hx-target", std::string("#") + kSectionId)
            .attr("hx-swap", "outerHTML")));
  }
  return sectionPanel("Convites pendentes",
                      "Ainda não aceites. Cada link é válido durante 7 dias e só serve para o email indicado.", std::move(items));
}

// Registers the section at order 120. Its render always starts with the dialog closed, and only
// post ever opens it.
Section usersSection() {
  return {.path = "utilizadores",
          .label = "Utilizadores e perfis",
          .order = 120,
          .render = [](SectionView& v) { return sectionContent(v); },
          .post = post};
}

}  // namespace nimbora::settings::ui
