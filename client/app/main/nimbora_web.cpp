// nimbora-web: the web edition. Serves the client over HTTP, on 127.0.0.1:8080 by default.
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "client/app/app.hpp"
#include "client/app/recurring_scheduler.hpp"
#include "client/web/server.hpp"

namespace web = nimbora::web;

namespace {

void usage() {
  std::fprintf(stderr,
               "uso: nimbora-web [--host ENDEREÇO] [--port PORTA] [--data-dir PASTA] [--config FICHEIRO] [--quiet]\n");
}

std::filesystem::path defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "nimbora-web";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/nimbora-web";
  return "nimbora-data";
}

// Why a bind failed: another socket holds the port (the common case: a second nimbora-web), or
// something else, such as an address this machine does not have.
bool portInUse(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
  bool inUse = false;
  int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd >= 0) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    inUse = ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 && errno == EADDRINUSE;
    ::close(fd);
  }
  freeaddrinfo(found);
  return inUse;
}

// Every connection is a descriptor, and idle or slow clients may hold many: take the hard limit,
// and keep the server's connection cap below it, with room for the data files.
void raiseDescriptorLimit(web::ServerOptions& options) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 256) {
    options.maxConnections = std::min<size_t>(options.maxConnections, limit.rlim_cur - 128);
  }
}

}  // namespace

int main(int argc, char** argv) {
  nimbora::web::ServerOptions serverOptions;
  nimbora::app::AppOptions appOptions;
  appOptions.dataDir = defaultDataDir();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--host") {
      serverOptions.host = value();
    } else if (a == "--port") {
      try {
        serverOptions.port = std::stoi(value());
      } catch (...) {
        usage();
        return 2;
      }
      if (serverOptions.port < 0 || serverOptions.port > 65535) {
        usage();
        return 2;
      }
    } else if (a == "--data-dir") {
      appOptions.dataDir = value();
    } else if (a == "--config") {
      appOptions.configPath = value();
    } else if (a == "--quiet") {
      serverOptions.log = false;
    } else {
      usage();
      return 2;
    }
  }

  // The logo travels as a PNG data URL inside an url-encoded settings form, and a tall image
  // makes a long one: settings forms get the room of an upload.
  serverOptions.maxBodyBytes = [](std::string_view method, std::string_view path, std::string_view type) {
    if (path.starts_with("/definicoes/")) return web::defaultBodyLimit(method, path, "multipart/form-data");
    return web::defaultBodyLimit(method, path, type);
  };

  web::blockStopSignals();
  raiseDescriptorLimit(serverOptions);

  try {
    std::filesystem::create_directories(appOptions.dataDir);
    nimbora::app::App app(appOptions);
    nimbora::web::Server server([&app](nimbora::web::Request& req) { return app.handle(req); }, serverOptions);
    int port = server.bind();
    if (port < 0) {
      if (portInUse(serverOptions.host, serverOptions.port)) {
        std::fprintf(stderr, "nimbora-web: a porta %d já está em uso. Feche o outro programa ou escolha outra com --port.\n",
                     serverOptions.port);
      } else {
        std::fprintf(stderr, "nimbora-web: não foi possível escutar em %s:%d\n", serverOptions.host.c_str(),
                     serverOptions.port);
      }
      return 1;
    }
    nimbora::app::RecurringScheduler recurring(app);
    std::printf("Nimbora+ em http://%s:%d/\n", serverOptions.host.c_str(), port);
    std::fflush(stdout);
    web::runUntilSignalled(server);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nimbora-web: %s\n", e.what());
    return 1;
  }
  return 0;
}
