#pragma once
// The web edition's HTTP transport: turns HTTP requests into web::Request, calls the handler
// and writes the web::Response back. Binds to 127.0.0.1 unless told otherwise.
#include <functional>
#include <memory>
#include <string>

#include "client/web/http.hpp"

namespace nimbora::web {

using Handler = std::function<Response(Request&)>;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  bool log = true;  // one line per request on stderr
};

class Server {
 public:
  Server(Handler handler, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the socket; returns the bound port, or -1 on failure.
  int bind();
  // Serves until stop() is called (from any thread or a signal watcher).
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Path as logged: the secret part of share and invitation links is masked.
std::string redactPath(const std::string& path);

}  // namespace nimbora::web
