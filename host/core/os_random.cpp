/*
 * Fills a caller's buffer with random bytes from the operating system, trying getrandom first and
 * reading /dev/urandom only when that attempt fails for any reason. Each attempt returns 0 or the
 * errno that stopped it, resuming after short reads and retrying interrupted calls. When both
 * fail, the two errors are joined into one message.
 */
#include "host/core/os_random.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nimbora::host {

namespace {

std::string errorText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// Nothing on success; the errno of the failure otherwise.
int fromGetrandom(std::span<unsigned char> out) {
  size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked, so each call requests only what is still
    // missing, starting at `done`.
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int fromDevice(std::span<unsigned char> out) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  size_t done = 0;
  int err = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 bytes (end of file) becomes EIO, so a device that stops giving data ends the
      // loop instead of spinning.
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return err;
}

}  // namespace

std::optional<std::string> osRandomBytes(std::span<unsigned char> out) {
  int first = fromGetrandom(out);
  if (first == 0) return std::nullopt;
  // The device refills the whole span from its start, overwriting any bytes getrandom wrote before
  // it failed.
  int second = fromDevice(out);
  if (second == 0) return std::nullopt;
  // Both causes are kept, as "getrandom: <text>; /dev/urandom: <text>".
  return errorText("getrandom", first) + "; " + errorText("/dev/urandom", second);
}

}  // namespace nimbora::host
