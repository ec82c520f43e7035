/*
 * Renders the public text pages and two notice screens. termsPage and privacyPage build their
 * sections with section() and pass them to publicTextPage, which adds the public header and hands
 * the whole body to page(). referralPage is drawn inside the application layout by layoutPage, and
 * adminPage is a bare page(). The texts are fixed; only the producer's name in the terms comes
 * from the deployment settings.
 */
#include "client/shell/public_pages.hpp"

#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/shell/pages.hpp"

namespace nimbora::shell {

using namespace web::html;

namespace {

Node section(const std::string& heading, std::initializer_list<std::string> paragraphs) {
  // Writes one h2, then one paragraph per string in the order given; an empty list gives a heading
  // alone.
  Node s = el("section").cls("prose__section")(h2(heading));
  for (const auto& para : paragraphs) s.add(p(para));
  return s;
}

}  // namespace

web::Response publicTextPage(RequestContext& ctx, const std::string& titleText, const std::string& lead, Node content,
                             const std::string& canonicalPath) {
  // The header's links lead to the other public pages and to sign-in, so each text page links to
  // its siblings.
  Node body = fragment(
      header().cls("public-header")(a("/site").cls("public-header__brand")(img("/brand/emblema.png", "").attr("width", 28).attr("height", 28),
                                                                          span(std::string(core::productName))),
                                    nav().cls("public-header__links")(a("/vocabulario").text("Vocabulário"), a("/termos").text("Termos"),
                                                                      a("/privacidade").text("Privacidade"),
                                                                      a("/login").cls("btn btn--primary").text("Entrar"))),
      main().cls("page page--narrow prose").id("conteudo")(h1(titleText), p(lead).cls("lead"), std::move(content)));
  // Text pages are indexable and always light, whatever the profile stores. They get a canonical
  // address when the site address is set.
  return page(ctx, {.title = titleText + " · Nimbora+", .robots = "index, follow", .canonicalPath = canonicalPath, .theme = "light"},
              std::move(body));
}

web::Response termsPage(RequestContext& ctx) {
  const auto& s = ctx.settings();
  // The deployment's legal name wins; when it is unset, the producer brand constant is named
  // instead.
  const std::string producer = s.producerLegalName.empty() ? std::string(core::producerBrand) : s.producerLegalName;
  Node content = fragment(
      section("O serviço", {"O Nimbora+ é um programa de faturação para empresas em Angola: emite documentos comerciais com IVA, "
                            "regista pagamentos, exporta o ficheiro SAF-T (AO) e comunica faturas eletrónicas à AGT.",
                            "O serviço é prestado por " + producer + "."}),
      section("A sua conta", {"Cada utilizador é responsável pela sua palavra-passe e pelos acessos que concede a outros utilizadores da "
                              "empresa. Ative a verificação em dois passos para proteger a conta."}),
      section("Os seus documentos", {"Os documentos emitidos não podem ser alterados nem apagados: corrigem-se com notas de crédito ou de "
                                     "débito, ou anulam-se nos termos da lei. A empresa é responsável pela exatidão dos dados que emite."}),
      section("Disponibilidade", {"Fazemos o possível para manter o serviço sempre disponível. Os seus dados podem ser exportados em "
                                  "qualquer momento, também numa conta suspensa."}));
  // The canonical path matches the route this page is registered on.
  return publicTextPage(ctx, "Termos de utilização", "As regras de utilização do Nimbora+.", std::move(content), "/termos");
}

web::Response privacyPage(RequestContext& ctx) {
  // Four fixed sections; nothing here reads settings or the session.
  Node content = fragment(
      section("Que dados tratamos", {"Os dados da sua conta (nome, email), os dados da empresa e os documentos, clientes, produtos e "
                                     "movimentos que regista no programa."}),
      section("Para quê", {"Apenas para prestar o serviço: emitir e guardar documentos, cumprir as obrigações fiscais perante a AGT e "
                           "dar apoio quando o pede."}),
      section("Onde ficam", {"Na versão de demonstração, os dados ficam apenas neste computador. Na versão ligada ao serviço, ficam no "
                             "nosso servidor, protegidos por regras de acesso por empresa e utilizador."}),
      section("Os seus direitos", {"Pode consultar, exportar e corrigir os seus dados, e pedir a eliminação da conta quando a lei não "
                                   "obrigar a guardá-los."}));
  return publicTextPage(ctx, "Política de privacidade", "Como tratamos os dados da sua empresa.", std::move(content), "/privacidade");
}

web::Response referralPage(RequestContext& ctx) {
  // Unlike the public text pages, this one sits in the signed-in layout and sets no robots or
  // canonical value.
  Node body = div().cls("page page--narrow")(
      header().cls("page-header")(h1("Indique e ganhe"), p("Recomende o Nimbora+ a outras empresas.").cls("muted")),
      div().cls("panel")(div().cls("panel__body")(
          p("Por cada empresa que aderir com a sua indicação, recebe 20% de desconto na sua próxima mensalidade."),
          p("O programa de indicações precisa do serviço online do Nimbora+ e não está disponível nesta versão de demonstração.")
              .cls("muted small"))));
  // Reaching this page still depends on the settingsManage guard that its route applies.
  return layoutPage(ctx, {.title = "Indique e ganhe · Nimbora+"}, std::move(body));
}

web::Response adminPage(RequestContext& ctx) {
  // The body makes no access check of its own and only explains that the console is unavailable
  // here.
  Node body = main().cls("page page--center").id("conteudo")(div().cls("empty-state")(
      icon("lock", "icon--lg"), h1("Consola da plataforma"),
      p("A consola da plataforma precisa do serviço online do Nimbora+ e verifica os seus próprios acessos. Nesta versão não está disponível."),
      a("/").cls("btn btn--primary").text("Voltar ao Início")));
  // The status stays at the default 200, and the page is kept out of search indexes.
  return page(ctx, {.title = "Consola da plataforma · Nimbora+", .robots = "noindex, nofollow"}, std::move(body));
}

}  // namespace nimbora::shell
