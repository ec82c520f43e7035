/*
 * Renders the help page inside the plain page frame, not the signed-in layout, from two cards: the
 * desktop program section and the support contacts. Both cards read the deployment settings
 * through ctx.settings() and branch on ctx.req.desktop.
 */
#include "client/shell/help_page.hpp"

#include "client/shell/download_page.hpp"
#include "client/shell/pages.hpp"

namespace nimbora::shell {

using namespace web::html;

namespace {

Node desktopSection(const RequestContext& ctx) {
  const auto& d = ctx.settings();
  Node s = section().cls("card").attr("aria-labelledby", "ajuda-windows");
  s.add(h2(std::string(core::productName) + " para Windows").id("ajuda-windows"));
  // Inside the desktop app only the running version is shown; the early return skips the installer
  // button and the install link.
  if (ctx.req.desktop) {
    s.add(p("Está a usar a app para Windows, versão " + std::string(core::version) +
            ". As atualizações descarregam-se na mesma página do site."));
    return s;
  }
  s.add(p("A mesma conta e os mesmos dados, numa aplicação própria no computador. Windows 10 e 11 (64 bits), cerca de " +
          d.installerSizeText + ". Nesta versão precisa de internet."));
  s.add(div().cls("actions")(installerButton(d),
                             a("/download").cls("btn").attr("target", "_blank").attr("rel", "noopener").text("Como instalar")));
  return s;
}

Node supportSection(const RequestContext& ctx) {
  const auto& d = ctx.settings();
  Node contacts = dl().cls("facts");
  // Each contact row appears only when its setting is non-empty, so with neither setting present
  // the list renders with no rows.
  if (!d.supportEmail.empty()) contacts(dt("Email"), dd()(a("mailto:" + d.supportEmail).text(d.supportEmail)));
  if (!d.supportPhone.empty()) contacts(dt("Telefone"), dd()(a("tel:" + d.supportPhone).text(d.supportPhone)));
  const std::string versionLine = std::string(core::productName) + " " + std::string(core::version) + " · " +
                                  (ctx.req.desktop ? "app para Windows" : "navegador");
  return section().cls("card")(h2("Contactos e dados para o apoio"), std::move(contacts),
                               p(versionLine).cls("muted small").attr("data-testid", "dados-apoio"));
}

}  // namespace

web::Response helpPage(RequestContext& ctx) {
  Node body = main().cls("page page--narrow").id("conteudo")(
      header().cls("page-header")(h1("Ajuda e apoio"), p("App Windows e contactos").cls("muted")),
      desktopSection(ctx), supportSection(ctx));
  // page is the plain frame; the robots value keeps the help page out of search indexes.
  return page(ctx, {.title = "Ajuda e apoio · Nimbora+", .robots = "noindex, nofollow"}, std::move(body));
}

}  // namespace nimbora::shell
