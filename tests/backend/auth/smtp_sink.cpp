/*
 * A one-connection-at-a-time SMTP server for tests. The constructor binds a loopback socket on a
 * port the kernel chooses and starts a thread running serve. serve polls every 200 ms, checks
 * stopping_, and hands each accepted client to converse until QUIT or disconnect. converse builds
 * a CaughtMail from MAIL, RCPT and DATA, appends it to messages_ under mutex_ and notifies
 * arrived_, on which waitFor sleeps. The destructor sets stopping_ under the lock, shuts down the
 * listener, and joins the thread before closing the socket.
 */
#include "smtp_sink.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace nimbora::backend::auth::testing {

namespace {

// Loops because send may write only part of the text. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE, and zero or an error gives false.
bool sendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// One CRLF-terminated line (without it), or nothing when the peer went away.
std::optional<std::string> readLine(int fd, std::string& buffer) {
  for (;;) {
    const auto end = buffer.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return line;
    }
    pollfd p{fd, POLLIN, 0};
    // Waits up to 10 s; a timeout or a poll error ends the conversation just like a disconnect.
    if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Takes the text between the first < and the next >, e.g. "MAIL FROM:<a@b>" gives "a@b". Without
// both brackets the argument is returned whole.
std::string address(const std::string& argument) {
  const auto open = argument.find('<');
  const auto close = argument.find('>', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return argument;
  return argument.substr(open + 1, close - open - 1);
}

}  // namespace

SmtpSink::SmtpSink() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("smtp sink: socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back.
  addr.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0) {
    ::close(listener_);
    throw std::runtime_error("smtp sink: bind");
  }
  socklen_t length = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  // The thread starts only after port_ is set.
  thread_ = std::thread([this] { serve(); });
}

SmtpSink::~SmtpSink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ::shutdown(listener_, SHUT_RDWR);
  // serve checks stopping_ after each poll of up to 200 ms, so the join returns once any
  // conversation in progress has ended.
  thread_.join();
  ::close(listener_);
}

std::vector<CaughtMail> SmtpSink::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::optional<CaughtMail> SmtpSink::waitFor(const std::string& recipient, size_t skip,
                                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<CaughtMail> found;
  // The predicate rescans on every wakeup and returns the (skip+1)-th mail to `recipient`, e.g.
  // skip 1 gives the second. On timeout `found` stays empty.
  arrived_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const auto& m : messages_) {
      if (std::find(m.to.begin(), m.to.end(), recipient) == m.to.end()) continue;
      if (seen++ == skip) {
        found = m;
        return true;
      }
    }
    return false;
  });
  return found;
}

void SmtpSink::serve() {
  for (;;) {
    pollfd p{listener_, POLLIN, 0};
    ::poll(&p, 1, 200);
    {
      std::lock_guard lock(mutex_);
      // The flag is checked after every poll, even one that timed out, so an idle sink stops
      // within about 200 ms.
      if (stopping_) return;
    }
    if (!(p.revents & POLLIN)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Each client is served to the end before the next accept, and others wait in the backlog of
    // 16.
    converse(client);
    ::close(client);
  }
}

void SmtpSink::converse(int client) {
  std::string buffer;
  CaughtMail mail;
  if (!sendAll(client, "220 sink.test ESMTP\r\n")) return;
  while (auto line = readLine(client, buffer)) {
    const std::string verb = upper(line->substr(0, line->find(' ')));
    if (verb == "EHLO" || verb == "HELO") {
      sendAll(client, "250-sink.test\r\n250-8BITMIME\r\n250 SIZE 10485760\r\n");
    } else if (verb == "MAIL") {
      // MAIL starts a new message, dropping the recipients and data of any earlier one on the same
      // connection.
      mail = CaughtMail{address(*line), {}, {}};
      sendAll(client, "250 OK\r\n");
    } else if (verb == "RCPT") {
      mail.to.push_back(address(*line));
      sendAll(client, "250 OK\r\n");
    } else if (verb == "DATA") {
      sendAll(client, "354 End data with <CR><LF>.<CR><LF>\r\n");
      while (auto dataLine = readLine(client, buffer)) {
        if (*dataLine == ".") break;
        // A lone "." ends the data, a leading ".." loses one dot, and CRLF is put back after each
        // line.
        mail.data += (dataLine->rfind("..", 0) == 0 ? dataLine->substr(1) : *dataLine) + "\r\n";
      }
      {
        std::lock_guard lock(mutex_);
        // The mail is stored and announced before the 250 reply, so by the time the sender sees
        // success, waitFor can already find it.
        messages_.push_back(mail);
      }
      arrived_.notify_all();
      sendAll(client, "250 OK queued\r\n");
    } else if (verb == "QUIT") {
      sendAll(client, "221 Bye\r\n");
      return;
    } else if (verb == "RSET" || verb == "NOOP") {
      sendAll(client, "250 OK\r\n");
    } else {
      sendAll(client, "502 Command not implemented\r\n");
    }
  }
}

}  // namespace nimbora::backend::auth::testing
