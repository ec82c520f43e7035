// The send dialog of the document page ("Enviar"): WhatsApp, e-mail and the share link, each on
// its tab. WhatsApp opens on the user's own device (send.js navigates the window it opened in
// the click, or hands the address to the desktop host's opener); e-mail goes out through the
// documents service, which in the embedded default leaves an .eml file in the outbox folder.
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/text.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/links.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/sending.hpp"
#include "client/documents/services.hpp"
#include "client/documents/types.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/output/paper.hpp"
#include "client/output/pdf.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::documents::ui {

using namespace web::html;
using nlohmann::json;

// Where the recipient opens the link: the public site address, or, when none is set, the address
// this web edition was reached at (a host name of the usual characters only).
std::string publicBase(const shell::RequestContext& ctx) {
  // A configured public site address wins, on the desktop host too, and is returned as set,
  // without the Host check below.
  if (!ctx.settings().publicSiteUrl.empty()) return ctx.settings().publicSiteUrl;
  // The desktop edition takes no Host fallback, so without a configured address an empty base goes
  // on to shareLinkUrl.
  if (ctx.req.desktop) return {};
  const std::string host = ctx.req.header("Host");
  // An absent Host header, or one over 255 characters, gives an empty base instead of a guessed
  // one.
  if (host.empty() || host.size() > 255) return {};
  // Only letters, digits, dot and hyphen pass, plus the colon of a port and the brackets of an
  // IPv6 literal. Any other character, such as a slash, space or at sign, discards the whole
  // header rather than building a link from it.
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                    c == ':' || c == '[' || c == ']';
    if (!ok) return {};
  }
  // The scheme is fixed to plain http here, whatever scheme the request came over.
  return "http://" + host;
}

// The recipient-facing address of a share link: the base from publicBase joined with the link's
// token.
std::string linkAddress(const shell::RequestContext& ctx, const std::string& token) {
  return shareLinkUrl(publicBase(ctx), token);
}

