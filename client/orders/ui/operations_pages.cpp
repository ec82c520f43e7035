// The hub's "Entregadores" tab with its side panel, and the settings section "Entregas" (the
// delivery services) with its panel and delete confirmation.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/orders/orders.hpp"
#include "client/orders/ui/routes.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::orders::ui {

using namespace web::html;

namespace {

// Uses get rather than find, so these pages expect an OperationsService to be registered.
OperationsService& ops(shell::RequestContext& ctx) { return ctx.core.services().get<OperationsService>(); }

Node badge(const std::string& label, std::string_view tone) { return span(label).cls("badge tone-" + std::string(tone)); }

// The input id is prefix plus name; for example, "ent-" and "name" give "ent-name". The same
// prefix goes to shell::field so that its label points at this input.
Node textField(std::string_view name, const std::string& labelText, const std::string& value, std::string_view prefix,
               bool required = false, const std::string& placeholder = {}) {
  Node in = input("text", name).id(std::string(prefix) + std::string(name)).attr("value", value);
  if (!placeholder.empty()) in.attr("placeholder", placeholder);
  if (required) in.flag("required");
  return shell::field(name, labelText, std::move(in), {.required = required, .idPrefix = std::string(prefix)});
}

// The checkbox is sent only when checked, with value "1". The readers below therefore test for its
// presence with hasForm, not for its value.
Node switchField(std::string_view name, const std::string& labelText, bool on, std::string_view prefix) {
  const std::string id = std::string(prefix) + std::string(name);
  return label().cls("check")(input("checkbox", name).id(id).cls("switch").attr("role", "switch").attr("value", "1")
                                  .flag("checked", on),
                              text(labelText));
}

// The heading's id is the dialog id plus "-titulo", for example "painel-entregador-titulo", so
// that aria-labelledby names the dialog.
Node sheet(const std::string& id, const std::string& title, Node form) {
  return el("dialog").id(id).cls("doc-dialog").attr("data-ops-sheet", "").attr("aria-labelledby", id + "-titulo")(
      div().cls("dialog__header")(h2(title).id(id + "-titulo"),
                                  button("×").cls("btn btn--ghost btn--sm").attr("type", "button")
                                      .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
      std::move(form));
}

// hx-disabled-elt "this" disables the submit button while its request runs.
Node footer(const char* save) {
  return div().cls("dialog__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
      button(save).cls("btn btn--primary").attr("type", "submit").attr("data-ops-submit", "").attr("hx-disabled-elt", "this"));
}

// ---- Deliverers ----

Node delivererSheet(const Deliverer& d) {
  // A successful post answers with the whole deliverers region, which replaces
  // #documentos-entregadores through outerHTML.
  Node form_ = form().attr("hx-post", "/entregadores").attr("hx-target", "#documentos-entregadores")
                   .attr("hx-swap", "outerHTML").attr("data-ops-form", "").attr("data-min-name", "2")(
                       div().cls("dialog__body")(
                           input("hidden", "id").attr("value", d.id),
                           textField("name", "Nome", d.name, "ent-", true),
                           textField("phone", "Telefone", d.phone, "ent-"),
                           textField("vehicle", "Viatura", d.vehicle, "ent-"),
                           textField("plate", "Matrícula", d.plate, "ent-"),
                           switchField("active", "Ativo", d.active, "ent-")),
                       footer("Guardar"));
  // The hidden id is empty for a new deliverer, and the service then assigns one.
  return sheet("painel-entregador", d.id.empty() ? "Novo entregador" : "Editar entregador", std::move(form_));
}

// Rebuilt in full after each save. It includes the empty #entregador-lugar, where the new and edit
// sheets are loaded.
Node deliverersRegion(shell::RequestContext& ctx) {
  Node body = div().cls("panel__body")(
      div().cls("page-header")(p("Responsáveis pelo transporte nas Guias de Remessa e de Transporte.").cls("muted"),
                               button()(shell::icon("plus"), text("Novo entregador")).cls("btn btn--primary")
                                   .attr("type", "button").attr("hx-get", "/entregadores/novo")
                                   .attr("hx-target", "#entregador-lugar").attr("hx-swap", "innerHTML")));
  // Listed oldest first, as the service returns them.
  const auto list = ops(ctx).deliverers(ctx.core);
  if (list.empty()) {
    body.add(div().cls("empty-state empty-state--inline")(
        shell::icon("truck"), h2("Ainda não há entregadores"),
        p("Registe os motoristas e viaturas que fazem as suas entregas.")));
  } else {
    Node rows = tbody();
    for (const auto& d : list) {
      // The whole row opens the panel; the name is a button, so the keyboard reaches it too
      // (its click bubbles to the row).
      rows.add(tr().cls("row-link").attr("hx-get", "/entregadores/" + d.id).attr("hx-target", "#entregador-lugar")
                   .attr("hx-swap", "innerHTML")(
                       td()(button(d.name).cls("btn btn--link").attr("type", "button")), td(d.phone), td(d.vehicle), td(d.plate),
                       td()(d.active ? badge("Ativo", "success") : badge("Inativo", "neutral"))));
    }
    // The five header cells match the five cells of each row above, in the same order.
    body.add(div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data").attr("aria-label", "Entregadores")(
        thead()(tr()(th("Nome"), th("Telefone"), th("Viatura"), th("Matrícula"), th("Estado"))), std::move(rows)))));
  }
  return section().cls("panel").id("documentos-entregadores")(std::move(body), div().id("entregador-lugar"));
}

