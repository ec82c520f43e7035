#pragma once
// The web edition's HTTP transport: turns HTTP requests into web::Request, calls the handler
// and writes the web::Response back. Binds to 127.0.0.1 unless told otherwise.
//
// One I/O thread accepts, reads and writes for every connection; handlers run on a small pool of
// workers. A connection that is idle or sends slowly costs a socket until its deadline, not a thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/web/http.hpp"

namespace nimbora::web {

using Handler = std::function<Response(Request&)>;

// Largest body accepted for a request, from its method, path and Content-Type.
using BodyLimit = std::function<size_t(std::string_view method, std::string_view path, std::string_view contentType)>;

// 32 MiB for multipart forms (file uploads, the editor's long documents), 1 MiB for the rest.
size_t defaultBodyLimit(std::string_view method, std::string_view path, std::string_view contentType);

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  bool log = true;  // one line per request on stderr

  // Deadlines. The idle one runs until the first byte of a request (on a new connection too),
  // the header one from there to the end of the header.
  std::chrono::milliseconds idleTimeout{5000};
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds bodyTimeout{120000};  // a 20 MB upload over a slow link
  std::chrono::milliseconds writeTimeout{30000};  // the whole answer

  size_t maxHeaderBytes = 16 * 1024;          // request line and headers; more is answered 431
  BodyLimit maxBodyBytes = defaultBodyLimit;  // more is answered 413
  size_t maxConnectionsPerAddress = 64;       // further connections from the address are closed
  size_t maxConnections = 8192;
  // Handler threads; 0: max(16, twice the hardware threads). Handlers wait as well as compute (the
  // demo store's simulated latency sleeps in them), so the pool is sized for waiting, not for cores.
  unsigned workers = 0;
  // The answer for what the transport refuses or fails itself (413, 431, 400, 500…), for a
  // service whose callers read another error format; unset: Response::error's plain text.
  std::function<Response(int status, std::string_view message)> errorResponse;
};

class Server {
 public:
  Server(Handler handler, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the socket; returns the bound port, or -1 on failure (a port another socket listens on
  // is a failure: the port is never shared).
  int bind();
  // Serves until stop() is called (from any thread or a signal watcher).
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// For a program's main, before it starts any thread: SIGINT and SIGTERM blocked (so that only the
// watcher of runUntilSignalled takes them) and SIGPIPE ignored (a closed peer is a write error).
void blockStopSignals();
// Serves until SIGINT or SIGTERM arrives, then stops the server cleanly; returns run()'s result.
bool runUntilSignalled(Server& server);

// Path as logged: the secret part of share and invitation links is masked.
std::string redactPath(const std::string& path);

}  // namespace nimbora::web
