/*
 * Runs the built nimbora-backend executable as a child process and checks it from outside. Process
 * spawns it with its standard output and error on pipes and an environment stripped of inherited
 * NIMBORA_ settings. waitFor scans the output for a regex until a deadline, and exitCode drains
 * standard error before reaping the child. One test removes each required setting in turn and
 * expects exit 1, an error that names the setting, and no trace of the secret. The other starts
 * two processes from a settings file, reads each one's port from its startup line, and shows that
 * both of them and an in-process backend share one database while each company sees only its own
 * rows.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "tests/backend/fixture.hpp"
#include "tests/backend/support/backend_server.hpp"

// The parent's environment, copied into the child's after filtering.
extern char** environ;

namespace nimbora::backend::testing {
namespace {

// nimbora-backend run as a child with the given environment (added to this one's); its output
// is read from pipes, and it is stopped by its pid.
class Process {
 public:
  // The pipes are close-on-exec, so the child keeps none of the original pipe descriptors. The
  // dup2 actions give it fresh copies on 1 and 2, and dup2 does not carry that flag over.
  Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv{NIMBORA_BACKEND_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envv;
    // Dropping every inherited NIMBORA_ variable means the child sees only the settings passed in
    // `env` or read from its config file. Entries shorter than 8 characters just compare unequal
    // and are kept.
    for (char** e = environ; *e; ++e) {
      if (std::string_view(*e).substr(0, 8) != "NIMBORA_") envv.emplace_back(*e);
    }
    for (const auto& [k, v] : env) envv.push_back(k + "=" + v);
    // Builds the null-terminated char* array that posix_spawn needs. It points into the strings,
    // so argv and envv must stay alive until the spawn call returns.
    auto ptrs = [](std::vector<std::string>& v) {
      std::vector<char*> p;
      for (auto& s : v) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    auto a = ptrs(argv), e = ptrs(envv);
    int rc = posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the read ends. With its own write ends closed, read returns 0 once the
    // child closes its outputs, and readSome relies on that to detect the end.
    out_ = out[0];
    err_ = err[0];
    // The result is checked only after the file actions are destroyed and the write ends closed,
    // so those steps happen whether or not the spawn succeeded.
    if (rc != 0) throw std::runtime_error("posix_spawn nimbora-backend");
  }
  // A child that is still running is stopped and reaped before its pipes are closed.
  ~Process() {
    stop();
    ::close(out_);
    ::close(err_);
  }

  // Reads standard output until `pattern` matches it (its first group), or the time is up.
  std::string waitFor(const std::regex& pattern, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The deadline is fixed once, so the limit covers the whole wait, not each read.
    const auto end = std::chrono::steady_clock::now() + limit;
    std::smatch m;
    // All output collected so far is searched again after every read, so a match split across two
    // reads is still found.
    while (!std::regex_search(stdout_, m, pattern)) {
      // Timeout, end of output or a read error all give an empty string, and callers treat that as
      // "did not start".
      if (!readSome(out_, stdout_, end)) return "";
    }
    return m.size() > 1 ? m[1].str() : m[0].str();
  }
  // Waits for the end and returns the exit status, with standard error read whole.
  int exitCode() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Standard error is read until end of file or a 30-second deadline before waitpid. This stops
    // a child blocked on a full pipe from stalling the wait.
    while (readSome(err_, stderr_, end)) {
    }
    return wait();
  }
  const std::string& errors() const { return stderr_; }

  // Sends SIGTERM and waits. It does nothing once the child is reaped, because wait sets pid_ to
  // -1.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      wait();
    }
  }

 private:
  int wait() {
    int status = 0;
    if (pid_ > 0) {
      // Retries only when interrupted by a signal.
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      // A child ended by a signal, including SIGTERM from stop, reports 128. The value is kept in
      // exit_, so later calls return the same result.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return exit_;
  }
  static bool readSome(int fd, std::string& into, std::chrono::steady_clock::time_point end) {
    // The time left in milliseconds becomes the poll timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A poll timeout or poll error counts as no more data.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read of 0 means end of file, when every writer has closed.
    if (n <= 0) return false;
    into.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1, exit_ = -1;
  std::string stdout_, stderr_;
};

TEST(Executable, RefusesToStartWithoutItsSecretsAndNamesTheSetting) {
  // A long, recognisable secret, so the test can check that it never appears in standard error.
  const std::string secret(48, 'q');
  const std::map<std::string, std::string> complete{{"NIMBORA_DATABASE_URL", "host=/nowhere dbname=x"},
                                                    {"NIMBORA_JWT_SECRET", secret},
                                                    {"NIMBORA_PUBLISHABLE_KEY", "pk-test"}};
  // Each pass removes exactly one of the three settings and keeps the other two.
  for (const char* missing : {"NIMBORA_DATABASE_URL", "NIMBORA_JWT_SECRET", "NIMBORA_PUBLISHABLE_KEY"}) {
    auto env = complete;
    env.erase(missing);
    Process p({}, env);
    EXPECT_EQ(p.exitCode(), 1) << missing;
    EXPECT_NE(p.errors().find(missing), std::string::npos) << p.errors();
    EXPECT_EQ(p.errors().find(secret), std::string::npos) << p.errors();
  }
}

TEST(Executable, SeveralProcessesServeOneDatabase) {
  // Created already migrated. The in-process backend supplies the JWT secret, the publishable key,
  // user tokens and a direct request path.
  auto db = PgCluster::shared().createDatabase("processes");
  seedTwoCompanies(db);
  TestBackend inProcess(db);

  // The settings come from a file, as scripts/backend writes them; the database over TCP with
  // the API role's password.
  const auto file = std::filesystem::temp_directory_path() / ("nimbora-backend-test-" + std::to_string(::getpid()) + ".conf");
  {
    // The file name carries this test's pid, so concurrent runs do not share a file. NIMBORA_LOG=0
    // is written last.
    std::ofstream out(file);
    out << "NIMBORA_DATABASE_URL=" << db.apiUrl << "\nNIMBORA_JWT_SECRET=" << inProcess.config().jwtSecret
        << "\nNIMBORA_PUBLISHABLE_KEY=" << inProcess.config().publishableKey << "\nNIMBORA_LOG=0\n";
  }
  // Only the owner may read or write the file, since it holds the secret.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::vector<std::unique_ptr<Process>> processes;
  std::vector<std::string> urls;
  for (int i = 0; i < 2; ++i) {
    // NIMBORA_PORT=0 is set in the environment, and the port actually used is read back from the
    // process output.
    processes.push_back(std::make_unique<Process>(std::vector<std::string>{"--config", file.string()},
                                                  std::map<std::string, std::string>{{"NIMBORA_PORT", "0"}}));
    std::string port = processes.back()->waitFor(std::regex("em http://127\\.0\\.0\\.1:([0-9]+)/"));
    if (port.empty()) {
      processes.back()->stop();
      // The comma operator runs exitCode first, which reaps the child and drains standard error
      // before errors() is printed.
      FAIL() << "nimbora-backend did not start: " << (processes.back()->exitCode(), processes.back()->errors());
    }
    urls.push_back("http://127.0.0.1:" + port);
  }
  // Removed once both processes have started from it.
  std::filesystem::remove(file);

  // Every request carries the publishable key as apikey and a bearer token for the user, minted by
  // the in-process backend.
  auto headers = [&](const std::string& user) {
    return std::vector<std::string>{"apikey: " + inProcess.config().publishableKey,
                                    "Authorization: Bearer " + inProcess.tokenFor(user), "Content-Type: application/json"};
  };
  // Written through one process, read through the other, each company seeing only its own.
  auto r = httpRequest("POST", urls[0] + "/rest/v1/customers", headers("ua"), R"({"tenant_id":"ta","id":"c7","name":"Sete"})");
  ASSERT_EQ(r.status, 201) << r.body;
  r = httpRequest("GET", urls[1] + "/rest/v1/customers?select=id&id=eq.c7", headers("ua"));
  EXPECT_EQ(r.body, R"([{"id":"c7"}])");
  r = httpRequest("GET", urls[1] + "/rest/v1/customers?select=id&id=eq.c7", headers("ub"));
  EXPECT_EQ(r.body, "[]");
  // A change made through the in-process backend is then read through process 0, so all three
  // really share the database.
  r = inProcess.call("PATCH", "/rest/v1/customers?id=eq.c7", "ua", R"({"city":"Cabinda"})");
  EXPECT_EQ(r.status, 204);
  r = httpRequest("GET", urls[0] + "/rest/v1/customers?select=city&id=eq.c7", headers("ua"));
  EXPECT_EQ(r.body, R"([{"city":"Cabinda"}])");
}

}  // namespace
}  // namespace nimbora::backend::testing