Deliverer readDeliverer(const web::Request& req) {
  // The fields are in Deliverer's member order: id, name, phone, vehicle, plate and active.
  return {req.formValue("id"), req.formValue("name"), req.formValue("phone"), req.formValue("vehicle"),
          req.formValue("plate"), req.hasForm("active")};
}

web::Response deliverersList(shell::RequestContext& ctx) { return web::Response::html(deliverersRegion(ctx).str()); }

web::Response delivererNew(shell::RequestContext& ctx) {
  (void)ctx;
  // An empty Deliverer gives a blank form with an empty hidden id and the title "Novo entregador".
  return web::Response::html(delivererSheet({}).str());
}

web::Response delivererEdit(shell::RequestContext& ctx) {
  const std::string id = ctx.req.param("id");
  // The deliverer is found by scanning the full list, which the service returns only for the
  // current company.
  for (const auto& d : ops(ctx).deliverers(ctx.core)) {
    if (d.id == id) return web::Response::html(delivererSheet(d).str());
  }
  throw core::AppError("Entregador não encontrado.", core::codes::notFound);
}

web::Response delivererSave(shell::RequestContext& ctx) {
  // Validation errors thrown by the service leave the request here, and no region is returned.
  ops(ctx).saveDeliverer(ctx.core, readDeliverer(ctx.req));
  return web::Response::html(deliverersRegion(ctx).str());
}

// ---- Delivery services (settings "Entregas") ----

constexpr const char* kSection = "entregas";
// For example, actionUrl("servico") gives "/definicoes/entregas/servico".
std::string actionUrl(const std::string& action) { return std::string("/definicoes/") + kSection + "/" + action; }

