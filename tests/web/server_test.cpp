// The web edition end to end over a real socket: what reaches App::handle, and what a hostile
// or broken client gets back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "client/app/app.hpp"
#include "client/web/security.hpp"
#include "client/web/server.hpp"
#include "tests/support/world.hpp"

namespace web = nimbora::web;

namespace {

struct Reply {
  int status = 0;
  std::string raw;
  std::string header(const std::string& name) const {
    std::smatch m;
    std::regex re("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(raw, m, re) ? m[1].str() : std::string();
  }
};

class WebEdition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new nimbora::test::World({.wholeApp = true});
    app_ = &world_->app();
    server_ = new web::Server([](web::Request& r) { return app_->handle(r); }, {.port = 0, .log = false});
    port_ = server_->bind();
    ASSERT_GT(port_, 0);
    thread_ = new std::thread([] { server_->run(); });
  }
  static void TearDownTestSuite() {
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
    delete world_;
  }

  // Sends raw bytes and reads the answer until the server closes or stops talking.
  static Reply send(const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Reply r;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return r;
    }
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    // Read one whole answer: the server may keep the connection open after it.
    char buf[8192];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
      r.raw.append(buf, static_cast<size_t>(n));
      size_t headEnd = r.raw.find("\r\n\r\n");
      if (headEnd == std::string::npos) continue;
      std::smatch m;
      std::string head = r.raw.substr(0, headEnd + 2);
      size_t length = 0;
      if (std::regex_search(head, m, std::regex("\r\nContent-Length: (\\d+)\r\n", std::regex::icase))) {
        length = std::stoul(m[1].str());
      }
      if (r.raw.size() >= headEnd + 4 + length) break;
    }
    ::close(fd);
    if (r.raw.rfind("HTTP/1.1 ", 0) == 0) r.status = std::stoi(r.raw.substr(9, 3));
    return r;
  }
  static Reply get(const std::string& target, const std::string& extra = "") {
    return send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n");
  }
  static Reply post(const std::string& target, const std::string& body, const std::string& extra = "",
                    const std::string& type = "application/x-www-form-urlencoded") {
    return send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + type +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body);
  }

  static inline nimbora::test::World* world_ = nullptr;
  static inline nimbora::app::App* app_ = nullptr;
  static inline web::Server* server_ = nullptr;
  static inline std::thread* thread_ = nullptr;
  static inline int port_ = 0;
};

TEST_F(WebEdition, SignedOutVisitorsOfLayoutRoutesGoToTheStartRoute) {
  for (const char* path : {"/clientes/abc", "/", "/definicoes/series", "/nada/aqui"}) {
    auto r = get(path);
    EXPECT_EQ(r.status, 302) << path;
    EXPECT_EQ(r.header("Location"), "/site") << path;
  }
  auto htmx = get("/documentos", "HX-Request: true\r\n");
  EXPECT_EQ(htmx.header("HX-Redirect"), "/site");
  EXPECT_EQ(get("/site").status, 200);

  auto artigos = get("/artigos?q=AGUA&pagina=2");
  EXPECT_EQ(artigos.status, 302);
  EXPECT_EQ(artigos.header("Location"), "/produtos?q=AGUA&pagina=2");
  EXPECT_EQ(get("/pagamentos").header("Location"), "/transacoes");
}

TEST_F(WebEdition, BadInputGetsA4xxAndNothingElse) {
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"dot-dot", "GET /../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"encoded dot-dot", "GET /css/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"backslash", "GET /css\\..\\app.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"nul", "GET /a%00b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"long path", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"very long path", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"long header", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\nConnection: close\r\n\r\n"},
      {"unknown method", "BREW / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"garbage", "\x01\x02 nonsense\r\n\r\n"},
      {"bad form", "POST /clientes HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                   "application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\nnome=%Z"},
      {"bad json", "POST /clientes HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                   "application/json\r\nContent-Length: 5\r\n\r\n{\"a\":"},
      {"bad multipart", "POST /clientes HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: multipart/form-data; "
                        "boundary=zz\r\nContent-Length: 9\r\n\r\n--zz\r\nxyz"},
  };
  for (const auto& c : cases) {
    auto r = send(c.request);
    EXPECT_GE(r.status, 400) << c.name;
    EXPECT_LT(r.status, 500) << c.name;
  }
  // Still serving after all that.
  EXPECT_EQ(get("/login").status, 200);
}

TEST_F(WebEdition, StateChangesNeedTheProfilesCsrfToken) {
  auto first = get("/login");
  const std::string setCookie = first.header("Set-Cookie");
  ASSERT_NE(setCookie.find("nimbora_perfil="), std::string::npos);
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos);
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.raw, m, std::regex("name=\"csrf-token\" content=\"([0-9a-f]+)\"")));
  const std::string token = m[1].str();

  // A known profile is not given a new cookie.
  EXPECT_EQ(get("/login", "Cookie: " + cookie + "\r\n").header("Set-Cookie"), "");

  EXPECT_EQ(post("/login", "email=a", "Cookie: " + cookie + "\r\n").status, 403);
  EXPECT_EQ(post("/login", "email=a", "Cookie: " + cookie + "\r\nX-CSRF-Token: " + std::string(64, '0') + "\r\n").status,
            403);
  EXPECT_EQ(post("/login", "email=a", "X-CSRF-Token: " + token + "\r\n").status, 403) << "token without its profile";
  // With the token the request passes the check and reaches the sign-in form (200, not 403).
  EXPECT_EQ(post("/login", "email=a", "Cookie: " + cookie + "\r\nX-CSRF-Token: " + token + "\r\n").status, 200);
  EXPECT_EQ(post("/login", "_csrf=" + token + "&email=a", "Cookie: " + cookie + "\r\n").status, 200);
  // A long form (a document of many lines) is read whole, not refused for its size.
  EXPECT_EQ(post("/login", "_csrf=" + token + "&email=a&notas=" + std::string(200000, 'x'), "Cookie: " + cookie + "\r\n").status,
            200);
}

TEST_F(WebEdition, AssetsArriveWithTheirTypeCompressedWhenAccepted) {
  auto js = get("/js/links.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(js.raw.find("installLinkPolicy"), std::string::npos);

  auto br = get("/vendor/htmx.min.js", "Accept-Encoding: gzip, br\r\n");
  EXPECT_EQ(br.header("Content-Encoding"), "br");
  EXPECT_EQ(get("/robots.txt").header("Content-Type"), "text/plain; charset=utf-8");
}

}  // namespace
