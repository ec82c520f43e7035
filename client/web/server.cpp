#include "client/web/server.hpp"

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unordered_map>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "client/web/compression.hpp"

namespace nimbora::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kFirstRead = 4096;
// After the last answer on a connection: long enough for the client to read it and close its
// side, so unread bytes of its request do not turn our close into a reset that eats the answer.
constexpr std::chrono::seconds kLinger{2};
constexpr std::chrono::milliseconds kAcceptRetry{50};
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::mutex logMutex;

void logLine(std::string_view method, const std::string& path, int status, double ms) {
  std::lock_guard<std::mutex> lock(logMutex);
  std::fprintf(stderr, "%.*s %s %d %.1fms\n", static_cast<int>(method.size()), method.data(), redactPath(path).c_str(),
               status, ms);
}

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

bool ieq(std::string_view a, std::string_view b) { return beast::iequals({a.data(), a.size()}, {b.data(), b.size()}); }

bool knownMethod(std::string_view m) {
  for (std::string_view k : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    if (m == k) return true;
  }
  return false;
}

// A header the handler built from user data must not be able to start another header.
bool headerSafe(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool isParseError(const beast::error_code& ec) {
  static const auto& category = beast::error_code(http::error::bad_target).category();
  return ec.category() == category;
}

}  // namespace

size_t defaultBodyLimit(std::string_view, std::string_view, std::string_view contentType) {
  constexpr std::string_view multipart = "multipart/";
  const bool isMultipart = ieq(contentType.substr(0, multipart.size()), multipart);
  return isMultipart ? 32 * kMiB : kMiB;
}

std::string redactPath(const std::string& path) {
  for (const char* secretPrefix : {"/f/", "/convite/"}) {
    std::string p = secretPrefix;
    if (path.rfind(p, 0) == 0 && path.size() > p.size()) return p + "…";
  }
  return path;
}

namespace {

class Connection;

// What the connections share: the handler, the limits, the I/O context and the workers.
struct Listener {
  Handler handler;
  ServerOptions options;
  std::atomic<bool> stopping{false};

  // Live connections and how many each address holds; a connection may end on any thread.
  std::mutex connectionsMutex;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
  std::unordered_map<std::string, size_t> perAddress;

  // Declared after what connections use: destroying the context destroys the connections still
  // queued in it. The workers go first of all, finishing the handler they are running.
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer acceptRetry{ioc};
  net::thread_pool workers;

  Listener(Handler h, ServerOptions o)
      : handler(std::move(h)),
        options(std::move(o)),
        workers(options.workers ? options.workers : std::max(16u, 2 * std::thread::hardware_concurrency())) {
    if (!options.maxBodyBytes) options.maxBodyBytes = defaultBodyLimit;
  }

