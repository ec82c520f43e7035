/*
 * Builds the public "Nimbora+ para Windows" download page from the deployment settings.
 * installerButton chooses between a link to the configured installer and a disabled button.
 * downloadPage puts that button, a version line, the install steps and two info cards into one
 * main element. It hands them to the shell's page() with indexing allowed and "/download" as the
 * canonical path.
 */
#include "client/shell/download_page.hpp"

#include "client/shell/pages.hpp"

namespace nimbora::shell {

using namespace web::html;

// An empty installerUrl gives a disabled button whose title says the address is not configured, so
// the page still renders with its layout intact when no installer is set.
Node installerButton(const core::Deployment& d) {
  if (d.installerUrl.empty()) {
    return std::move(button("Descarregar para Windows")
                         .cls("btn btn--primary btn--lg")
                         .attr("type", "button")
                         .flag("disabled")
                         .attr("title", "O endereço do instalador não está configurado."));
  }
  // The link carries data-installer="1", which is set only when an installer address exists.
  return std::move(a(d.installerUrl).cls("btn btn--primary btn--lg").attr("data-installer", "1").text("Descarregar para Windows"));
}

// Every varying part comes from the deployment settings (installer address and size text) or from
// core constants (product name, version, producer brand, installer file name).
web::Response downloadPage(RequestContext& ctx) {
  const auto& d = ctx.settings();
  const std::string product(core::productName);
  // The line is "Versão <version> · Windows 10 e 11 (64 bits) · cerca de <size text> · <brand>",
  // and the size is shown as configured, without any formatting.
  const std::string versionLine = "Versão " + std::string(core::version) + " · Windows 10 e 11 (64 bits) · cerca de " +
                                  d.installerSizeText + " · " + std::string(core::producerBrand);

  Node steps = ol().cls("steps")(
      li()(text("Abra o ficheiro "), strong(std::string(core::installerFileName)), text(".")),
      li()(text("Se o Windows mostrar «O Windows protegeu o seu PC», escolha "), strong("Mais informações"),
           text(" e depois "), strong("Executar mesmo assim"),
           text(". O aviso aparece porque o instalador ainda não tem assinatura digital da Microsoft.")),
      li("A instalação não pede permissões de administrador e cria o atalho «Nimbora+» no menu Iniciar."),
      li("Abra o Nimbora+ e entre com o email e a palavra-passe da sua conta."));

  Node body = main().cls("page page--narrow download").id("conteudo")(
      header().cls("download__hero")(
          img("/brand/emblema.png", "").cls("download__emblem").attr("width", 56).attr("height", 56),
          h1(product + " para Windows"),
          p("A mesma conta e os mesmos dados do site, numa aplicação própria no seu computador.").cls("lead"),
          installerButton(d), p(versionLine).cls("muted small").attr("data-testid", "versao")),
      section().cls("card")(h2("Como instalar"), std::move(steps)),
      div().cls("grid grid--2")(
          section().cls("card")(h2("Precisa de internet"),
                                p("Nesta versão, a aplicação funciona ligada à internet, como o site. O trabalho sem "
                                  "internet chega numa próxima versão.")),
          section().cls("card")(h2("Os mesmos dados"),
                                p("Tudo o que faz na aplicação aparece no site e vice-versa. As regras de segurança e de "
                                  "sessão são as mesmas."))),
      nav().cls("download__links")(a("/login").text("Use o Nimbora+ no navegador"), a("/registo").text("Criar conta")));

  // The robots value "index, follow" lets search engines list the page, unlike pages that set no
  // such option, and theme "light" fixes the colour scheme for this page.
  return page(ctx,
              {.title = "Nimbora+ para Windows · Download",
               .description = "Descarregue o Nimbora+ para Windows 10 e 11: faturação, ponto de venda e SAF-T numa "
                              "aplicação própria no seu computador.",
               .robots = "index, follow",
               .canonicalPath = "/download",
               .theme = "light"},
              std::move(body));
}

}  // namespace nimbora::shell
