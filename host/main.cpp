// nimbora: the desktop host. No command-line options; arguments of a second start are handed
// to the running instance and ignored there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/core/commands.hpp"
#include "host/core/description.hpp"
#include "host/core/host_log.hpp"
#include "host/core/local_key.hpp"
#include "host/core/opener.hpp"
#include "host/platform/client_start.hpp"
#include "host/platform/desktop_shell.hpp"
#include "host/platform/instance_guard.hpp"
#include "host/platform/rendering.hpp"
#include "host/platform/secret_store.hpp"
#include "host/platform/system_opener.hpp"
#include "host/platform/threads.hpp"

namespace {

constexpr auto kHandOverPatience = std::chrono::milliseconds(1500);

int startFailure(nimbora::host::HostLog* log, const char* why) {
  if (log) log->write("start-failed", why);
  std::fputs("Não foi possível iniciar o Nimbora+\n", stderr);
  return nimbora::host::kStartFailureStatus;
}

std::string currentDirectory() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

std::string activationToken() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* v = std::getenv(name); v && *v) return v;
  }
  return {};
}

// NIMBORA_HOST_SCRIPT: a script the desktop check runs in the first page.
std::string diagnosticScript() {
  const char* path = std::getenv("NIMBORA_HOST_SCRIPT");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nimbora;
  using namespace nimbora::host;
  std::unique_ptr<HostLog> log = HostLog::fromEnvironment();
  if (log) log->write("start", std::to_string(::getpid()));
  try {
    // 1. The application description, on an auxiliary thread with an 8 MiB stack.
    Description description;
    runOnThread(kThreadStackBytes, [&description] { description = describe(std::getenv); });

    // 2. Single instance, before any window: a second start hands over and leaves with 0.
    if (log) log->write("described");
    InstanceGuard guard(description.applicationId, description.dataDir);
    if (guard.role() == InstanceGuard::Role::secondary) {
      HandOver h{currentDirectory(), {argv + (argc > 0 ? 1 : 0), argv + argc}, activationToken()};
      bool delivered = guard.handOver(h, kHandOverPatience);
      if (log) log->write("second-start", delivered ? "handed over" : "hand-over failed");
      return 0;
    }

    // 3. GTK's renderer, before any other thread reads the environment.
    Rendering rendering = chooseRendering();
    if (log) log->write("rendering", (rendering.software ? "cpu: " : "gpu: ") + rendering.reason);

    // 4. The shell: opener, guard and command table.
    SecretServiceStore store;
    LocalKey localKey(store);
    Opener opener(openWithSystemHandler, Opener::logFromEnvironment());
    CommandTable commands = makeCommandTable(localKey, opener);
    ClientStart client(app::AppOptions{description.dataDir, description.configPath.string()}, log.get());

    // 5-6. The window, until it is closed.
    int status = runDesktop({description, guard, client, commands, log.get(), diagnosticScript(), rendering});
    if (status == kStartFailureStatus) return startFailure(nullptr, "");
    return status;
  } catch (const std::exception& e) {
    return startFailure(log.get(), e.what());
  } catch (...) {
    return startFailure(log.get(), "?");
  }
}
