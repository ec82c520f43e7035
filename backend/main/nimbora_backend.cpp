// nimbora-backend: the hosted backend over PostgreSQL.
//
//   nimbora-backend [--config FILE]            serve
//   nimbora-backend [--config FILE] migrate    apply the schema's migrations as the owner role

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "backend/auth/deployment.hpp"
#include "backend/auth/service.hpp"
#include "backend/auth_routes.hpp"
#include "backend/config.hpp"
#include "backend/migrations.hpp"
#include "backend/service.hpp"
#include "client/web/server.hpp"

namespace {

// Printed to stderr for an unknown argument and for --help or -h.
void usage() {
  std::fprintf(stderr,
               "uso: nimbora-backend [--config FICHEIRO] [migrate]\n"
               "  Definições no ficheiro (NOME=valor) ou no ambiente: NIMBORA_DATABASE_URL, NIMBORA_JWT_SECRET,\n"
               "  NIMBORA_PUBLISHABLE_KEY, NIMBORA_LISTEN_ADDRESS, NIMBORA_PORT, NIMBORA_DB_POOL_SIZE, …\n"
               "  migrate usa NIMBORA_MIGRATE_DATABASE_URL (o papel dono do esquema).\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> configFile;
  bool migrateOnly = false;
  // Arguments may come in any order; --config given last, with no file after it, falls through to
  // usage.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--config" && i + 1 < argc) {
      configFile = argv[++i];
    } else if (a == "migrate") {
      migrateOnly = true;
    } else {
      usage();
      // Exit codes: 0 for help, 2 for a usage error, 1 for a failure at start, and 0 after a
      // normal stop.
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }

  try {
    // migrate reads only NIMBORA_MIGRATE_DATABASE_URL, so it needs none of the serving settings
    // and starts no server.
    if (migrateOnly) {
      auto url = nimbora::backend::settingValue(configFile, "NIMBORA_MIGRATE_DATABASE_URL");
      if (!url) throw nimbora::backend::ConfigError("falta a definição NIMBORA_MIGRATE_DATABASE_URL");
      auto result = nimbora::backend::migrate(*url);
      std::printf("esquema na versão %d (%zu migrações aplicadas agora)\n", result.version, result.applied.size());
      return 0;
    }

    // Called before the backend and the server are built, so it comes before any thread they
    // start.
    nimbora::web::blockStopSignals();

    nimbora::backend::Backend backend(nimbora::backend::loadConfig(configFile));
    // The sign-in service (/auth/v1), served when NIMBORA_SITE_URL is set.
    nimbora::core::SystemClock clock;
    // Declared before server, so the server, which does the serving, is destroyed before auth and
    // mail, as installAuth requires.
    std::unique_ptr<nimbora::backend::auth::SmtpMailSender> mail;
    std::unique_ptr<nimbora::backend::auth::AuthService> auth;
    // The deployment is read through settingValue, so each name comes from the environment first,
    // then the file; it also gets the backend's secret and publishable key.
    if (auto d = nimbora::backend::auth::readDeployment(
            [&](std::string_view name) { return nimbora::backend::settingValue(configFile, name); },
            backend.config().jwtSecret, backend.config().publishableKey)) {
      mail = std::make_unique<nimbora::backend::auth::SmtpMailSender>(d->smtp);
      auth = std::make_unique<nimbora::backend::auth::AuthService>(nimbora::backend::authTransact(backend), *mail,
                                                                   clock, d->auth);
      nimbora::backend::installAuth(backend, *auth);
    } else {
      std::fprintf(stderr, "nimbora-backend: sem NIMBORA_SITE_URL, /auth/v1 não é servido\n");
    }
    auto options = backend.serverOptions();
    nimbora::web::Server server([&backend](nimbora::web::Request& req) { return backend.handle(req); }, options);
    // bind answers the port actually bound, so with NIMBORA_PORT=0 the printed port is the one
    // chosen, not options.port.
    int port = server.bind();
    if (port < 0) {
      std::fprintf(stderr, "nimbora-backend: não foi possível escutar em %s:%d\n", options.host.c_str(), options.port);
      return 1;
    }
    std::printf("nimbora-backend em http://%s:%d/\n", options.host.c_str(), port);
    // Flushed so the address line appears at once, even when stdout is a pipe or a file.
    std::fflush(stdout);
    nimbora::web::runUntilSignalled(server);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nimbora-backend: %s\n", e.what());
    return 1;
  }
  return 0;
}
