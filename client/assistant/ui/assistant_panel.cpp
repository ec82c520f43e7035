// The assistant's side panel (the conversation itself lives in the page: assistant.js), the
// status line it loads when opened, the question request, and the settings section.
#include <nlohmann/json.hpp>

#include "client/assistant/assistant.hpp"
#include "client/assistant/ui/assistant_ui.hpp"
#include "client/assistant/ui/routes.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/document.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/settings_sections.hpp"
#include "client/web/http.hpp"

namespace nimbora::assistant::ui {

using namespace web::html;
using nlohmann::json;

namespace {

// Both JSON handlers reach the assistant only through this lookup.
AssistantService& service(shell::RequestContext& ctx) { return ctx.core.services().get<AssistantService>(); }

// Each question becomes a button in the panel, marked data-assistant-example and labelled with the
// question.
constexpr const char* kExamples[] = {
    "Quanto faturei este mês e como compara com o mês passado?",
    "Que faturas estão vencidas e quem me deve mais?",
    "Quais são os meus 5 produtos mais vendidos?",
    "Prepara uma fatura para o meu melhor cliente com o que ele costuma comprar.",
};

Node topbarItem(shell::RequestContext&) {
  Node examples = div().cls("assist__examples").attr("data-assistant-examples", "")(p("Experimente:").cls("muted small"));
  for (const char* q : kExamples)
    examples.add(button(q).cls("btn btn--sm assist__example").attr("type", "button").attr("data-assistant-example", ""));
  // The dialog carries only empty hooks marked with data-assistant-* attributes (notice, log,
  // waiting line, quota). The textarea and send button start disabled in the markup.
  Node dialog =
      el("dialog").cls("sheet assist").id("assistente").attr("aria-labelledby", "assistente-titulo")(
          div().cls("sheet__header")(
              div()(h2("Assistente").id("assistente-titulo"),
                    p("Pergunte sobre a sua faturação. Só vê o que o seu perfil permite e não emite nada sozinho.").cls("muted small")),
              button()(shell::icon("x")).cls("icon-button").attr("type", "button").attr("aria-label", "Fechar").attr("data-dialog-close", "")),
          div().cls("sheet__body assist__body")(
              div().cls("assist__notice").attr("data-assistant-notice", "").attr("hidden", ""),
              std::move(examples),
              div().cls("assist__log").attr("data-assistant-log", "").attr("aria-live", "polite"),
              p("A consultar os seus dados…").cls("muted small assist__waiting").attr("data-assistant-waiting", "").attr("hidden", "")),
          form().cls("sheet__footer assist__form").attr("data-assistant-form", "").attr("hx-boost", "false")(
              label("Pergunta").cls("sr-only").attr("for", "assistente-pergunta"),
              textarea().id("assistente-pergunta").attr("rows", "2").attr("placeholder", "Escreva a pergunta…").flag("disabled"),
              button()(shell::icon("send"), span("Enviar pergunta").cls("sr-only"))
                  .cls("btn btn--primary")
                  .attr("type", "submit")
                  .attr("aria-label", "Enviar pergunta")
                  .flag("disabled"),
              p().cls("muted small assist__quota").attr("data-assistant-quota", "")));
  // The sparkles button marked data-assistant and the dialog are returned side by side in one
  // fragment.
  return fragment(button()(shell::icon("sparkles"))
                      .cls("icon-button topbar__optional")
                      .attr("type", "button")
                      .attr("aria-label", "Assistente")
                      .attr("title", "Assistente")
                      .attr("data-assistant", ""),
                  std::move(dialog));
}

// What the panel needs to know when it opens: a blocking notice, or the quota line.
web::Response statusJson(shell::RequestContext& ctx) {
  json out;
  try {
    const Status s = service(ctx).status(ctx.core);
    std::string notice;
    // Notices are chosen in order: not configured, then switched off. The switched-off notice has
    // one wording for users with settings.manage and another for everyone else.
    if (!s.configured) {
      notice = "O assistente está a ser preparado na plataforma e fica disponível em breve.";
    } else if (!s.enabled) {
      notice = shell::can(ctx, core::perm::settingsManage)
                   ? "O assistente está desligado. Ligue-o em Configurações → Assistente, depois de ler como os dados são tratados."
                   : "O assistente está desligado. Peça ao administrador da empresa para o ligar.";
    }
    // usable is true only when no notice was chosen; the quota line is built from remaining and
    // dailyLimit.
    out = {{"usable", notice.empty()}, {"notice", notice}, {"quota", quotaText(s.remaining, s.dailyLimit)}};
  } catch (const core::AppError& e) {
    // An AppError from status becomes an unusable panel showing its message, with an empty quota.
    out = {{"usable", false}, {"notice", e.what()}, {"quota", ""}};
  }
  return web::Response::json(out.dump());
}

web::Response askJson(shell::RequestContext& ctx) {
  // With exceptions off, bad JSON yields a discarded value, which is not an object. messages then
  // stays empty and ask refuses the request.
  const json body = json::parse(ctx.req.body, nullptr, false);
  std::vector<Message> messages;
  if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
    for (const auto& m : body["messages"]) {
      // Entries without a string role and a string content are dropped rather than failing the
      // whole request.
      if (!m.is_object() || !m.contains("role") || !m.contains("content") || !m["role"].is_string() || !m["content"].is_string())
        continue;
      messages.push_back({m["role"].get<std::string>(), m["content"].get<std::string>()});
    }
  }
  try {
    const Answer a = service(ctx).ask(ctx.core, messages);
    json actions = json::array();
    for (const auto& p : a.actions) {
      actions.push_back({{"docType", p.docType}, {"customerId", p.customerId}, {"customerName", p.customerName},
                         {"lines", documents::linesToJson(p.lines)}, {"label", proposalLabel(p)}});
      // notes is sent only when the proposal has them.
      if (p.notes) actions.back()["notes"] = *p.notes;
    }
    return web::Response::json(json{{"answer", a.answer}, {"actions", actions}, {"remaining", a.remaining}}.dump());
  } catch (const core::AppError& e) {
    // Refusals go back with status 200 and an error object holding the message and code, for
    // example code "limit" once the daily quota is used up.
    return web::Response::json(json{{"error", {{"message", e.what()}, {"code", e.code()}}}}.dump(), 200);
  }
}

}  // namespace

// Example: quotaText(3, 50) gives "3 de 50 perguntas disponíveis hoje para a empresa." followed by
// the warning to confirm important numbers.
std::string quotaText(int remaining, int limit) {
  return std::to_string(remaining) + " de " + std::to_string(limit) +
         " perguntas disponíveis hoje para a empresa. As respostas podem ter erros: confirme os números importantes.";
}

void install(shell::FeatureSetup& setup) {
  // Registers the topbar item, the status GET route, the question POST route and the settings
  // section.
  setup.registries.assistant = topbarItem;
  setup.router.get("/assistente/estado", shell::guarded({"", ""}, statusJson));
  setup.router.post("/assistente/perguntar", shell::guarded({"", ""}, askJson));
  setup.registries.settingsSections.add(assistantSection());
}

}  // namespace nimbora::assistant::ui
