/*
 * Builds the HTML of the account pages with the web::html node builders. authPage puts the content
 * in a card under the id kAuthContentId and adds the side panel unless the variant is plain. It
 * then passes everything to shell::page with a default robots value. authAnswer returns only the
 * content to htmx requests and the full page otherwise. strengthMeter draws the five-bar meter
 * from passwordStrength and strengthTone.
 */
#include "client/accounts/ui/auth_layout.hpp"

#include "client/accounts/password_rules.hpp"
#include "client/core/settings.hpp"
#include "client/shell/icons.hpp"

namespace nimbora::accounts::ui {

using namespace web::html;

namespace {

Node point(const std::string& textValue) {
  return li()(span()(shell::icon("check", "icon--sm")).cls("auth__tick"), span(textValue));
}

Node sidePanel(AuthVariant variant) {
  // The panel's text depends only on whether the variant is signup; authPage never builds it for
  // plain.
  Node panel = el("aside").cls("auth__panel").attr("aria-label", "Sobre o Nimbora+");
  panel.add(div().cls("auth__brand")(img("/brand/emblema.png", "").attr("width", "40").attr("height", "40"),
                                     span(std::string(core::productName))));
  Node points = ul().cls("auth__points");
  if (variant == AuthVariant::signup) {
    panel.add(h2("Comece a faturar em minutos.").cls("auth__headline"));
    panel.add(p("Crie a sua conta empresarial e emita a primeira fatura no mesmo dia.").cls("auth__lead"));
    for (const char* t : {"Configuração em poucos minutos", "Sem necessidade de cartão de crédito",
                          "Faturas e SAF-T (AO) para o mercado angolano", "Preparado para a Faturação Eletrónica da AGT"}) {
      points.add(point(t));
    }
  } else {
    panel.add(h2("A faturação da sua empresa, simplificada.").cls("auth__headline"));
    panel.add(p("Emita faturas, venda ao balcão e gere o SAF-T (AO) numa única plataforma, preparada para a "
                "Faturação Eletrónica da AGT.")
                  .cls("auth__lead"));
    for (const char* t : {"Faturas com código QR e assinatura AGT", "SAF-T (AO) gerado automaticamente",
                          "Faturas por WhatsApp e email, com link para o cliente"}) {
      points.add(point(t));
    }
  }
  panel.add(std::move(points));
  // The producer mark shows the first character of producerBrand; an empty brand gives an empty
  // mark.
  const std::string producer(core::producerBrand);
  panel.add(div().cls("auth__foot")(
      p()(shell::icon("circle-check", "icon--sm"), text("Preparado para a Faturação Eletrónica da AGT")).cls("auth__agt"),
      div().cls("auth__producer")(span(producer.substr(0, 1)).cls("auth__producer-mark").attr("aria-hidden", "true"),
                                  span("Um produto da " + producer))));
  return panel;
}

}  // namespace

web::Response authPage(const shell::RequestContext& ctx, AuthVariant variant, const shell::PageMeta& meta, Node content, int status) {
  Node column = main().cls("auth__main").id("conteudo");
  Node top = div().cls("auth__top");
  // The link back to /site appears only outside the desktop app and on pages that are not plain.
  if (!ctx.req.desktop && variant != AuthVariant::plain) {
    top.add(a("/site").cls("auth__back")(shell::icon("chevron-left", "icon--sm"), text("Voltar ao site")));
  }
  column.add(std::move(top));
  // Whatever the content, it is always wrapped in the element with id kAuthContentId.
  column.add(div().cls("auth__card")(div().id(kAuthContentId)(std::move(content))));
  Node body = div().cls(variant == AuthVariant::plain ? "auth auth--plain" : "auth");
  if (variant != AuthVariant::plain) body.add(sidePanel(variant));
  body.add(std::move(column));
  shell::PageMeta m = meta;
  // Account pages default to "noindex, nofollow" unless the caller set robots.
  if (m.robots.empty()) m.robots = "noindex, nofollow";
  // A polite live region with id toasts follows the layout, for status messages.
  return shell::page(ctx, m, fragment(std::move(body), div().cls("toasts").id("toasts").attr("role", "status").attr("aria-live", "polite")),
              status);
}

web::Response authAnswer(const shell::RequestContext& ctx, AuthVariant variant, const shell::PageMeta& meta, Node content) {
  // htmx requests get only the content's HTML, with no layout or side panel. The full page calls
  // authPage without a status, so its default status applies.
  if (ctx.req.isHtmx()) return web::Response::html(content.str());
  return authPage(ctx, variant, meta, std::move(content));
}

Node strengthMeter(std::string_view password, std::string_view id) {
  Node meter = div().cls("strength").id(id).attr("aria-live", "polite");
  // An empty password gives an empty live region, so the meter clears but its element stays.
  if (password.empty()) return meter;
  const auto s = passwordStrength(password);
  Node bars = div().cls("strength__bars").attr("aria-hidden", "true");
  // There are always five bars, and the first score bars take the tone. E.g. score 3 colours three
  // bars "warning" and leaves two plain.
  for (int i = 0; i < 5; ++i) {
    Node bar = span().cls("strength__bar");
    if (i < s.score) bar.cls("tone-" + std::string(strengthTone(s.score)));
    bars.add(std::move(bar));
  }
  // The bars are aria-hidden, so the live region announces only the label.
  meter(std::move(bars), span(std::string(s.label)).cls("strength__label small"));
  return meter;
}

}  // namespace nimbora::accounts::ui
