// nimbora-web: the web edition. Serves the client over HTTP, on 127.0.0.1:8080 by default.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "client/app/app.hpp"
#include "client/web/server.hpp"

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

  // SIGINT and SIGTERM are taken by one watcher thread, which stops the server cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    std::filesystem::create_directories(appOptions.dataDir);
    nimbora::app::App app(appOptions);
    nimbora::web::Server server([&app](nimbora::web::Request& req) { return app.handle(req); }, serverOptions);
    int port = server.bind();
    if (port < 0) {
      std::fprintf(stderr, "nimbora-web: não foi possível escutar em %s:%d\n", serverOptions.host.c_str(),
                   serverOptions.port);
      return 1;
    }
    std::printf("Nimbora+ em http://%s:%d/\n", serverOptions.host.c_str(), port);
    std::fflush(stdout);
    std::thread watcher([&server, stopSignals]() {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      server.stop();
    });
    server.run();
    // The watcher is still waiting when the server stopped on its own: wake it.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nimbora-web: %s\n", e.what());
    return 1;
  }
  return 0;
}