Node serviceSheet(const DeliveryService& s) {
  // Any kind other than "partner" shows "Entregador interno" as selected.
  Node kind = select().attr("name", "kind").id("srv-kind")(
      option("Entregador interno").attr("value", "internal").flag("selected", s.kind != "partner"),
      option("Parceiro externo").attr("value", "partner").flag("selected", s.kind == "partner"));
  char amount[32];
  // The fee is always shown with two decimals; for example, 12.5 becomes "12.50".
  std::snprintf(amount, sizeof amount, "%.2f", s.fee);
  Node fee = input("number", "fee").id("srv-fee").attr("min", "0").attr("step", "0.01").attr("value", amount);
  Node form_ = form().attr("hx-post", actionUrl("servico")).attr("hx-target", "#entregas-servicos")
                   .attr("hx-swap", "outerHTML").attr("data-ops-form", "").attr("data-min-name", "1")(
                       div().cls("dialog__body")(
                           input("hidden", "id").attr("value", s.id),
                           textField("name", "Nome do serviço", s.name, "srv-", true, "Ex.: Entrega expresso em Luanda"),
                           shell::field("kind", "Tipo", std::move(kind), {.idPrefix = "srv-"}),
                           textField("zone", "Zona de cobertura", s.zone, "srv-", false, "Ex.: Luanda, Viana, Talatona"),
                           shell::field("fee", "Taxa de entrega (Kz)", std::move(fee), {.idPrefix = "srv-"}),
                           switchField("active", "Serviço ativo", s.active, "srv-")),
                       footer("Guardar"));
  return sheet("painel-servico", s.id.empty() ? "Novo serviço de entrega" : "Editar serviço de entrega",
               std::move(form_));
}

// The dialog id "eliminar-" plus the service id is what the row's data-ops-open refers to. Its
// button posts only the id, as hx-vals JSON.
Node confirmRemove(const DeliveryService& s) {
  const std::string id = "eliminar-" + s.id;
  return el("dialog").id(id).cls("doc-dialog").attr("aria-labelledby", id + "-titulo")(
      div().cls("dialog__header")(h2("Eliminar serviço de entrega").id(id + "-titulo")),
      div().cls("dialog__body")(p("O serviço \"" + s.name + "\" deixa de estar disponível.")),
      div().cls("dialog__footer")(
          button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
          button("Eliminar").cls("btn btn--danger").attr("type", "button").attr("hx-post", actionUrl("eliminar"))
              .attr("hx-vals", nlohmann::json{{"id", s.id}}.dump()).attr("hx-target", "#entregas-servicos")
              .attr("hx-swap", "outerHTML").attr("hx-disabled-elt", "this")));
}

// Rebuilt in full after each save or delete, and swapped in for #entregas-servicos.
Node servicesBlock(shell::SectionView& v) {
  const auto list = ops(v.ctx).services(v.ctx.core);
  const auto openNew = [&](const char* label, const char* cls) {
    // Posts to "editar" with no id, so servicesPost answers with a blank sheet.
    Node b = button(label).cls(cls).attr("type", "button").attr("hx-post", actionUrl("editar"))
                 .attr("hx-target", "#servico-lugar").attr("hx-swap", "innerHTML");
    // In read-only mode the buttons are still shown, but disabled.
    if (v.readOnly) b.flag("disabled");
    return b;
  };
  Node body = div().id("entregas-servicos")(
      div().cls("page-header")(div()(h3("Serviços de entrega"),
                                     p("Gira os seus entregadores internos e parceiros externos.").cls("muted")),
                               openNew("Adicionar serviço", "btn btn--primary")));
  if (list.empty()) {
    body.add(div().cls("empty-state empty-state--inline")(
        shell::icon("truck"), h3("Nenhum serviço configurado"),
        p("Adicione serviços de entrega para cobrar taxas automáticas e integrar com parceiros logísticos."),
        openNew("Criar primeiro serviço", "btn")));
  } else {
    Node rows = tbody();
    for (const auto& s : list) {
      Node row = tr().attr("data-service", s.id)(
          td()(v.readOnly ? strong(s.name)
                          : button(s.name).cls("btn btn--link").attr("type", "button").attr("hx-post", actionUrl("editar"))
                                .attr("hx-vals", nlohmann::json{{"id", s.id}}.dump())
                                .attr("hx-target", "#servico-lugar").attr("hx-swap", "innerHTML")),
          td(s.kind == "partner" ? "Parceiro" : "Interno"), td(s.zone.empty() ? "—" : s.zone),
          td(core::formatMoney(s.fee)).cls("num tabular"),
          td()(s.active ? badge("Ativo", "success") : badge("Inativo", "neutral")));
      Node actions = td();
      // Both the delete button and its dialog are left out in read-only mode.
      if (!v.readOnly) {
        actions.add(button("Eliminar").cls("btn btn--sm btn--ghost").attr("type", "button")
                        .attr("data-ops-open", "eliminar-" + s.id));
        actions.add(confirmRemove(s));
      }
      row.add(std::move(actions));
      rows.add(std::move(row));
    }
    body.add(div().cls("table-wrap")(div().cls("table-scroll")(table().cls("data").attr("aria-label", "Serviços de entrega")(
        thead()(tr()(th("Serviço"), th("Tipo"), th("Zona"), th("Taxa").cls("num"), th("Estado"),
                     th()(span("Ações").cls("sr-only")))),
        std::move(rows)))));
  }
  // The sheets load here, through the hx-target "#servico-lugar" of the buttons above.
  body.add(div().id("servico-lugar"));
  return body;
}

