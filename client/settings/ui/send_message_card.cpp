// The card "Mensagem de envio" of "Séries e documentos": the template of the message sent with a
// document by e-mail and WhatsApp, with an example filled for a sample invoice as it is typed.
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/documents/sending.hpp"
#include "client/settings/ui/sections.hpp"
#include "client/shell/forms.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

namespace {

// Also the suffix of the save bar ids that the form includes and uses as its indicator.
constexpr const char* kForm = "envio-form";

// An FT of 114 000 kwanza to a company customer, due 2026-11-14.
documents::Document sampleInvoice() {
  documents::Document d;
  d.type = documents::DocumentType::FT;
  d.fullNumber = "FT FT2601S1N/12";
  d.total = 114000;
  d.currency = "AOA";
  d.customerName = "Soluções Ngola, Lda.";
  d.dueDate = "2026-11-14";
  return d;
}

// Uses the trade name when set, otherwise the legal name. This is the company name filled into the
// example.
std::string tradeNameOf(const companies::Company& c) {
  return c.identity.tradeName.empty() ? c.identity.legalName : c.identity.tradeName;
}

// An unset message reads as empty text.
std::string stored(const companies::Company& c) { return c.print.sendMessage.value_or(""); }

// Length is counted with core::utf8Length against kSendMessageLimit. An empty template is valid.
bool validTemplate(const std::string& t) { return core::utf8Length(t) <= documents::kSendMessageLimit; }

// Fills the template for the sample invoice and this company. aria-live lets screen readers
// announce each refreshed example.
Node example(const companies::Company& c, const std::string& tmpl, bool oob) {
  Node n = p()(strong("Exemplo: "), text(documents::fillSendMessage(tmpl, sampleInvoice(), tradeNameOf(c))))
               .cls("small send-message-example").id("envio-exemplo").attr("aria-live", "polite");
  if (oob) n.attr("hx-swap-oob", "true");
  return n;
}

// Dirty compares the trimmed input with the stored text, so surrounding whitespace alone is not a
// change. Validity checks the untrimmed length.
SaveBarState barState(const SectionView& v, const std::string& typed) {
  return {.dirty = core::jsTrim(typed) != stored(v.tenant),
          .valid = validTemplate(typed),
          .readOnly = v.readOnly,
          .saveAction = "envio",
          .resetAction = "envio-repor",
          .resetTarget = "#painel-envio",
          .resetSwap = "outerHTML"};
}

Node card(SectionView& v, const std::string& typed) {
  Node area = textarea(typed).attr("name", "sendMessage").id("sendMessage").attr("rows", "3")
                  .attr("maxlength", std::to_string(documents::kSendMessageLimit))
                  .attr("placeholder", std::string(documents::defaultSendMessage));
  // In read-only mode the textarea is disabled and, further down, the form posts no drafts.
  if (v.readOnly) area.flag("disabled");
  Node formNode = el("form").id(kForm)(
      shell::field("sendMessage", "Mensagem", std::move(area),
                   {.hint = "Campos preenchidos sozinhos: {cliente} {documento} {numero} {valor} {vencimento} {empresa}. "
                            "Vazio: mensagem padrão."}),
      example(v.tenant, typed, false));
  if (!v.readOnly) {
    // Drafts post 200 ms after typing stops. The answer refreshes the example and the save bar out
    // of band.
    formNode.attr("hx-post", "/definicoes/" + v.path + "/envio-rascunho").attr("hx-trigger", "input changed delay:200ms")
        .attr("hx-swap", "none").attr("hx-include", std::string("#barra-") + kForm)
        .attr("hx-indicator", std::string("#estado-") + kForm);
  }
  return div().id("painel-envio")(sectionPanel(
      "Mensagem de envio",
      "Texto do email e do WhatsApp quando envia um documento a um cliente. O WhatsApp abre com o seu próprio número; o "
      "cliente recebe o link do documento.",
      std::move(formNode), saveBar(v.path, kForm, barState(v, typed), false)));
}

}  // namespace

Node sendMessagePanel(SectionView& view) { return card(view, stored(view.tenant)); }

web::Response sendMessagePanelPost(SectionView& v, const std::string& action) {
  // Reset is answered before requireManage and reads no form values.
  if (action == "envio-repor") return web::Response::html(sendMessagePanel(v).str());
  requireManage(v);
  const std::string typed = v.ctx.req.formValue("sendMessage");
  if (action == "envio-rascunho") {
    return shell::oobAnswer(fragment(example(v.tenant, typed, true),
                                     saveBarUpdate(v.path, kForm, barState(v, typed), v.ctx.req)));
  }
  if (action == "envio") {
    if (!validTemplate(typed)) {
      return failure("A mensagem pode ter no máximo " + std::to_string(documents::kSendMessageLimit) + " caracteres.");
    }
    // Starts from the tenant's print settings, so the update changes only the message.
    companies::PrintSettings print = v.tenant.print;
    const std::string trimmed = core::jsTrim(typed);
    // A blank message is stored as no value; for example, "   " trims to empty and becomes
    // nullopt.
    print.sendMessage = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    try {
      v.ctx.core.services().get<companies::TenantService>().update(v.ctx.core, v.ctx.core.requireCompany(),
                                                                   {.print = std::move(print)});
    } catch (const core::AppError& e) {
      return failure(e.message().empty() ? "Não foi possível guardar." : e.message());
    }
    return savedAndReload(v);
  }
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace nimbora::settings::ui
