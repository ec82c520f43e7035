// "Módulos": one switch per module; invoicing cannot be switched off.
#include "client/shell/forms.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/settings/ui/sections.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

namespace {

// Also builds the ids of the save bar ("#barra-modulos-form") and its indicator
// ("#estado-modulos-form").
constexpr const char* kFormId = "modulos-form";

namespace mod = core::module;

struct ModuleRow {
  std::string_view key;
  const char* name;
  const char* description;
};

// The order here is the order of the list. Each key also names its checkbox as "modulo-<key>".
constexpr ModuleRow kModules[] = {
    {mod::invoicing, "Faturação", "Documentos, clientes e produtos. Sempre ativo."},
    {mod::inventory, "Inventário", "Controlo de stock por produto. Desative em empresas de serviços."},
    {mod::purchases, "Compras", "Registo de compras e fornecedores."},
    {mod::treasury, "Tesouraria", "Pagamentos, recebimentos e relatórios de tesouraria."},
    {mod::saft, "SAF-T (AO)", "Exportação do ficheiro SAF-T (AO) para a AGT."},
    {mod::accounting, "Contabilidade", "Plano de contas, lançamentos, balancetes, IVA e encerramento de exercício."},
};

// Invoicing is forced on so that a record holding it off still compares equal to a posted state,
// where it is always on.
companies::Modules stored(const companies::Company& tenant) {
  companies::Modules out = tenant.modules;
  out.invoicing = true;
  return out;
}

// A disabled checkbox is never submitted, so invoicing would read as off unless it is forced back
// on here.
companies::Modules posted(const web::Request& req) {
  companies::Modules out;
  for (const auto& row : kModules) out.set(row.key, req.hasForm("modulo-" + std::string(row.key)));
  out.invoicing = true;
  return out;
}

Node content(SectionView& v, const companies::Modules& state) {
  const bool ro = v.readOnly;
  Node list = ul().cls("module-list");
  for (const auto& row : kModules) {
    const std::string id = "modulo-" + std::string(row.key);
    Node sw = input("checkbox", id).id(id).cls("switch").attr("role", "switch").attr("aria-label", std::string("Módulo ") + row.name);
    if (state.enabled(row.key)) sw.flag("checked");
    // Read-only viewers get every switch disabled. Invoicing is disabled for everyone so that it
    // cannot be turned off.
    if (ro || row.key == mod::invoicing) sw.flag("disabled");
    list.add(li().cls("module-list__item")(label().attr("for", id).cls("module-list__label")(
        span()(strong(row.name), span(row.description).cls("small muted")).cls("module-list__text"), std::move(sw))));
  }
  Node form = el("form").id(kFormId)(std::move(list));
  if (!ro) {
    // Each change posts the form to "rascunho" without swapping content. The answer only refreshes
    // the save bar out of band, with its fields included through hx-include.
    form.attr("hx-post", "/definicoes/modulos/rascunho").attr("hx-trigger", "change").attr("hx-swap", "none")
        .attr("hx-include", std::string("#barra-") + kFormId).attr("hx-indicator", std::string("#estado-") + kFormId);
  }
  return sectionPanel("Módulos ativos", "Os módulos desativados desaparecem do menu e dos formulários.", std::move(form),
                      saveBar("modulos", kFormId, {state != stored(v.tenant), true, ro}));
}

web::Response post(SectionView& v, const std::string& action) {
  // Reset only redraws the stored state, so it runs before requireManage and is open to read-only
  // viewers as well.
  if (action == "repor") return web::Response::html(content(v, stored(v.tenant)).str());
  requireManage(v);
  const auto state = posted(v.ctx.req);
  if (action == "rascunho") {
    return shell::oobAnswer(saveBarUpdate("modulos", kFormId, {state != stored(v.tenant), true, false}, v.ctx.req));
  }
  if (action == "guardar") {
    try {
      // Only the modules are sent, so the rest of the company is left unchanged by this save.
      v.ctx.core.services().get<companies::TenantService>().update(v.ctx.core, v.ctx.core.requireCompany(),
                                                                   {.modules = state});
    } catch (const core::AppError& e) {
      // Errors without a message fall back to a generic one.
      return failure(e.message().empty() ? "Não foi possível guardar." : e.message());
    }
    return savedAndReload(v);
  }
  // Any action other than repor, rascunho or guardar is answered as not found.
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

Section modulesSection() {
  return {.path = "modulos",
          .label = "Módulos",
          .order = 110,
          .render = [](SectionView& v) { return content(v, stored(v.tenant)); },
          .post = post};
}

}  // namespace nimbora::settings::ui
