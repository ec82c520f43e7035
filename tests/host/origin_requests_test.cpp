/*
 * Checks how the host serves its custom-scheme origin through the web client. originTarget reduces
 * a URI to path and query only when its authority matches the origin exactly. toWebRequest turns a
 * raw request into a desktop web request, and redirectTarget resolves a response's Location
 * against the page that produced it. serveOrigin runs the whole app on such a request. The last
 * test covers the per-user data folder and the host description, feeding the environment through a
 * lookup function instead of real variables.
 */
#include "host/core/origin_requests.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/description.hpp"
#include "tests/support/world.hpp"

namespace nimbora::host {
namespace {

constexpr std::string_view kOrigin = "nimbora://app";

TEST(OriginRequests, TargetOnlyForTheOrigin) {
  struct Case {
    const char* uri;
    std::optional<std::string> target;
  };
  // The fragment is dropped and the query kept. apple and app.evil must fail, so a host that only
  // begins with app does not count.
  const Case cases[] = {
      {"nimbora://app/login", "/login"},
      {"nimbora://app", "/"},
      {"nimbora://app/", "/"},
      {"nimbora://app?x=1", "/?x=1"},
      {"nimbora://app/clientes/12?aba=conta#topo", "/clientes/12?aba=conta"},
      {"nimbora://apple/login", std::nullopt},
      {"nimbora://app.evil/login", std::nullopt},
      {"https://app/login", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(originTarget(c.uri, kOrigin), c.target) << c.uri;
}

TEST(OriginRequests, FormPostBecomesADesktopRequest) {
  OriginRequest in{"POST", "nimbora://app/clientes?pagina=2", {{"Content-Type", "application/x-www-form-urlencoded"}},
                   "nome=Jo%C3%A3o+Manuel&nif=5000"};
  // The query feeds queryParam while the url-encoded body feeds formValue, decoded so that +
  // becomes a space and %C3%A3 becomes ã.
  auto req = toWebRequest(in, kOrigin);
  ASSERT_TRUE(req);
  EXPECT_TRUE(req->desktop);
  EXPECT_EQ(req->method, "POST");
  EXPECT_EQ(req->path, "/clientes");
  EXPECT_EQ(req->queryParam("pagina"), "2");
  EXPECT_EQ(req->formValue("nome"), "João Manuel");
  EXPECT_EQ(req->formValue("nif"), "5000");
  EXPECT_FALSE(toWebRequest({"GET", "nimbora://outra/login", {}, {}}, kOrigin));
}

TEST(OriginRequests, RedirectTargets) {
  struct Case {
    int status;
    const char* location;
    const char* from;
    std::optional<std::string> to;
  };
  // Relative locations resolve as in a browser: /path replaces path and query, and a bare name
  // replaces the last segment (novo becomes recibo). ?query keeps the path, and //host borrows the
  // current scheme. A 200 or a missing Location gives nothing.
  const Case cases[] = {
      {302, "/login", "nimbora://app/site", "nimbora://app/login"},
      {303, "/documentos?x=1", "nimbora://app/documentos/novo?y=2", "nimbora://app/documentos?x=1"},
      {302, "recibo", "nimbora://app/documentos/novo", "nimbora://app/documentos/recibo"},
      {302, "?aba=2", "nimbora://app/clientes/1?aba=1", "nimbora://app/clientes/1?aba=2"},
      {301, "nimbora://app/x", "nimbora://app/y", "nimbora://app/x"},
      {302, "https://exemplo.ao/", "nimbora://app/y", "https://exemplo.ao/"},
      {302, "//exemplo.ao/a", "nimbora://app/y", "nimbora://exemplo.ao/a"},
      {200, "/login", "nimbora://app/site", std::nullopt},
      {302, "", "nimbora://app/site", std::nullopt},
  };
  for (const auto& c : cases) {
    web::Response r;
    r.status = c.status;
    // An empty location in the table means the header is never set, testing the missing-header
    // path.
    if (*c.location) r.header("Location", c.location);
    EXPECT_EQ(redirectTarget(r, c.from), c.to) << c.location << " from " << c.from;
  }
}

class ServeOriginTest : public ::testing::Test {
 protected:
  test::World world{{.wholeApp = true}};
};

TEST_F(ServeOriginTest, TheClientAnswersTheOrigin) {
  app::App& app = world.app();

  web::Response login = serveOrigin(app, {"GET", "nimbora://app/login", {}, {}}, kOrigin);
  EXPECT_EQ(login.status, 200);
  EXPECT_NE(login.body.find("Entrar"), std::string::npos);
  // Only showing the sign-in page sets no cookie.
  EXPECT_EQ(login.headerValue("Set-Cookie"), "");

  // Inside the host the public site's start page leads to the sign-in.
  web::Response site = serveOrigin(app, {"GET", "nimbora://app/site", {}, {}}, kOrigin);
  EXPECT_EQ(redirectTarget(site, "nimbora://app/site"), "nimbora://app/login");

  web::Response script = serveOrigin(app, {"GET", "nimbora://app/js/links.js", {}, {}}, kOrigin);
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.body.find("nimboraHost"), std::string::npos);

  // A foreign authority gets 400, a headerless POST 403, and a body one byte over kMaxRequestBody
  // 413.
  EXPECT_EQ(serveOrigin(app, {"GET", "nimbora://outra/login", {}, {}}, kOrigin).status, 400);
  EXPECT_EQ(serveOrigin(app, {"POST", "nimbora://app/login", {}, "a=1"}, kOrigin).status, 403);
  OriginRequest huge{"POST", "nimbora://app/login", {}, std::string(kMaxRequestBody + 1, 'x')};
  EXPECT_EQ(serveOrigin(app, std::move(huge), kOrigin).status, 413);
}

TEST(Description, PerUserDataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // XDG_DATA_HOME counts only when absolute. A relative, unset or empty value falls back to
  // HOME/.local/share, and the application id is appended in every case.
  const Case cases[] = {
      {"/dados", "/home/ana", "/dados/ao.nimbora.desktop"},
      {"relativo", "/home/ana", "/home/ana/.local/share/ao.nimbora.desktop"},
      {nullptr, "/home/ana", "/home/ana/.local/share/ao.nimbora.desktop"},
      {"", "/home/ana", "/home/ana/.local/share/ao.nimbora.desktop"},
  };
  for (const auto& c : cases) {
    // Environment maps a variable name to a C string, with nullptr meaning unset.
    Environment env = [&c](const char* name) -> const char* {
      if (std::string_view(name) == "XDG_DATA_HOME") return c.xdg;
      if (std::string_view(name) == "HOME") return c.home;
      return nullptr;
    };
    EXPECT_EQ(userDataDir(env, "ao.nimbora.desktop"), c.expected);
  }
  Description d = describe([](const char* name) -> const char* {
    return std::string_view(name) == "XDG_DATA_HOME" ? "/dados" : nullptr;
  });
  EXPECT_EQ(d.applicationId, "ao.nimbora.desktop");
  EXPECT_EQ(d.startUrl(), "nimbora://app/login");
  EXPECT_EQ(d.window.title, "Nimbora+");
  EXPECT_EQ(d.webViewDataDir, "/dados/ao.nimbora.desktop/webview/data");
  EXPECT_EQ(d.commands, (std::vector<std::string>{"local_key", "plugin:opener|open_url"}));
}

}  // namespace
}  // namespace nimbora::host