namespace {

// The default click-to-chat address of WhatsApp; a deployment may name another.
constexpr std::string_view kWhatsAppChatUrl = "https://wa.me/";

// A deployment's own chat address replaces the default only when it is not empty.
std::string chatUrl(const shell::RequestContext& ctx) {
  return ctx.settings().whatsAppChatUrl.empty() ? std::string(kWhatsAppChatUrl) : ctx.settings().whatsAppChatUrl;
}

DocumentLinkService& links(shell::RequestContext& ctx) { return ctx.core.services().get<DocumentLinkService>(); }

Document readDocument(shell::RequestContext& ctx) {
  // Every handler below starts from the document named by the route's id parameter and re-reads it
  // on each request.
  return ctx.core.services().get<DocumentService>().get(ctx.core, ctx.req.param("id"));
}

// Returns no customer when the customers service is not registered or the document has no customer
// id, so the dialog still opens, with empty recipient fields.
std::optional<customers::Customer> customerOf(shell::RequestContext& ctx, const Document& doc) {
  auto* service = ctx.core.services().find<customers::CustomerService>();
  if (!service || doc.customerId.empty()) return std::nullopt;
  // Only a notFound error is swallowed; any other AppError from the lookup propagates to the
  // caller.
  try {
    return service->get(ctx.core, doc.customerId);
  } catch (const core::AppError& e) {
    // A customer removed since: nothing to prefill.
    if (e.code() != core::codes::notFound) throw;
  }
  return std::nullopt;
}

// Empty without a tenant. Otherwise it is the trade name, or the legal name when the trade name is
// empty.
std::string tradeName(shell::RequestContext& ctx) {
  const auto* t = ctx.tenant();
  if (!t) return {};
  return t->identity.tradeName.empty() ? t->identity.legalName : t->identity.tradeName;
}

// The message as the company's template fills it for this document.
std::string filledMessage(shell::RequestContext& ctx, const Document& doc) {
  const auto* t = ctx.tenant();
  // Without a tenant, fillSendMessage gets an empty optional template along with an empty trade
  // name.
  return fillSendMessage(t ? t->print.sendMessage : std::nullopt, doc, tradeName(ctx));
}

// The PDF of the document as the document page shows it.
std::pair<std::string, std::string> documentPdf(shell::RequestContext& ctx, const Document& doc) {
  // Without a tenant, both the PDF bytes and the file name come back empty, and sendEmail still
  // passes that pair on.
  const auto* tenant = ctx.tenant();
  if (!tenant) return {};
  output::PaperExtras extras;
  // The customer's address goes on the paper only when the customer can still be found.
  if (auto c = customerOf(ctx, doc)) extras.customerAddress = output::joinAddress(c->address, c->city);
  // A related document that no longer exists just leaves its number off the paper; other errors
  // still abort the render.
  if (doc.relatedTo && !doc.relatedTo->empty()) {
    try {
      extras.relatedNumber = ctx.core.services().get<DocumentService>().get(ctx.core, *doc.relatedTo).fullNumber;
    } catch (const core::AppError& e) {
      if (e.code() != core::codes::notFound) throw;
    }
  }
  output::PaperOptions options;
  options.deployment = &ctx.settings();
  // The tenant, the document with its extras and the deployment settings derive the paper values.
  // These are rendered to PDF bytes and paired with a file name built from the full number.
  const auto values = output::derivePaper(*tenant, output::toPaperData(doc, extras), options);
  return {output::renderPdf(values), output::pdfFileName(doc.fullNumber)};
}

// ---- Pieces ----

Node messageField(const std::string& prefix, const std::string& message) {
  // The browser caps the typed message at kSendMessageLimit characters; the handlers still run
  // checkSendMessage on what arrives.
  Node area = textarea(message).attr("name", "mensagem").id(prefix + "mensagem").attr("rows", "5")
                  .attr("maxlength", std::to_string(kSendMessageLimit));
  // The prefix keeps ids apart, since the WhatsApp and e-mail tabs each carry a message field of
  // the same name in one dialog.
  return shell::field("mensagem", "Mensagem", std::move(area), {.idPrefix = prefix});
}

// Cancel only closes the dialog. The submit button starts disabled when the prefilled recipient is
// blank, as for a customer without phone or e-mail.
Node footer(const std::string& primary, bool enabled) {
  return div().cls("dialog__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""),
      button(primary).cls("btn btn--primary").attr("type", "submit").attr("data-send-submit", "").flag("disabled", !enabled));
}

Node whatsAppPanel(const Document& doc, const std::string& phone, const std::string& message) {
  Node phoneInput = shell::textInput("tel", "telefone", phone, "enviar-").attr("inputmode", "tel")
                        .attr("autocomplete", "off").attr("data-send-recipient", "");
  // With hx-swap none, the response body is empty and the outcome reaches the page only through
  // the sendWhatsapp and history triggers set by sendWhatsApp. The submit button is disabled while
  // the request runs.
  Node sendForm = form().attr("hx-post", "/documentos/" + doc.id + "/enviar/whatsapp").attr("hx-swap", "none")
                  .attr("hx-disabled-elt", "find button[type=submit]").attr("data-send-form", "whatsapp")(
      div().cls("dialog__body")(
          shell::field("telefone", "Número de telefone", std::move(phoneInput),
                       {.hint = "Números de Angola sem indicativo levam o +244.", .idPrefix = "enviar-"}),
          messageField("enviar-wa-", message),
          p("Abre o WhatsApp com a mensagem e o link do documento: o cliente abre e descarrega o PDF no telemóvel.")
              .cls("small muted")),
      footer("Abrir WhatsApp", !core::isBlank(phone)));
  // The WhatsApp panel is the only one drawn visible, matching the tab selected in sendDialog.
  return section().id("enviar-whatsapp").attr("role", "tabpanel").attr("aria-labelledby", "enviar-tab-whatsapp")(
      std::move(sendForm));
}

Node emailPanel(const Document& doc, const std::string& email, const std::string& message) {
  Node to = shell::textInput("email", "destinatario", email, "enviar-").attr("autocomplete", "off")
                .attr("data-send-recipient", "");
  // The e-mail form swaps nothing in place; sendEmail answers with an out-of-band replacement of
  // the enviar-email-estado box below.
  Node sendForm = form().attr("hx-post", "/documentos/" + doc.id + "/enviar/email").attr("hx-swap", "none")
                  .attr("hx-disabled-elt", "find button[type=submit]").attr("data-send-form", "email")(
      div().cls("dialog__body")(
          shell::field("destinatario", "Destinatário", std::move(to), {.idPrefix = "enviar-"}),
          messageField("enviar-email-", message),
          p("Segue com o PDF anexo e um link para ver online. O cliente pode responder diretamente para o email da "
            "empresa.")
              .cls("small muted"),
          div().id("enviar-email-estado").attr("aria-live", "polite")),
      footer("Enviar email", !core::isBlank(email)));
  // Starts hidden, like the link panel, since its tab is not the selected one.
  return section().id("enviar-email").attr("role", "tabpanel").attr("aria-labelledby", "enviar-tab-email").flag("hidden")(
      std::move(sendForm));
}

// The text completes a sentence, hence the leading space. 0 views gives " Ainda não foi aberto.",
// 1 gives " Aberto 1 vez.", 3 gives " Aberto 3 vezes.".
std::string viewsText(const DocumentLink& link) {
  if (link.views == 0) return " Ainda não foi aberto.";
  return " Aberto " + std::to_string(link.views) + (link.views == 1 ? " vez." : " vezes.");
}

// Both branches build the same enviar-link-conteudo box, and the create and revoke buttons target
// it with outerHTML. shareLinkCreate and shareLinkRevoke answer with this function's output, so
// the box keeps its id and can be swapped again.
Node linkContent(shell::RequestContext& ctx, const Document& doc, const std::optional<DocumentLink>& link) {
  Node body = div().id("enviar-link-conteudo").cls("dialog__body send-link");
  if (link) {
    // A read-only field holding the full address from linkAddress, so it can be copied but not
    // edited.
    Node address = input("text", "link").id("enviar-link-endereco").attr("value", linkAddress(ctx, link->token))
                       .flag("readonly").attr("data-select-on-focus", "");
    body.add(shell::field("link", "Link do documento",
                          div().cls("send-link__row")(std::move(address),
                                                      button()(shell::icon("copy"), text("Copiar")).cls("btn")
                                                          .attr("type", "button").attr("data-copy-link", "#enviar-link-endereco")),
                          {.idPrefix = "enviar-"}));
    body.add(p("Quem tiver o link vê e descarrega este documento, sem precisar de conta." + viewsText(*link))
                 .cls("small muted").id("enviar-link-vistas"));
    // Revoking posts to the link/desativar route, and the answer replaces this whole box with the
    // no-link state.
    body.add(button("Desativar link").cls("btn btn--danger").attr("type", "button")
                 .attr("hx-post", "/documentos/" + doc.id + "/link/desativar").attr("hx-target", "#enviar-link-conteudo")
                 .attr("hx-swap", "outerHTML").attr("hx-disabled-elt", "this"));
  } else {
    body.add(p("Crie um link para enviar por qualquer meio (SMS, redes sociais, outra aplicação). O cliente abre o "
               "documento no telemóvel e descarrega o PDF.")
                 .cls("small muted"));
    // Creating posts to the link route, and the answer replaces the box with the address, the
    // views line and the revoke button.
    body.add(button()(shell::icon("share-2"), text("Criar link")).cls("btn btn--primary").attr("type", "button")
                 .attr("hx-post", "/documentos/" + doc.id + "/link").attr("hx-target", "#enviar-link-conteudo")
                 .attr("hx-swap", "outerHTML").attr("hx-disabled-elt", "this"));
  }
  return body;
}

Node linkPanel(shell::RequestContext& ctx, const Document& doc, const std::optional<DocumentLink>& link) {
  return section().id("enviar-link").attr("role", "tabpanel").attr("aria-labelledby", "enviar-tab-link").flag("hidden")(
      linkContent(ctx, doc, link),
      div().cls("dialog__footer")(button("Fechar").cls("btn").attr("type", "button").attr("data-dialog-close", "")));
}

// Roving tab index: only the selected tab is reachable with the Tab key (tabindex 0), the others
// get -1. The id and aria-controls pair each tab with the panel of the same key.
Node tab(const std::string& key, const std::string& label, bool selected) {
  return button(label).cls("tab").attr("type", "button").attr("role", "tab").id("enviar-tab-" + key)
      .attr("aria-controls", "enviar-" + key).attr("aria-selected", selected ? "true" : "false")
      .attr("tabindex", selected ? "0" : "-1").attr("data-send-tab", "");
}

// Tells the page that the document's history changed (send.js reloads the panel).
web::Response withHistoryRefresh(web::Response r, const Document& doc) {
  // The payload names the history panel's address; a document with id 42 gives
  // /documentos/42/historico.
  r.hxTrigger("documentHistoryChanged", json{{"url", "/documentos/" + doc.id + "/historico"}}.dump());
  return r;
}

}  // namespace

