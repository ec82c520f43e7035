// The settings section "Faturação Eletrónica (AGT)" in its local form: the steps of AGT's
// adhesion, the key checked on this device (only its fingerprint is kept), and the card of the
// communication states.
#include "client/agt/agt_jws.hpp"
#include "client/agt/comms.hpp"
#include "client/agt/ui/pages.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/documents/types.hpp"
#include "client/shell/forms.hpp"

namespace nimbora::agt::ui {

using namespace web::html;

namespace {

constexpr const char* kPath = "faturacao-eletronica";

struct Said {
  std::string success;
  std::string error;
};

Node steps(shell::RequestContext& ctx) {
  const std::string& kiosk = ctx.settings().agtKioskUrl;
  Node first = kiosk.empty() ? li("Abra o quiosque da AGT.")
                             : li()(text("Abra o "), a(kiosk).attr("target", "_blank").attr("rel", "noopener")(
                                                         text("quiosque da AGT")),
                                    text("."));
  return ol().cls("agt-steps")(
      std::move(first), li("No separador Serviços Gerais, entre em Faturação Eletrónica."),
      li()(text("Escolha Aderir à Faturação Eletrónica, selecione a Forma de Faturação: Software e siga todos os passos. "
                "Se já aderiu anteriormente, ignore este passo."),
           p("Nota: se o portal da AGT pedir um endereço de callback durante a adesão, ignore esse campo. Não é "
             "obrigatório, a comunicação é tratada automaticamente pelo Nimbora+.")
               .cls("small muted")),
      li("Depois da adesão, vá a Consulta, Detalhes da adesão, Copiar chave privada."),
      li("Cole a chave abaixo e clique em Validar e ativar."));
}

Node statusCard(shell::RequestContext& ctx) {
  const auto counts = ctx.core.services().get<AgtCommsService>().counts(ctx.core);
  Node list = dl().cls("agt-card__counts");
  for (const auto& [status, n] : {std::pair{documents::AgtStatus::pending, counts.pending},
                                  std::pair{documents::AgtStatus::communicated, counts.communicated},
                                  std::pair{documents::AgtStatus::error, counts.error}}) {
    const auto b = documents::agtStatusBadge(status);
    list.add(dt()(span(std::string(b->label)).cls("badge tone-" + std::string(documents::toneName(b->tone)))));
    list.add(dd(std::to_string(n)).attr("data-agt-count", std::string(documents::agtStatusCode(status))));
  }
  return shell::sectionPanel("Estado das comunicações", "Documentos por estado de comunicação com a AGT.",
                             std::move(list), {}, "agt-comunicacoes");
}

Node render(shell::RequestContext& ctx, const companies::Company& company, bool readOnly, const Said& said = {}) {
  const bool active = company.agt.einvoicing;
  Node state = p()(text("Estado: "), active ? span("Ativa").cls("badge tone-success") : span("Não configurada").cls("badge tone-neutral"));
  if (company.agt.einvoicingKey) state.add(text(" ")).add(span(*company.agt.einvoicingKey).cls("muted").id("agt-chave-rotulo"));

  Node area = textarea("").attr("name", "pem").id("agt-pem").attr("rows", 8).attr("spellcheck", "false")
                  .attr("autocomplete", "off").attr("data-agt-pem", "")
                  .attr("placeholder", "-----BEGIN PRIVATE KEY-----\n\n-----END PRIVATE KEY-----");
  if (readOnly) area.flag("disabled");
  Node validate = button("Validar e ativar").cls("btn btn--primary").attr("type", "button")
                      .attr("hx-post", std::string("/definicoes/") + kPath + "/validar").attr("hx-include", "#agt-chave")
                      .attr("hx-target", "#agt-ligacao").attr("hx-swap", "outerHTML").attr("data-agt-validate", "")
                      .flag("disabled");
  Node actions = div().cls("actions")(std::move(validate));
  if (active && !readOnly)
    actions.add(button("Remover configuração").cls("btn btn--ghost").attr("type", "button")
                    .attr("hx-post", std::string("/definicoes/") + kPath + "/remover").attr("hx-target", "#agt-ligacao")
                    .attr("hx-swap", "outerHTML"));

  Node body = fragment(
      std::move(state), steps(ctx), p("Os passos refletem o portal da AGT à data. Confirme-os no portal.").cls("small muted"),
      said.success.empty() ? Node() : shell::notice("success", text(said.success), "agt-chave-aviso"),
      form().id("agt-chave").attr("autocomplete", "off")(
          shell::field("pem", "Chave privada de Faturação Eletrónica", std::move(area),
                       {.error = said.error, .idPrefix = "agt-"}),
          p("Demonstração: a chave é validada neste dispositivo e não fica guardada. Só se guarda uma impressão digital "
            "para identificação.")
              .cls("small muted"),
          std::move(actions)));
  return div().id("agt-ligacao")(
      shell::sectionPanel("Faturação Eletrónica (AGT)", "Sem a adesão, a emissão de documentos fica bloqueada.",
                          std::move(body)),
      statusCard(ctx));
}

companies::Company update(shell::SectionView& v, const companies::Einvoicing& agt) {
  companies::CompanyChanges changes;
  changes.agt = agt;
  return v.ctx.core.services().get<companies::TenantService>().update(v.ctx.core, v.tenant.id, changes);
}

web::Response post(shell::SectionView& v, const std::string& action) {
  shell::requireManage(v);
  if (action == "validar") {
    const std::string pem = v.ctx.req.formValue("pem");
    // Never echoed back: the page answers without the pasted text, whatever happens.
    if (!plausiblePrivateKey(pem))
      return web::Response::html(render(v.ctx, v.tenant, v.readOnly, {.error = std::string(kInvalidKeyMessage)}).str());
    auto agt = v.tenant.agt;
    agt.einvoicing = true;
    agt.einvoicingKey = "Chave privada, impressão " + keyFingerprint(pem);
    const auto saved = update(v, agt);
    auto r = web::Response::html(render(v.ctx, saved, v.readOnly, {.success = "Faturação Eletrónica validada e ativada."}).str());
    r.hxTrigger("toast", shell::toastDetail("Faturação Eletrónica validada e ativada.", "success"));
    return r;
  }
  if (action == "remover") {
    auto agt = v.tenant.agt;
    agt.einvoicing = false;
    agt.einvoicingKey.reset();
    return web::Response::html(render(v.ctx, update(v, agt), v.readOnly).str());
  }
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

shell::Section connectionSection() {
  return {.path = kPath,
          .label = "Faturação Eletrónica",
          .order = 80,
          .render = [](shell::SectionView& v) { return render(v.ctx, v.tenant, v.readOnly); },
          .post = post};
}

}  // namespace nimbora::agt::ui