  void accept();
  void admit(tcp::socket socket);
  void release(Connection* c, const std::string& address);
  void shutdown();
  Response serve(Request& req);
  Response errorResponse(int status, std::string_view message) const {
    return options.errorResponse ? options.errorResponse(status, message) : Response::error(status, message);
  }
};

// One client connection, driven on the I/O thread: wait for a request, read its header and body
// under their deadlines, hand it to a worker, write the answer, and again while kept alive.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Listener& listener, tcp::socket socket, std::string address)
      : listener_(listener), stream_(std::move(socket)), address_(std::move(address)) {}
  ~Connection() { listener_.release(this, address_); }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
  }

  void close() {
    closed_ = true;
    stream_.close();
  }

 private:
  void waitForRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(std::min<size_t>(listener_.options.maxHeaderBytes, UINT32_MAX)));
    // The route's limit is set once the header names the route; until then Content-Length is
    // checked by hand, as the parser would refuse it at its own default. (Not boost::none: this
    // Beast compares a length with an empty limit as over it.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    request_ = Request{};
    request_.method.clear();  // logged as "-" when the request is refused before its line is read
    request_.path.clear();
    version_ = 11;
    head_ = false;
    keepAlive_ = false;
    if (buffer_.size() > 0) return readHeader();  // pipelined
    stream_.expires_after(listener_.options.idleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader();
                            });
  }

  void readHeader() {
    stream_.expires_after(listener_.options.headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return readFailed(ec);
    const auto& h = parser_->get();
    version_ = h.version();
    head_ = h.method() == http::verb::head;
    keepAlive_ = h.keep_alive();
    request_.method = std::string(view(h.method_string()));
    if (!knownMethod(request_.method)) return reject(405, "Método não permitido.");
    if (!setTarget(request_, view(h.target()))) return reject(400, "Pedido inválido.");
    const size_t limit = listener_.options.maxBodyBytes(request_.method, request_.path, view(h[http::field::content_type]));
    if (auto length = parser_->content_length(); length && *length > limit) {
      return reject(413, "Pedido demasiado grande.");
    }
    parser_->body_limit(limit);  // a chunked body is counted as it arrives
    if (parser_->is_done()) return dispatch();
    if (version_ >= 11 && ieq(view(h[http::field::expect]), "100-continue")) {
      stream_.expires_after(listener_.options.writeTimeout);
      net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](beast::error_code e, size_t) {
                         if (e) return self->close();
                         self->readBody();
                       });
      return;
    }
    readBody();
  }

  void readBody() {
    stream_.expires_after(listener_.options.bodyTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (ec) return self->readFailed(ec);
                       self->dispatch();
                     });
  }

  void readFailed(beast::error_code ec) {
    if (ec == http::error::header_limit) return reject(431, "Cabeçalhos demasiado grandes.");
    if (ec == http::error::body_limit) return reject(413, "Pedido demasiado grande.");
    // The client went away or ran out of time: nobody is left to read an answer.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || !isParseError(ec)) return close();
    reject(400, "Pedido inválido.");
  }

  // Answers from the transport itself, and the connection ends after them: what follows in the
  // stream cannot be trusted to start a request.
  void reject(int status, std::string_view message) {
    if (listener_.options.log) {
      logLine(request_.method.empty() ? "-" : request_.method, request_.path.empty() ? "-" : request_.path, status, 0);
    }
    keepAlive_ = false;
    Response r = listener_.errorResponse(status, message);
    if (status == 405) r.header("Allow", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    write(std::move(r));
  }

  void dispatch() {
    stream_.expires_never();  // the handler's time is not the client's
    auto message = parser_->release();
    for (const auto& field : message) {
      request_.headers.emplace(std::string(view(field.name_string())), std::string(view(field.value())));
    }
    request_.body = std::move(message.body());
    request_.remoteAddress = address_;
    net::post(listener_.workers, [self = shared_from_this(), req = std::move(request_)]() mutable {
      Response resp = self->listener_.serve(req);
      net::post(self->stream_.get_executor(),
                [self, resp = std::move(resp)]() mutable { self->write(std::move(resp)); });
    });
  }

  void write(Response r) {
    if (closed_) return;
    response_ = {};
    response_.version(version_);
    response_.result(static_cast<unsigned>(r.status));
    if (const char* reason = statusText(r.status); *reason) response_.reason(reason);
    bool hasType = false;
    for (const auto& [name, value] : r.headers) {
      if (!headerSafe(name) || !headerSafe(value)) continue;
      // Framing is ours to decide.
      if (ieq(name, "Content-Length") || ieq(name, "Transfer-Encoding") ||
          ieq(name, "Connection")) {
        continue;
      }
      if (ieq(name, "Content-Type")) hasType = true;
      response_.insert(name, value);
    }
    for (const auto& c : r.cookies) {
      std::string line = c.serialize();
      if (headerSafe(line)) response_.insert(http::field::set_cookie, line);
    }
    if (r.status >= 200 && r.status != 204 && r.status != 304) {
      if (!hasType) response_.set(http::field::content_type, "text/plain; charset=utf-8");
      response_.content_length(r.body.size());
      if (!head_) response_.body() = std::move(r.body);
    }
    response_.keep_alive(keepAlive_ && !listener_.stopping);
    stream_.expires_after(listener_.options.writeTimeout);
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (!self->response_.keep_alive()) return self->linger();
      self->response_ = {};
      self->waitForRequest();
    });
  }

  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::min<std::chrono::milliseconds>(kLinger, listener_.options.idleTimeout));
    drain();
  }

  void drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(kFirstRead), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  Listener& listener_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  const std::string address_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  http::response<http::string_body> response_;
  unsigned version_ = 11;
  bool head_ = false;
  bool keepAlive_ = false;
  bool closed_ = false;
};

