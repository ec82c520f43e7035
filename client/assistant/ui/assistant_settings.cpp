// The settings section "Assistente": the state, how data is handled, the switch behind an
// explicit consent, and the latest questions.
#include "client/assistant/assistant.hpp"
#include "client/assistant/ui/assistant_ui.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/layout.hpp"
#include "client/web/http.hpp"

namespace nimbora::assistant::ui {

using namespace web::html;

namespace {

// Looks up the assistant service in the core's service registry on each call; both the section
// view and the post handler go through it.
AssistantService& service(shell::RequestContext& ctx) { return ctx.core.services().get<AssistantService>(); }

// Builds the whole section inside the div with id "seccao-assistente". It renders the first view
// and is rendered again by post, so its output always reflects the state just after a switch.
// Whether the user may manage settings decides which controls appear and whether the recent list
// is shown.
Node sectionBody(shell::SectionView& v) {
  const bool manage = shell::can(v.ctx, core::perm::settingsManage);
  const Status s = service(v.ctx).status(v.ctx.core);
  Node state = p().cls("assist-state")(text("Estado: "), span(s.enabled ? "Ligado" : "Desligado")
                                                            .cls(s.enabled ? "badge tone-success" : "badge tone-neutral"));
  if (s.enabled) {
    // For example, 3 used of a limit of 50 gives "3 de 50 perguntas nas últimas 24 horas". The
    // consent time is appended only when the status carries one.
    std::string usage = std::to_string(s.usedToday) + " de " + std::to_string(s.dailyLimit) + " perguntas nas últimas 24 horas";
    if (s.consentedAt) usage += " · ligado a " + core::formatDateTime(*s.consentedAt);
    state.add(span(" " + usage).cls("muted small"));
  }
  Node points = ul().cls("assist-points")(
      li("O assistente usa a IA Claude, da Anthropic. Para responder, envia a pergunta e os dados necessários (por exemplo, "
         "totais, nomes de clientes e linhas de faturas) ao fornecedor."),
      li("Só consulta os dados que o perfil de quem pergunta pode ver nesta empresa. Nunca emite, anula nem altera "
         "documentos: no máximo propõe um rascunho que a pessoa revê e emite."),
      li("Segundo as condições comerciais do fornecedor, os dados enviados pela API não são usados para treinar os modelos dele."),
      li("Cada pergunta fica registada (quem, quando, o que foi consultado) durante 90 dias. Pode desligar o assistente a "
         "qualquer momento."),
      li()(text("As respostas podem ter erros: confirme os números importantes. Mais detalhes na "),
           a("/privacidade")(text("Política de Privacidade")), text(".")));
  Node box = div().cls("assist-data")(h3("Como funciona e o que acontece aos dados"), std::move(points));

  Node controls = div().cls("assist-controls");
  // Three cases: without the manage permission only a notice; when enabled, a button to switch
  // off; when disabled, the consent form.
  if (!manage) {
    controls.add(p("Só o administrador da empresa pode ligar ou desligar o assistente.").cls("muted"));
  } else if (s.enabled) {
    controls.add(button("Desligar o assistente").cls("btn").attr("type", "button").attr("hx-post", "/definicoes/assistente/desligar")
                     .attr("hx-target", "#seccao-assistente").attr("hx-swap", "outerHTML"));
  } else {
    // The checkbox is required and the submit button starts disabled. post still checks that
    // consent is "1" on its own, so the form's markup is not the only guard.
    controls.add(form().id("assistente-consentimento").attr("hx-post", "/definicoes/assistente/ligar")
                     .attr("hx-target", "#seccao-assistente").attr("hx-swap", "outerHTML")(
                         label().cls("check")(input("checkbox", "consent").attr("value", "1").attr("required", "")
                                                  .attr("data-assistant-consent", ""),
                                              span("Li como os dados são tratados e autorizo, em nome da empresa, o uso do assistente.")),
                         button("Ligar o assistente").cls("btn btn--primary").attr("type", "submit").flag("disabled")
                             .attr("data-assistant-enable", "")));
    // Shown only while the service reports it is not configured. The consent form above is still
    // offered in that case.
    if (!s.configured) controls.add(p("O assistente fica pronto a usar assim que a plataforma o ativar.").cls("muted small"));
  }

  Node out = div().id("seccao-assistente")(shell::sectionPanel(
      "Assistente de IA", "Pergunte sobre a sua faturação em linguagem normal e peça propostas de faturas.",
      fragment(std::move(state), std::move(box), std::move(controls))));
  // The log of recent questions is shown only to managers. An empty log adds no panel at all.
  if (manage) {
    const auto recent = service(v.ctx).recent(v.ctx.core);
    if (!recent.empty()) {
      Node list = ul().cls("assist-recent");
      for (const auto& q : recent) {
        // A question that recorded an error gets a "Falhou" badge. Otherwise an empty Node keeps
        // the list item's shape.
        list.add(li()(span(q.question).cls("assist-recent__q"), q.error ? span("Falhou").cls("badge tone-danger") : Node(),
                      small(core::formatDateTime(q.createdAt)).cls("muted")));
      }
      out.add(shell::sectionPanel("Últimas perguntas", "Registo das perguntas feitas ao assistente nesta empresa.", std::move(list)));
    }
  }
  return out;
}

// Handles "ligar" and "desligar" after requireManage. Any other action throws a not-found
// AppError, which this function does not catch. Errors from setEnabled become a failure message
// instead of a response. On success the re-rendered section is returned together with a success
// toast.
web::Response post(shell::SectionView& v, const std::string& action) {
  shell::requireManage(v);
  bool on = false;
  if (action == "ligar") {
    // The consent is asked every time the assistant is switched on.
    if (v.ctx.req.formValue("consent") != "1") return shell::failure("Confirme que leu como os dados são tratados.");
    on = true;
  } else if (action != "desligar") {
    throw core::AppError("Ação desconhecida.", core::codes::notFound);
  }
  try {
    service(v.ctx).setEnabled(v.ctx.core, on);
  } catch (const core::AppError& e) {
    return shell::failure(e.what());
  }
  // Re-renders after setEnabled, so the returned HTML already shows the new state that replaces
  // the section.
  web::Response r = web::Response::html(sectionBody(v).str());
  r.hxTrigger("toast", shell::toastDetail(on ? "Assistente ligado." : "Assistente desligado.", "success"));
  return r;
}

}  // namespace

shell::Section assistantSection() {
  // Registers the section under the path "assistente" at sort position 60. The same sectionBody
  // serves both the first render and the reply to post.
  return {.path = "assistente", .label = "Assistente", .order = 60, .render = sectionBody, .post = post};
}

}  // namespace nimbora::assistant::ui
