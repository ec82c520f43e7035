/*
 * Decides which start of the application runs and carries a later start's request to it. The
 * constructor takes an exclusive non-blocking flock on the lock file. Whoever gets the lock
 * becomes primary and listens on an abstract Unix socket named from the application id, the user
 * id and a hash of the data folder; a start that finds the lock held becomes secondary. A
 * secondary calls handOver, which encodes a HandOver, connects, sends it, half-closes and waits
 * for a one-byte acknowledgement. The primary takes connections through listenFd and acceptClient
 * and parses them with decode, and both sides reject peers of another uid.
 */
#include "host/platform/instance_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nimbora::host {

namespace {

constexpr char kMagic[] = "NIMBORA-HANDOVER-2";

// Mixes each byte in by xor and then multiplication, so data folders with different hashes give
// different socket names and do not share a primary.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Abstract-namespace address: sun_path[0] stays zero from the memset and the name follows it. The
// returned length counts only that zero and the copied bytes, because abstract names are matched
// by length, not up to a NUL; a 10-byte name gives offsetof(sun_path) + 11. Longer names are cut
// to fit.
socklen_t abstractAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);  // sun_path[0] == 0: abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// A failed getsockopt counts the peer as another user.
bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Milliseconds left until `deadline`, at least 0.
int remaining(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

InstanceGuard::InstanceGuard(const std::string& applicationId, const std::filesystem::path& dataDir) {
  std::filesystem::create_directories(dataDir);
  const std::filesystem::path lockPath = dataDir / (applicationId + ".lock");
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) throw std::runtime_error("não foi possível abrir " + lockPath.string() + ": " + std::strerror(errno));

  std::error_code ec;
  // When weakly_canonical fails, the raw path is hashed instead, so the name stays stable for that
  // spelling of the folder.
  auto canonical = std::filesystem::weakly_canonical(dataDir, ec);
  socketName_ = applicationId + "." + std::to_string(getuid()) + "." +
                std::to_string(fnv1a((ec ? dataDir : canonical).string()));

  // Retries only on EINTR. EWOULDBLOCK means another process holds the lock, so this start becomes
  // secondary; any other error throws.
  int rc;
  do {
    rc = ::flock(lockFd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EWOULDBLOCK) throw std::runtime_error(std::string("flock: ") + std::strerror(errno));
    role_ = Role::secondary;
    return;
  }
  role_ = Role::primary;

  // The lock alone decides who runs; the socket only carries hand-overs.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Socket, bind or listen failures leave listenFd_ at -1 but keep the primary role: the instance
  // still runs and only cannot receive hand-overs.
  if (fd < 0) return;
  sockaddr_un addr;
  socklen_t len = abstractAddress(socketName_, addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  listenFd_ = fd;
}

InstanceGuard::~InstanceGuard() {
  if (listenFd_ >= 0) ::close(listenFd_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::vector<char> InstanceGuard::encode(const HandOver& h) {
  // Wire format: kMagic with its NUL, then the token, the working directory and each argument,
  // each NUL-terminated. An empty token still adds one NUL.
  std::vector<char> out(kMagic, kMagic + sizeof kMagic);  // includes the terminating NUL
  auto put = [&out](const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back('\0');
  };
  put(h.activationToken);
  put(h.workingDirectory);
  for (const auto& a : h.arguments) put(a);
  return out;
}

std::optional<HandOver> InstanceGuard::decode(const std::string& bytes) {
  if (bytes.size() > kMaxHandOverBytes || bytes.size() < sizeof kMagic) return std::nullopt;
  if (bytes.compare(0, sizeof kMagic, std::string(kMagic, sizeof kMagic)) != 0) return std::nullopt;
  // A trailing NUL guarantees that the find below always succeeds, so end is never npos.
  if (bytes.back() != '\0') return std::nullopt;
  std::vector<std::string> parts;
  size_t pos = sizeof kMagic;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\0', pos);
    parts.emplace_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  // The token and working directory are required. After the magic, the bytes NUL, "/tmp", NUL,
  // "a", NUL give an empty token, working directory /tmp and one argument a.
  if (parts.size() < 2) return std::nullopt;
  HandOver h;
  h.activationToken = std::move(parts[0]);
  h.workingDirectory = std::move(parts[1]);
  h.arguments.assign(std::make_move_iterator(parts.begin() + 2), std::make_move_iterator(parts.end()));
  return h;
}

bool InstanceGuard::handOver(const HandOver& h, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<char> message = encode(h);
  if (message.size() > kMaxHandOverBytes) return false;

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = abstractAddress(socketName_, addr);
  bool ok = false;
  do {
    // A Unix socket connects at once or not at all; EAGAIN means the backlog is full.
    int rc;
    // Retries every 20 ms until the deadline; any other connect error, or running out of time,
    // ends the attempt with false.
    while ((rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len)) != 0 &&
           (errno == EAGAIN || errno == EINTR) && remaining(deadline) > 0) {
      ::usleep(20 * 1000);
    }
    if (rc != 0) break;
    if (!peerIsSameUser(fd)) break;  // someone else holds the name: hand nothing over
    size_t sent = 0;
    while (sent < message.size()) {
      ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, remaining(deadline)) != 1) break;
        continue;
      }
      break;
    }
    // After a full send, shutting down the write side lets the primary see end of stream and know
    // the message is complete.
    if (sent != message.size()) break;
    ::shutdown(fd, SHUT_WR);
    // The running instance answers one byte once it has taken the hand-over.
    pollfd p{fd, POLLIN, 0};
    char ack = 0;
    // Only the byte '1' within the remaining time counts as delivered; a timeout, a closed
    // connection or any other byte gives false.
    ok = ::poll(&p, 1, remaining(deadline)) == 1 && ::recv(fd, &ack, 1, 0) == 1 && ack == '1';
  } while (false);
  ::close(fd);
  return ok;
}

int InstanceGuard::acceptClient() const {
  if (listenFd_ < 0) return -1;
  for (;;) {
    // Connections from other users are closed and skipped. The loop returns -1 as soon as accept
    // fails, which on this non-blocking socket includes the case where nothing is pending.
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;
    if (peerIsSameUser(fd)) return fd;
    ::close(fd);
  }
}

}  // namespace nimbora::host