void Listener::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open() || stopping) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly rather than spin.
      acceptRetry.expires_after(kAcceptRetry);
      acceptRetry.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    admit(std::move(socket));
    accept();
  });
}

void Listener::admit(tcp::socket socket) {
  beast::error_code ec;
  auto peer = socket.remote_endpoint(ec);
  if (ec) return;
  std::string address = peer.address().to_string();
  // Answers go out in one or two writes; Nagle would hold the second back for the client's ACK.
  socket.set_option(tcp::no_delay(true), ec);
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex);
    size_t& mine = perAddress[address];
    if (connections.size() >= options.maxConnections || mine >= options.maxConnectionsPerAddress) {
      if (mine == 0) perAddress.erase(address);
      return;  // the socket closes as it goes out of scope
    }
    ++mine;
    conn = std::make_shared<Connection>(*this, std::move(socket), address);
    connections.emplace(conn.get(), conn);
  }
  conn->start();
}

void Listener::release(Connection* c, const std::string& address) {
  std::lock_guard<std::mutex> lock(connectionsMutex);
  connections.erase(c);
  auto it = perAddress.find(address);
  if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
}

void Listener::shutdown() {
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptRetry.cancel();
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex);
    for (auto& [ptr, weak] : connections) {
      if (auto c = weak.lock()) open.push_back(std::move(c));
    }
  }
  // Runs on the one I/O thread, where every connection is driven: closing here races nothing.
  for (auto& c : open) c->close();
  ioc.stop();
}

Response Listener::serve(Request& req) {
  auto start = std::chrono::steady_clock::now();
  Response resp;
  req.cookies = parseCookieHeader(req.header("Cookie"));
  if (!parseBody(req)) {
    resp = errorResponse(400, "Pedido inválido.");
  } else {
    try {
      resp = handler(req);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "erro ao servir %s: %s\n", redactPath(req.path).c_str(), e.what());
      resp = errorResponse(500, "Erro interno.");
    } catch (...) {
      std::fprintf(stderr, "erro ao servir %s\n", redactPath(req.path).c_str());
      resp = errorResponse(500, "Erro interno.");
    }
  }
  compressForClient(req, resp);
  if (options.log) {
    logLine(req.method, req.path, resp.status,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return resp;
}

}  // namespace

struct Server::Impl {
  Impl(Handler handler, ServerOptions options) : listener(std::move(handler), std::move(options)) {}
  Listener listener;
};

Server::Server(Handler handler, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

Server::~Server() { stop(); }

int Server::bind() {
  auto& im = impl_->listener;
  beast::error_code ec;
  tcp::resolver resolver(im.ioc);
  auto results = resolver.resolve(im.options.host, std::to_string(im.options.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec) return -1;
  for (const auto& entry : results) {
    tcp::acceptor acceptor(im.ioc);
    acceptor.open(entry.endpoint().protocol(), ec);
    if (ec) continue;
    // Lets a restarted server take its port back from connections in TIME_WAIT. On Linux it never
    // lets a second socket listen on the port; SO_REUSEPORT would, and stays off.
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    acceptor.bind(entry.endpoint(), ec);
    // A name such as localhost resolves to several addresses: taking the next one while another
    // server holds the first would split the clients between the two.
    if (ec == net::error::address_in_use) return -1;
    if (ec) continue;
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) continue;
    im.acceptor = std::move(acceptor);
    return im.acceptor.local_endpoint().port();
  }
  return -1;
}

bool Server::run() {
  auto& im = impl_->listener;
  if (!im.acceptor.is_open()) return false;
  im.accept();
  im.ioc.run();
  return true;
}

void Server::stop() {
  if (!impl_) return;
  auto& im = impl_->listener;
  im.stopping = true;
  net::post(im.ioc, [&im] { im.shutdown(); });
}

namespace {
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool runUntilSignalled(Server& server) {
  std::thread watcher([&server]() {
    const sigset_t set = stopSignals();
    int sig = 0;
    sigwait(&set, &sig);
    server.stop();
  });
  const bool ok = server.run();
  // The watcher is still waiting when the server stopped on its own: wake it.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  return ok;
}

}  // namespace nimbora::web