// Builds the whole dialog on each open. A draft is refused with invalidState before any lookup.
// The customer and the filled message are read once and shared by the WhatsApp and e-mail panels,
// and the link history supplies the current link, if any.
web::Response sendDialog(shell::RequestContext& ctx) {
  const Document doc = readDocument(ctx);
  if (doc.status == DocumentStatus::draft) {
    throw core::AppError("Um rascunho não se partilha. Emita primeiro o documento.", core::codes::invalidState);
  }
  const auto customer = customerOf(ctx, doc);
  const std::string message = filledMessage(ctx, doc);
  const auto history = links(ctx).history(ctx.core, doc.id);
  const std::string titleId = "enviar-titulo";
  Node dialog = el("dialog").id("dialogo-enviar").cls("doc-dialog send-dialog").attr("aria-labelledby", titleId)
                    .attr("data-send-dialog", "")(
      div().cls("dialog__header")(h2("Enviar " + doc.fullNumber).id(titleId),
                                  button("×").cls("btn btn--ghost btn--sm").attr("type", "button")
                                      .attr("aria-label", "Fechar").attr("data-dialog-close", "")));
  // A void document can still be sent; the dialog only marks it with a badge.
  if (doc.status == DocumentStatus::void_) {
    dialog.add(div().cls("dialog__intro")(span("Documento anulado").cls("badge tone-danger")));
  }
  dialog.add(div().cls("tabs send-tabs").attr("role", "tablist").attr("aria-label", "Forma de envio")(
      tab("whatsapp", "WhatsApp", true), tab("email", "Email", false), tab("link", "Link", false)));
  // With no customer found, both recipient fields start empty and their submit buttons disabled.
  dialog.add(whatsAppPanel(doc, customer ? customer->phone : std::string(), message));
  dialog.add(emailPanel(doc, customer ? customer->email : std::string(), message));
  dialog.add(linkPanel(ctx, doc, history.link));
  return web::Response::html(dialog.str());
}

