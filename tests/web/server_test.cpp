// The web edition end to end over a real socket: what reaches App::handle, and what a hostile
// or broken client gets back. Then the transport on its own, with a handler that echoes: framing,
// limits, deadlines, connection caps, binding and stopping.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/app/app.hpp"
#include "client/web/security.hpp"
#include "client/web/server.hpp"
#include "tests/support/world.hpp"

namespace web = nimbora::web;

namespace {

using namespace std::chrono_literals;

// A parsed answer: its status, 0 when none arrived, and the raw bytes from which headers and body
// are read on demand.
struct Reply {
  int status = 0;
  std::string raw;
  std::string header(const std::string& name) const {
    auto all = headers(name);
    return all.empty() ? std::string() : all.front();
  }
  std::vector<std::string> headers(const std::string& name) const {
    std::vector<std::string> out;
    // Each header is matched by the CRLF before its name, case-insensitively. The status line has
    // no CRLF before it, so it is never taken as a header. The head stops at the CRLF ending the
    // last header, so body text cannot match.
    std::regex re("\r\n" + name + ": ([^\r]*)", std::regex::icase);
    const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
    for (std::sregex_iterator it(head.begin(), head.end(), re), end; it != end; ++it) out.push_back((*it)[1].str());
    return out;
  }
  std::string body() const {
    // The body is everything after the blank line, or empty when there is no blank line.
    size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
  }
};

// A client socket on loopback. `from` picks its source address (127.0.0.2, ...), so limits per
// client address can be tried from one machine.
class Client {
 public:
  // Binding the local end to from before connect sets the source address. A five-second
  // SO_RCVTIMEO makes every recv give up instead of hanging.
  explicit Client(int port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connected_ is false if either bind or connect fails; sends on such a socket then fail
    // quietly.
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. A failed or zero-length send drops
      // the rest of the bytes.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // One answer: its header and its Content-Length body (none after HEAD). Status 0 when the
  // connection ends or goes quiet first. What follows it stays for the next read.
  Reply read(bool head = false) {
    Reply r;
    while (true) {
      size_t headEnd = pending_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // The status is read from bytes 9 to 11 of "HTTP/1.x NNN". Anything else gives -1, which
        // is later raised to 0.
        int status = pending_.rfind("HTTP/1.", 0) == 0 && pending_.size() > 12 ? std::stoi(pending_.substr(9, 3)) : -1;
        size_t length = 0;
        std::smatch m;
        std::string headText = pending_.substr(0, headEnd + 2);
        // Without Content-Length, or after HEAD, the answer ends at the blank line.
        if (!head && std::regex_search(headText, m, std::regex("\r\nContent-Length: (\\d+)\r\n", std::regex::icase))) {
          length = std::stoul(m[1].str());
        }
        // Only a complete answer is taken. Bytes past it stay in pending_ for the next read, which
        // is how two pipelined answers are split apart.
        if (pending_.size() >= headEnd + 4 + length) {
          r.raw = pending_.substr(0, headEnd + 4 + length);
          pending_.erase(0, r.raw.size());
          r.status = std::max(status, 0);
          return r;
        }
      }
      char buf[8192];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // On close or timeout the partial bytes are returned raw with status 0.
      if (n <= 0) {
        r.raw = std::move(pending_);
        return r;
      }
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

  // True when the server ends the connection (end of stream or reset) before the read timeout;
  // whatever it still sends is dropped.
  bool closedByServer() {
    char buf[4096];
    while (true) {
      // Incoming data keeps the loop going. Only end of stream or a reset counts as closed; the
      // timeout error gives false.
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  // Bytes received but not yet handed out by read.
  std::string pending_;
};

// One whole application and one server are shared by every test in the suite. SetUpTestSuite
// starts them on a free port and TearDownTestSuite stops them.
class WebEdition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new nimbora::test::World({.wholeApp = true});
    app_ = &world_->app();
    // Port 0 lets bind pick a free port and return it; log false keeps test output quiet.
    server_ = new web::Server([](web::Request& r) { return app_->handle(r); }, {.port = 0, .log = false});
    port_ = server_->bind();
    ASSERT_GT(port_, 0);
    // run blocks while serving, so it gets its own thread.
    thread_ = new std::thread([] { server_->run(); });
  }
  static void TearDownTestSuite() {
    // stop must come before join, since join waits for run to return.
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
    delete world_;
  }

  // Sends raw bytes and reads one answer.
  static Reply send(const std::string& bytes) {
    Client c(port_);
    c.send(bytes);
    return c.read();
  }
  static Reply get(const std::string& target, const std::string& extra = "") {
    // Connection: close gives each helper request its own connection, which the server ends after
    // one answer.
    return send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n");
  }
  static Reply post(const std::string& target, const std::string& body, const std::string& extra = "",
                    const std::string& type = "application/x-www-form-urlencoded") {
    // Content-Length is computed from the body, so the server reads exactly that many bytes.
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
  // Signed-out requests to layout paths, known or not, redirect to /site. The htmx request gets
  // HX-Redirect in place of Location.
  for (const char* path : {"/clientes/abc", "/", "/definicoes/series", "/nada/aqui"}) {
    auto r = get(path);
    EXPECT_EQ(r.status, 302) << path;
    EXPECT_EQ(r.header("Location"), "/site") << path;
  }
  auto htmx = get("/documentos", "HX-Request: true\r\n");
  EXPECT_EQ(htmx.header("HX-Redirect"), "/site");
  EXPECT_EQ(get("/site").status, 200);

  // Old addresses redirect to their new routes, and the query string is carried over.
  auto artigos = get("/artigos?q=AGUA&pagina=2");
  EXPECT_EQ(artigos.status, 302);
  EXPECT_EQ(artigos.header("Location"), "/produtos?q=AGUA&pagina=2");
  EXPECT_EQ(get("/pagamentos").header("Location"), "/transacoes");
}

// Each case must get a 4xx answer. A 5xx, or a connection dropped with status 0, fails the check.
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

// The first visit sets the profile cookie and embeds the matching CSRF token in a csrf-token meta
// tag; only that cookie with that token passes.
TEST_F(WebEdition, StateChangesNeedTheProfilesCsrfToken) {
  auto first = get("/login");
  const std::string setCookie = first.header("Set-Cookie");
  ASSERT_NE(setCookie.find("nimbora_perfil="), std::string::npos);
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Lax"), std::string::npos);
  // Only name=value is kept, without the attributes, to be sent back as a Cookie header.
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.raw, m, std::regex("name=\"csrf-token\" content=\"([0-9a-f]+)\"")));
  const std::string token = m[1].str();

  // A known profile is not given a new cookie.
  EXPECT_EQ(get("/login", "Cookie: " + cookie + "\r\n").header("Set-Cookie"), "");

  // These get 403: no token, a well-formed but wrong token of 64 zeros, and the right token with
  // no cookie.
  EXPECT_EQ(post("/login", "email=a", "Cookie: " + cookie + "\r\n").status, 403);
  EXPECT_EQ(post("/login", "email=a", "Cookie: " + cookie + "\r\nX-CSRF-Token: " + std::string(64, '0') + "\r\n").status,
            403);
  EXPECT_EQ(post("/login", "email=a", "X-CSRF-Token: " + token + "\r\n").status, 403) << "token without its profile";
  // With the token the request passes the check and reaches the sign-in form (200, not 403).
  EXPECT_EQ(post("/login", "email=a", "Cookie: " + cookie + "\r\nX-CSRF-Token: " + token + "\r\n").status, 200);
  EXPECT_EQ(post("/login", "_csrf=" + token + "&email=a", "Cookie: " + cookie + "\r\n").status, 200);
  // A long form (a document of many lines) is read whole, not refused for its size.
  std::string lines;
  // 2000 fields of 107 bytes each make a body of about 214000 bytes.
  for (int i = 0; i < 2000; ++i) lines += "&linha=" + std::string(100, 'x');
  EXPECT_EQ(post("/login", "_csrf=" + token + "&email=a" + lines, "Cookie: " + cookie + "\r\n").status, 200);
}

TEST_F(WebEdition, AssetsArriveWithTheirTypeCompressedWhenAccepted) {
  auto js = get("/js/links.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
  // Finding script text in the raw answer shows the body went out uncompressed when no coding was
  // offered.
  EXPECT_NE(js.raw.find("installLinkPolicy"), std::string::npos);

  auto br = get("/vendor/htmx.min.js", "Accept-Encoding: gzip, br\r\n");
  EXPECT_EQ(br.header("Content-Encoding"), "br");
  EXPECT_EQ(get("/robots.txt").header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(WebEdition, PagesArriveCompressedWhenAccepted) {
  auto plain = get("/login");
  auto gzip = get("/login", "Accept-Encoding: gzip, deflate\r\n");
  auto br = get("/login", "Accept-Encoding: gzip, deflate, br\r\n");
  EXPECT_EQ(plain.header("Content-Encoding"), "");
  EXPECT_NE(plain.body().find("csrf-token"), std::string::npos);
  EXPECT_EQ(gzip.header("Content-Encoding"), "gzip");
  EXPECT_EQ(br.header("Content-Encoding"), "br");
  // Brotli must at least halve the page.
  EXPECT_LT(br.body().size(), plain.body().size() / 2);
  // Vary names Accept-Encoding even on the uncompressed answer, so caches keep the codings apart.
  for (const auto* r : {&plain, &gzip, &br}) EXPECT_EQ(r->header("Vary"), "Accept-Encoding");
}

TEST_F(WebEdition, OneConnectionCarriesSeveralRequests) {
  // Without Connection: close, each request here reuses the same socket.
  Client c(port_);
  ASSERT_TRUE(c.connected());
  c.send("GET /login HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(c.read().status, 200);
  // HEAD gets the header alone: the next answer must start right after it.
  c.send("HEAD /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  // read(true) ignores Content-Length, which HEAD still reports for the body it would have sent.
  auto head = c.read(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_NE(head.header("Content-Length"), "0");
  // Two requests in one write, the second asking to close.
  c.send("GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\nGET /robots.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Both answers may arrive in one recv. read returns the first and keeps the second in pending_.
  auto first = c.read();
  auto second = c.read();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_FALSE(first.body().empty());
  EXPECT_EQ(first.body(), second.body());
  EXPECT_EQ(second.header("Connection"), "close");
  // After the answer marked close, the server ends the connection itself.
  EXPECT_TRUE(c.closedByServer());

  Client old(port_);
  // An HTTP/1.0 request without keep-alive gets an answer with the same version, then a closed
  // connection.
  old.send("GET /robots.txt HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.read().raw.substr(0, 12), "HTTP/1.0 200");
  EXPECT_TRUE(old.closedByServer());
}

TEST_F(WebEdition, IdleAndHalfSentConnectionsDoNotHoldUpOthers) {
  // A deque keeps each Client in place as more are added, which matters because Client can be
  // neither copied nor moved.
  std::deque<Client> idle, halfSent;
  for (int i = 0; i < 50; ++i) {
    idle.emplace_back(port_, "127.0.0.2");
    halfSent.emplace_back(port_, "127.0.0.3");
    halfSent.back().send("GET /login HTTP/1.1\r\nHost: x\r\nAccept: text/html\r\n");
  }
  EXPECT_EQ(get("/login").status, 200);
  // A 403 shows the POST got through to the CSRF check.
  EXPECT_EQ(post("/login", "email=a").status, 403);
  // The half-sent ones are still being read: one that finishes gets its answer.
  halfSent.back().send("\r\n");
  EXPECT_EQ(halfSent.back().read().status, 200);
}

// The transport on its own, with a handler that tells what reached it.
web::Response echo(web::Request& r) {
  // A throw from the handler must come back to the client as a 500.
  if (r.path == "/falha") throw std::runtime_error("falha de teste");
  web::Response resp;
  if (r.path == "/vazio") {
    resp.status = 204;
    return resp;
  }
  // The body reports what the transport filled in: method, target and remote address, then form
  // fields, files with their content size, and cookies.
  resp.body = r.method + " " + r.target() + " de " + r.remoteAddress + "\n";
  for (const auto& [k, v] : r.form) resp.body += "campo " + k + "=" + v + "\n";
  for (const auto& f : r.files) {
    resp.body += "ficheiro " + f.field + " " + f.filename + " " + f.contentType + " " + std::to_string(f.content.size()) + "\n";
  }
  for (const auto& [k, v] : r.cookies) resp.body += "cookie " + k + "=" + v + "\n";
  // Two cookies must become two Set-Cookie lines, and Max-Age=0 is kept.
  resp.setCookie({.name = "a", .value = "1"}).setCookie({.name = "b", .value = "2", .maxAgeSeconds = 0});
  // X-Injetado carries CR LF; the test expects no "mal=1" anywhere in the raw answer.
  resp.header("X-Eco", "sim").header("X-Injetado", "x\r\nSet-Cookie: mal=1");
  return resp;
}

// Starts an echo server on a free port in its constructor and stops and joins it in its
// destructor, so each test gets its own server.
struct LocalServer {
  explicit LocalServer(web::ServerOptions options = {}, web::Handler handler = echo)
      : server(std::move(handler), [&] {
          options.port = 0;
          options.log = false;
          return options;
        }()) {
    port = server.bind();
    // If bind fails, port is not positive and no thread starts; the destructor joins only a
    // joinable thread.
    if (port > 0) thread = std::thread([this] { server.run(); });
  }
  ~LocalServer() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  web::Server server;
  int port = -1;
  std::thread thread;
};

// A keep-alive request, used to check that a connection still serves.
const std::string kGet = "GET /eco HTTP/1.1\r\nHost: x\r\n\r\n";

TEST(Server, AnswersCarryTheHandlersHeadersAndCookies) {
  LocalServer s;
  Client c(s.port, "127.0.0.3");
  c.send("GET /eco?q=1 HTTP/1.1\r\nHost: x\r\nCookie: perfil=abc; tema=escuro\r\n\r\n");
  auto r = c.read();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body(), "GET /eco?q=1 de 127.0.0.3\ncookie perfil=abc\ncookie tema=escuro\n");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.headers("Set-Cookie"), (std::vector<std::string>{"a=1; Path=/; HttpOnly; SameSite=Strict",
                                                               "b=2; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"}));
  EXPECT_EQ(r.header("X-Eco"), "sim");
  EXPECT_EQ(r.raw.find("mal=1"), std::string::npos) << "a line break in a header value starts no new header";

  c.send("HEAD /eco HTTP/1.1\r\nHost: x\r\n\r\n");
  auto head = c.read(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(std::string("HEAD /eco de 127.0.0.3\n").size()));

  c.send("GET /vazio HTTP/1.1\r\nHost: x\r\n\r\n");
  auto empty = c.read();
  EXPECT_EQ(empty.status, 204);
  // The 204 answer carries neither Content-Length nor Content-Type.
  EXPECT_EQ(empty.header("Content-Length"), "");
  EXPECT_EQ(empty.header("Content-Type"), "");

  c.send("GET /falha HTTP/1.1\r\nHost: x\r\n\r\n");
  auto failed = c.read();
  EXPECT_EQ(failed.status, 500);
  // The exception text is not sent; the client sees only a fixed message.
  EXPECT_EQ(failed.body(), "Erro interno.");
  // Still the same connection after all of them.
  c.send(kGet);
  EXPECT_EQ(c.read().status, 200);
}

TEST(Server, FormsAndFilesReachTheHandler) {
  LocalServer s;
  Client c(s.port);
  const std::string multipart =
      "--b\r\nContent-Disposition: form-data; name=\"nome\"\r\n\r\nAna\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"ficheiro\"; filename=\"lista.csv\"\r\nContent-Type: text/csv\r\n\r\n"
      "a;b\r\n1;2\r\n--b--\r\n";
  c.send("POST /eco HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
         std::to_string(multipart.size()) + "\r\n\r\n" + multipart);
  // The content size of 8 is "a;b\r\n1;2"; the CRLF before the closing delimiter is not content.
  EXPECT_EQ(c.read().body(), "POST /eco de 127.0.0.1\ncampo nome=Ana\nficheiro ficheiro lista.csv text/csv 8\n");

  // A client that waits for the go-ahead before its body, and a chunked body.
  c.send("POST /eco HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 6\r\nExpect: 100-continue\r\n\r\n");
  // The interim 100 answer has no Content-Length, so read returns at its blank line.
  EXPECT_EQ(c.read().status, 100);
  c.send("nome=B");
  EXPECT_EQ(c.read().body(), "POST /eco de 127.0.0.1\ncampo nome=B\n");
  c.send("POST /eco HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Transfer-Encoding: chunked\r\n\r\n3\r\nnom\r\n3\r\ne=C\r\n0\r\n\r\n");
  EXPECT_EQ(c.read().body(), "POST /eco de 127.0.0.1\ncampo nome=C\n");
}

TEST(Server, LimitsAreAnsweredAndTheConnectionClosed) {
  // maxBodyBytes receives three views, the middle one the path. Here /grande allows 64 KiB and
  // every other path 1 KiB.
  LocalServer s({.maxHeaderBytes = 2048, .maxBodyBytes = [](std::string_view, std::string_view path, std::string_view) {
                   return path == "/grande" ? size_t{64 * 1024} : size_t{1024};
                 }});
  const std::string k2000(2000, 'k');
  std::string chunked;
  // Three chunks of 0x200, or 512, bytes add up to 1536, over the 1 KiB limit although each chunk
  // is under it.
  for (int i = 0; i < 3; ++i) chunked += "200\r\n" + std::string(512, 'c') + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
    bool closes;
  } cases[] = {
      {"header over the limit", "GET /eco HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(3000, 'b') + "\r\n\r\n", 431, true},
      {"declared body over the route's limit", "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n", 413, true},
      {"declared body over the limit, sent all the same",
       "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 300000\r\n\r\n" + std::string(300000, 'k'), 413, true},
      {"chunked body over the route's limit",
       "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n", 413, true},
      {"go-ahead asked for a body over the limit",
       "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\nExpect: 100-continue\r\n\r\n", 413, true},
      {"the same body where the route allows more",
       "POST /grande HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n" + k2000, 200, false},
      {"malformed header line", "GET /eco HTTP/1.1\r\nHost x\r\n\r\n", 400, true},
      {"target without a slash", "GET eco HTTP/1.1\r\nHost: x\r\n\r\n", 400, true},
      {"unknown method", "BREW /eco HTTP/1.1\r\nHost: x\r\n\r\n", 405, true},
      {"broken chunk", "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, true},
  };
  // A refused request must end its connection. The one accepted case must still serve kGet on the
  // same socket.
  for (const auto& c : cases) {
    Client client(s.port);
    client.send(c.request);
    EXPECT_EQ(client.read().status, c.status) << c.name;
    if (c.closes) {
      EXPECT_TRUE(client.closedByServer()) << c.name;
    } else {
      client.send(kGet);
      EXPECT_EQ(client.read().status, 200) << c.name;
    }
  }
}

TEST(Server, ConnectionsAreCappedPerAddressAndInTotal) {
  {
    LocalServer s({.maxConnectionsPerAddress = 3});
    std::deque<Client> held;
    for (int i = 0; i < 3; ++i) held.emplace_back(s.port, "127.0.0.2");
    Client over(s.port, "127.0.0.2");
    over.send(kGet);
    EXPECT_EQ(over.read().status, 0) << "closed without an answer";
    Client other(s.port, "127.0.0.3");
    other.send(kGet);
    EXPECT_EQ(other.read().status, 200);
    // A connection that ends gives its place back, once the server has seen it end.
    held.pop_front();
    int status = 0;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
      Client again(s.port, "127.0.0.2");
      again.send(kGet);
      status = again.read().status;
      if (status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200);
  }
  {
    // With a total cap of two, a and b fill the server and c is closed unanswered, even from a
    // third address; a is still served.
    LocalServer s({.maxConnections = 2});
    Client a(s.port, "127.0.0.2"), b(s.port, "127.0.0.3"), c(s.port, "127.0.0.4");
    c.send(kGet);
    EXPECT_EQ(c.read().status, 0);
    a.send(kGet);
    EXPECT_EQ(a.read().status, 200);
  }
}

TEST(Server, DeadlinesEndIdleAndSlowConnections) {
  // idle is closed after 200 ms with no request, slowHeader after 300 ms without finishing its
  // header, and slowBody after 300 ms with 3 of its 10 body bytes. done is answered, then falls
  // idle.
  LocalServer s({.idleTimeout = 200ms, .headerTimeout = 300ms, .bodyTimeout = 300ms});
  Client idle(s.port), slowHeader(s.port), slowBody(s.port), done(s.port);
  slowHeader.send("GET /eco HTTP/1.1\r\nHost: x\r\n");
  slowBody.send("POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
  done.send(kGet);
  EXPECT_EQ(done.read().status, 200);
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_TRUE(slowHeader.closedByServer());
  EXPECT_TRUE(slowBody.closedByServer());
  EXPECT_TRUE(done.closedByServer()) << "kept alive, then idle";
}

TEST(Server, ASlowHandlerDoesNotHoldUpOthers) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The /lento handler blocks until release is set, and quick must be answered in the meantime.
  LocalServer s({}, [released](web::Request& r) {
    if (r.path == "/lento") released.wait();
    return echo(r);
  });
  Client slow(s.port);
  slow.send("GET /lento HTTP/1.1\r\nHost: x\r\n\r\n");
  Client quick(s.port);
  quick.send(kGet);
  // The quick status is read before the release, so it cannot have waited for the slow handler.
  const int quickStatus = quick.read().status;
  release.set_value();
  EXPECT_EQ(quickStatus, 200);
  EXPECT_EQ(slow.read().status, 200);
}

TEST(Server, BindRefusesAPortInUse) {
  struct Case {
    const char* name;
    const char* address;
    int option;
  } cases[] = {
      {"loopback, SO_REUSEADDR", "127.0.0.1", SO_REUSEADDR},
      {"any address, SO_REUSEADDR", "0.0.0.0", SO_REUSEADDR},
      {"loopback, SO_REUSEPORT", "127.0.0.1", SO_REUSEPORT},
  };
  // Each case holds a port with a listening socket set to SO_REUSEADDR or SO_REUSEPORT. A Server
  // on that port must fail bind with -1.
  for (const auto& c : cases) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, c.option, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, c.address, &addr.sin_addr);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0) << c.name;
    ASSERT_EQ(::listen(fd, 8), 0) << c.name;
    // getsockname reads back the port the kernel chose for port 0.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    web::Server other(echo, {.port = ntohs(addr.sin_port), .log = false});
    EXPECT_EQ(other.bind(), -1) << c.name;
    // localhost also resolves to ::1, which is free: the server must not settle there.
    web::Server byName(echo, {.host = "localhost", .port = ntohs(addr.sin_port), .log = false});
    EXPECT_EQ(byName.bind(), -1) << c.name << ", by the name localhost";
    ::close(fd);
  }
  LocalServer running;
  ASSERT_GT(running.port, 0);
  // A second Server on the running one's port fails to bind, and the first keeps serving.
  web::Server second(echo, {.port = running.port, .log = false});
  EXPECT_EQ(second.bind(), -1);
  Client c(running.port);
  c.send(kGet);
  EXPECT_EQ(c.read().status, 200) << "the first server still has its port";
}

TEST(Server, StopEndsRunAndItsConnections) {
  LocalServer s;
  Client idle(s.port), served(s.port);
  served.send(kGet);
  EXPECT_EQ(served.read().status, 200);
  // stop must make run return so that the join finishes, and both the idle and the kept-alive
  // sockets must be closed.
  s.server.stop();
  s.thread.join();
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_TRUE(served.closedByServer());
}

}  // namespace
