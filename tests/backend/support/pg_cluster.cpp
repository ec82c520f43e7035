/*
 * Builds and owns a throwaway PostgreSQL cluster. The constructor makes a private temporary root,
 * and start() first spawns a watcher shell that blocks reading a pipe whose write end this process
 * keeps; once that end closes, through stop() or the process dying, the watcher stops the server
 * at once and deletes the root. start() then runs initdb with a one-time superuser password file,
 * appends settings to postgresql.conf, starts the server with pg_ctl on a freshly found loopback
 * port and creates the roles with random passwords. createDatabase and dropDatabase each open a
 * superuser connection over the unix socket, using the libpq strings that conninfo builds.
 */
#include "tests/backend/support/pg_cluster.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <openssl/rand.h>

#include "backend/migrations.hpp"
#include "backend/pq.hpp"

// Passed to every spawned child so it inherits the test program's environment; the watcher gets a
// copy with one variable added.
extern char** environ;

namespace nimbora::backend::testing {

namespace fs = std::filesystem;

namespace {

// NIMBORA_PG_BINDIR, else the newest /usr/lib/postgresql/<version>/bin holding initdb.
fs::path postgresBin() {
  // A non-empty NIMBORA_PG_BINDIR wins outright, with no check that it holds initdb.
  if (const char* dir = std::getenv("NIMBORA_PG_BINDIR"); dir && *dir) return dir;
  fs::path best;
  int bestVersion = -1;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit directory names are compared as numbers, so "14" and "16" pick 16, and any
    // name with another character is skipped.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (!fs::exists(entry.path() / "bin" / "initdb")) continue;
    if (int v = std::stoi(name); v > bestVersion) {
      bestVersion = v;
      best = entry.path() / "bin";
    }
  }
  if (best.empty()) throw std::runtime_error("PostgreSQL não encontrado (instale o pacote postgresql)");
  return best;
}

bool runningAsRoot() { return ::geteuid() == 0; }

// The server refuses to run as root: as root, its programs run as `postgres`.
std::vector<std::string> asServerUser(std::vector<std::string> argv) {
  if (!runningAsRoot()) return argv;
  std::vector<std::string> out{"/usr/sbin/runuser", "-u", "postgres", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// Keeps at most the last 2000 bytes so error messages stay bounded; a missing file yields empty
// text.
std::string tail(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// The pointers point into the strings of `args`, which must outlive the result and stay unchanged;
// the trailing null ends the array as exec-style argv requires.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

// Runs a program to its end, its output appended to `log`; returns its exit status.
int run(std::vector<std::string> args, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads /dev/null so no child can wait on terminal input; stdout is appended to the log
  // and stderr duplicated onto it, so both land in one file in order.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  auto argv = argvOf(args);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so args[0] must be a full path, as every caller here passes.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("não foi possível executar " + args[0] + ": " + std::strerror(rc));
  int status = 0;
  // Retries only when interrupted by a signal, so the child is always reaped before its status is
  // read.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports 128, which callers treat as a failure like any non-zero
  // exit.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Binding port 0 on loopback makes the kernel pick a free port, read back through getsockname; the
// socket is then closed, so the port is only free at that moment, and start() retries if the
// server cannot get it.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Two lowercase hex digits per byte, high nibble first, so a byte 0xA5 gives "a5" and 16 bytes
// give 32 characters.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("RAND_bytes");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// A no-op unless running as root; when root, the server runs as `postgres`, which must own the
// folders and files it reads and writes.
void giveToServerUser(const fs::path& path) {
  if (!runningAsRoot()) return;
  const passwd* pw = ::getpwnam("postgres");
  if (!pw) throw std::runtime_error("o utilizador postgres não existe");
  if (::chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown " + path.string());
}

std::string conninfoValue(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

// A function-local static, built on the first call and destroyed at program exit, when its
// destructor runs stop() and waits for the watcher's cleanup.
PgCluster& PgCluster::shared() {
  static PgCluster cluster;
  return cluster;
}

PgCluster::PgCluster() {
  // mkdtemp replaces the six X's in place and creates the folder, so `pattern` then holds the real
  // path.
  std::string pattern = "/tmp/nimbora-pg-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  dataDir_ = root_ / "data";
  socketDir_ = root_ / "sock";
  // A throwing constructor never runs the destructor, so stop() is called here to close the pipe
  // and let the watcher remove whatever was made before the exception goes on.
  try {
    start();
  } catch (...) {
    stop();
    throw;
  }
}

PgCluster::~PgCluster() { stop(); }

void PgCluster::start() {
  const fs::path bin = postgresBin();
  const std::string pgCtl = (bin / "pg_ctl").string();

  // The watcher first, so that even a failed start leaves nothing behind. It waits for the
  // end of its standard input, which is this program's end of a pipe, and in its own session
  // a Ctrl-C or a timeout that ends this program does not end it too.
  int fds[2];
  // O_CLOEXEC keeps the write end out of initdb, pg_ctl and the server they launch; if any of them
  // inherited it, the watcher would never see the end of its input while they lived.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  {
    // In `sh -c`, the word after the script becomes $0 and the pg_ctl command words after it
    // become "$@", so the script runs that command with "-m immediate -w stop" and then deletes
    // the folder named by ROOT_TO_DELETE.
    std::vector<std::string> args{"/bin/sh", "-c",
                                  "cat >/dev/null; \"$@\" -m immediate -w stop >/dev/null 2>&1; rm -rf \"$ROOT_TO_DELETE\"",
                                  "nimbora-pg-watcher"};
    for (auto& a : asServerUser({pgCtl, "-D", dataDir_.string()})) args.push_back(a);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session keeps the watcher outside the terminal's process group, so signals sent to the
    // test program's group do not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("ROOT_TO_DELETE=" + root_.string());
    auto argv = argvOf(args);
    auto envp = argvOf(env);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    watcherPipe_ = fds[1];
    if (rc != 0) throw std::runtime_error(std::string("watcher: ") + std::strerror(rc));
    // Set only after a successful spawn, so stop() waits only for a watcher that exists.
    watcherPid_ = pid;
  }

  fs::create_directories(socketDir_);
  // Owner-only permissions on the root and the socket folder; as root, ownership then passes to
  // `postgres` so the server can still use them.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(socketDir_, fs::perms::owner_all, fs::perm_options::replace);
  giveToServerUser(root_);
  giveToServerUser(socketDir_);

  const fs::path log = root_ / "setup.log";
  const fs::path pwfile = root_ / "superuser.pw";
  {
    // The temporary ofstream is flushed and closed at the end of this statement, before the file
    // is handed over and read by initdb.
    std::ofstream(pwfile) << randomHex(16) << "\n";
    giveToServerUser(pwfile);
  }
  // Connections over the local socket are trusted while TCP needs a SCRAM password; --no-sync
  // skips flushing to disk to speed setup.
  int rc = run(asServerUser({(bin / "initdb").string(), "-D", dataDir_.string(), "-U", "postgres", "--pwfile",
                             pwfile.string(), "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8",
                             "--locale=C.UTF-8", "--no-sync", "--no-instructions"}),
               log);
  // Removed whether or not initdb succeeded; the superuser password is kept nowhere, as later
  // superuser connections use the trusted socket.
  fs::remove(pwfile);
  if (rc != 0) throw std::runtime_error("initdb falhou:\n" + tail(log));

  // A test cluster trades durability for speed; the port is chosen again if another took it.
  for (int attempt = 0;; ++attempt) {
    // At most three tries, attempts 0 to 2; each appends another block to postgresql.conf, and
    // PostgreSQL takes the last value of a repeated setting, so the newest port wins.
    port_ = freePort();
    {
      std::ofstream conf(dataDir_ / "postgresql.conf", std::ios::app);
      conf << "\nlisten_addresses = '127.0.0.1'\nport = " << port_ << "\nunix_socket_directories = '"
           << socketDir_.string() << "'\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
           << "max_connections = 200\nshared_buffers = 32MB\n";
    }
    // -w with -t 60 makes pg_ctl wait up to 60 seconds for the server to accept connections before
    // returning.
    rc = run(asServerUser({pgCtl, "-D", dataDir_.string(), "-l", (root_ / "postgres.log").string(), "-w", "-t",
                           "60", "start"}),
             log);
    if (rc == 0) break;
    if (attempt == 2) throw std::runtime_error("pg_ctl start falhou:\n" + tail(log) + tail(root_ / "postgres.log"));
  }

  // Random passwords for the two login roles; apiPassword_ later goes into each database's TCP
  // URL, where password authentication applies.
  ownerPassword_ = randomHex(16);
  apiPassword_ = randomHex(16);
  pq::Connection super(conninfo("postgres", "postgres"));
  super.exec("CREATE ROLE nimbora_owner LOGIN PASSWORD '" + ownerPassword_ + "'");
  super.exec("CREATE ROLE nimbora_api LOGIN NOINHERIT PASSWORD '" + apiPassword_ + "'");
  super.exec("CREATE ROLE nimbora_rls NOLOGIN BYPASSRLS");
  super.exec("GRANT nimbora_rls TO nimbora_owner");
}

// Every step checks and then resets its field, so a second call does nothing; closing the pipe
// gives the watcher end of input, and waitpid blocks until it has stopped the server and deleted
// the folder.
void PgCluster::stop() {
  if (watcherPipe_ >= 0) {
    ::close(watcherPipe_);
    watcherPipe_ = -1;
  }
  if (watcherPid_ > 0) {
    int status = 0;
    while (waitpid(watcherPid_, &status, 0) < 0 && errno == EINTR) {
    }
    watcherPid_ = -1;
  }
}

// `host` names the socket folder, so libpq connects over the unix socket, where trust applies,
// e.g. host='/tmp/nimbora-pg-abc123/sock' port=5433 dbname='t_1' user='nimbora_api'.
std::string PgCluster::conninfo(std::string_view role, std::string_view database) const {
  return "host=" + conninfoValue(socketDir_.string()) + " port=" + std::to_string(port_) +
         " dbname=" + conninfoValue(std::string(database)) + " user=" + conninfoValue(std::string(role));
}

TestDatabase PgCluster::createDatabase(std::string_view prefix, bool migrated) {
  // The prefix must be 1 to 40 characters of lower-case ASCII letters, digits and "_"; anything
  // else throws before the database is touched.
  if (prefix.empty() || prefix.size() > 40 ||
      !std::all_of(prefix.begin(), prefix.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; })) {
    throw std::invalid_argument("database prefix");
  }
  TestDatabase db;
  // The cluster-wide counter makes each name new, e.g. the first call with "t" gives "t_1" and the
  // next "t_2".
  db.name = std::string(prefix) + "_" + std::to_string(++databases_);
  pq::Connection super(conninfo("postgres", "postgres"));
  super.exec("CREATE DATABASE " + pq::quoteIdentifier(db.name) + " OWNER nimbora_owner");
  db.ownerConninfo = conninfo("nimbora_owner", db.name);
  db.apiConninfo = conninfo("nimbora_api", db.name);
  db.superConninfo = conninfo("postgres", db.name);
  // The only string here that uses TCP and a password, which host connections require under the
  // initdb settings above.
  db.apiUrl = "postgresql://nimbora_api:" + apiPassword_ + "@127.0.0.1:" + std::to_string(port_) + "/" + db.name;
  // Migrations run as the owning role, so the objects they create belong to nimbora_owner.
  if (migrated) migrate(db.ownerConninfo);
  return db;
}

void PgCluster::dropDatabase(const TestDatabase& db) {
  pq::Connection super(conninfo("postgres", "postgres"));
  // IF EXISTS makes a second drop harmless, and WITH (FORCE) ends sessions still connected to the
  // database so the drop does not fail on them.
  super.exec("DROP DATABASE IF EXISTS " + pq::quoteIdentifier(db.name) + " WITH (FORCE)");
}

}  // namespace nimbora::backend::testing