web::Response servicesPost(shell::SectionView& v, const std::string& action) {
  // Checked before any action, so every post from a read-only view is refused, even a plain
  // "editar".
  if (v.readOnly) throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
  auto& ctx = v.ctx;
  const std::string id = ctx.req.formValue("id");
  if (action == "editar") {
    DeliveryService s;
    // An id that matches no service leaves `s` blank, so the sheet opens as a new service.
    if (!id.empty()) {
      for (const auto& x : ops(ctx).services(ctx.core))
        if (x.id == id) s = x;
    }
    return web::Response::html(serviceSheet(s).str());
  }
  if (action == "servico") {
    DeliveryService s;
    s.id = id;
    s.name = ctx.req.formValue("name");
    s.kind = ctx.req.formValue("kind") == "partner" ? "partner" : "internal";
    // An unparsable fee becomes 0, so only a negative number can fail the service's fee check.
    const auto fee = core::parseNumber(ctx.req.formValue("fee"));
    s.fee = fee ? *fee : 0;
    s.zone = ctx.req.formValue("zone");
    // An unchecked switch is not sent, so the service is saved as inactive.
    s.active = ctx.req.hasForm("active");
    ops(ctx).saveService(ctx.core, s);
    auto r = web::Response::html(servicesBlock(v).str());
    r.hxTrigger("toast", shell::toastDetail("Serviço guardado.", "success"));
    return r;
  }
  if (action == "eliminar") {
    // The id comes from the dialog's hx-vals. An unknown id deletes nothing and still reports
    // success.
    ops(ctx).removeService(ctx.core, id);
    auto r = web::Response::html(servicesBlock(v).str());
    r.hxTrigger("toast", shell::toastDetail("Serviço eliminado.", "success"));
    return r;
  }
  // Any action other than editar, servico or eliminar is answered as not found.
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

void install(shell::FeatureSetup& setup) {
  // The section's path "entregas" is the same kSection that actionUrl builds its post URLs from.
  setup.registries.settingsSections.add(
      {.path = kSection,
       .label = "Entregas",
       .order = 70,
       .render = [](shell::SectionView& v) {
         return shell::sectionPanel("Gestão de entregas", "Configure as taxas e os parceiros de entrega do seu negócio.",
                                    servicesBlock(v));
       },
       .post = servicesPost});

  using shell::guarded;
  // Listing needs only the invoicing module. Opening, editing and saving a deliverer also need
  // documentsCreate, the same permission the service checks on save.
  const shell::Screen view{core::module::invoicing, ""};
  const shell::Screen manage{core::module::invoicing, core::perm::documentsCreate};
  auto& router = setup.router;
  router.get("/entregadores/lista", guarded(view, deliverersList));
  router.get("/entregadores/novo", guarded(manage, delivererNew));
  router.get("/entregadores/:id", guarded(manage, delivererEdit));
  router.post("/entregadores", guarded(manage, delivererSave));
}

}  // namespace nimbora::orders::ui