web::Response sendWhatsApp(shell::RequestContext& ctx) {
  const Document doc = readDocument(ctx);
  const std::string typed = ctx.req.formValue("telefone");
  const std::string message = ctx.req.formValue("mensagem");
  // Every check before anything is stored: bad input leaves no link and no event behind.
  const std::string number = whatsAppNumber(typed);
  checkSendMessage(message);
  // The share link is obtained only after both checks pass, because the chat address embeds its
  // public address along with the number and the message.
  const std::string token = links(ctx).share(ctx.core, doc.id);
  const std::string address = whatsAppChatAddress(chatUrl(ctx), number, message, linkAddress(ctx, token));
  // The event records the number as typed, trimmed, and not the normalized one used in the chat
  // address.
  links(ctx).log(ctx.core, doc.id, DocumentEventKind::whatsapp, core::jsTrim(typed));
  // The body is empty; the sendWhatsapp trigger carries the chat address for the page to open,
  // since the form swaps nothing.
  web::Response r = web::Response::html("");
  r.hxTrigger("sendWhatsapp", json{{"url", address}}.dump());
  return withHistoryRefresh(std::move(r), doc);
}

web::Response sendEmail(shell::RequestContext& ctx) {
  const Document doc = readDocument(ctx);
  // The recipient is trimmed before both checks, and the trimmed address is the one sent to and
  // logged.
  const std::string to = core::jsTrim(ctx.req.formValue("destinatario"));
  const std::string message = ctx.req.formValue("mensagem");
  if (to.empty()) throw core::AppError("Indique o destinatário.", core::codes::validation);
  if (!plainEmailAddress(to)) throw core::AppError("Indique um email válido para o destinatário.", core::codes::validation);
  checkSendMessage(message);
  const std::string token = links(ctx).share(ctx.core, doc.id);
  // The PDF is rendered only after validation and after the share link exists, so the attached
  // message and the link use the same token.
  auto [pdf, pdfName] = documentPdf(ctx, doc);
  const SendResult sent = ctx.core.services().get<DocumentService>().send(
      ctx.core, doc.id, "email", to, {emailText(message, linkAddress(ctx, token)), std::move(pdf), std::move(pdfName)});
  // The backend logs its own sends; the embedded default logs here.
  if (!ctx.core.services().remote()) links(ctx).log(ctx.core, doc.id, DocumentEventKind::email, to);
  std::string said = "Email enviado para " + to + ".";
  Node state = div().id("enviar-email-estado").attr("aria-live", "polite").attr("hx-swap-oob", "true");
  // A non-empty outbox file name means the message was left as a file, and only then is the notice
  // with its path shown. Otherwise the status box is replaced empty and the toast alone reports
  // the send.
  if (!sent.file.empty()) {
    state.add(shell::notice("success", div()(p(said), p("A mensagem, com o PDF anexo, ficou na caixa de saída: "),
                                             code(sent.file).cls("send-outbox"),
                                             p("Abra-a no seu programa de email para a enviar.").cls("small"))));
  }
  web::Response r = shell::oobAnswer(std::move(state));
  r.hxTrigger("toast", shell::toastDetail(said, "success"));
  return withHistoryRefresh(std::move(r), doc);
}

web::Response shareLinkCreate(shell::RequestContext& ctx) {
  const Document doc = readDocument(ctx);
  // The returned token is not needed: the redraw reads the link back from history, which also
  // brings its view count.
  links(ctx).share(ctx.core, doc.id);
  web::Response r = web::Response::html(linkContent(ctx, doc, links(ctx).history(ctx.core, doc.id).link).str());
  return withHistoryRefresh(std::move(r), doc);
}

web::Response shareLinkRevoke(shell::RequestContext& ctx) {
  const Document doc = readDocument(ctx);
  links(ctx).revoke(ctx.core, doc.id);
  // The answer is the no-link state of the box, drawn without reading history again, and it
  // carries only a toast trigger.
  web::Response r = web::Response::html(linkContent(ctx, doc, std::nullopt).str());
  r.hxTrigger("toast", shell::toastDetail("Link desativado. Quem o tiver deixa de ver o documento.", "success"));
  return r;
}

}  // namespace nimbora::documents::ui
