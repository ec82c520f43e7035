#include "client/shell/routes.hpp"

#include "client/shell/download_page.hpp"
#include "client/shell/help_page.hpp"
#include "client/shell/pages.hpp"

namespace nimbora {

using namespace web::html;

namespace {

struct Placeholder {
  const char* pattern;
  const char* title;
  bool signedIn;  // inside the main layout (robots "noindex, nofollow")
};

// Screens still to come: each shows its title until its feature lands.
constexpr Placeholder kPlaceholders[] = {
    {"/login", "Entrar", false},
    {"/registo", "Criar conta", false},
    {"/verificar-email", "Verificar email", false},
    {"/recuperar", "Recuperar palavra-passe", false},
    {"/redefinir", "Nova palavra-passe", false},
    {"/empresas", "Empresas", false},
    {"/convite/:token", "Convite", false},
    {"/f/:token", "Documento partilhado", false},
    {"/termos", "Termos de utilização", false},
    {"/vocabulario", "Vocabulário", false},
    {"/privacidade", "Privacidade", false},
    {"/admin", "Consola da plataforma", false},
    {"/", "Início", true},
    {"/documentos", "Documentos", true},
    {"/documentos/novo", "Novo documento", true},
    {"/documentos/recibo", "Registar recibo", true},
    {"/documentos/:id/editar", "Editar documento", true},
    {"/documentos/:id", "Documento", true},
    {"/clientes", "Clientes", true},
    {"/clientes/:id", "Cliente", true},
    {"/produtos", "Produtos", true},
    {"/vendas", "Vender", true},
    {"/fornecedores", "Fornecedores", true},
    {"/compras", "Compras", true},
    {"/transacoes", "Pagamentos", true},
    {"/inventario", "Stock", true},
    {"/afiliados", "Indique e ganhe", true},
    {"/fiscal", "Fiscal e contas", true},
    {"/contabilidade", "Contabilidade", true},
    {"/agt", "Estado na AGT", true},
    {"/saft", "SAF-T (AO)", true},
    {"/templates", "Modelos de fatura", true},
    {"/templates/:id", "Designer de modelo", true},
    {"/definicoes/*", "Configurações", true},
};

RouteHandler placeholder(const Placeholder& screen) {
  std::string titleText = screen.title;
  bool inside = screen.signedIn;
  return [titleText, inside](RequestContext& ctx) {
    Node body = main().cls("page").id("conteudo")(
        header().cls("page-header")(h1(titleText)),
        p("Este ecrã está em preparação.").cls("muted"));
    return page(ctx, {.title = titleText + " · Nimbora+", .robots = inside ? "noindex, nofollow" : ""}, std::move(body));
  };
}

RouteHandler redirectTo(std::string target, bool keepQuery) {
  return [target, keepQuery](RequestContext& ctx) {
    std::string to = target;
    if (keepQuery && !ctx.req.queryString.empty()) to += "?" + ctx.req.queryString;
    web::Response r = web::Response::redirect(to, 302);
    if (ctx.req.isHtmx()) r.hxRedirect(to);
    return r;
  };
}

}  // namespace

std::string startRoute(const web::Request& req) { return req.desktop ? "/login" : "/site"; }

void registerShellRoutes(AppRouter& router) {
  router.get("/site", [](RequestContext& ctx) {
    if (ctx.req.desktop) return redirectTo("/login", false)(ctx);
    Node body = main().cls("page page--center").id("conteudo")(
        div().cls("hero")(h1(std::string(settings::productName)),
                          p("Faturação certificada, ponto de venda e SAF-T (AO) para empresas angolanas."),
                          div().cls("hero__actions")(a("/login").cls("btn btn--primary").text("Entrar"),
                                                     a("/registo").cls("btn").text("Criar conta"),
                                                     a("/download").cls("btn btn--ghost").text("App para Windows"))));
    return page(ctx, {.title = "Nimbora+ · Faturação para Angola", .robots = "index, follow", .canonicalPath = "/site"},
                std::move(body));
  });
  router.get("/download", downloadPage);
  router.get("/ajuda", helpPage);
  router.get("/artigos", redirectTo("/produtos", true));
  router.get("/verificar-conta", redirectTo("/transacoes", false));
  router.get("/pagamentos", redirectTo("/transacoes", false));
  for (const auto& screen : kPlaceholders) router.get(screen.pattern, placeholder(screen));
}

}  // namespace nimbora
