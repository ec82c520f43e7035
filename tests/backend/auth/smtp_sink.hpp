#pragma once
// A local SMTP server for tests: listens on 127.0.0.1 at a free port, accepts every message and
// keeps it, so a test can read the link a mail carried.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nimbora::backend::auth::testing {

struct CaughtMail {
  std::string from;
  std::vector<std::string> to;
  std::string data;  // headers and body, dot-stuffing undone, CRLF kept
};

class SmtpSink {
 public:
  SmtpSink();
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  std::vector<CaughtMail> messages() const;
  // The first message to `recipient` after `skip` earlier ones to that address, waiting up to
  // `timeout` for it.
  std::optional<CaughtMail> waitFor(const std::string& recipient, size_t skip = 0,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  void serve();
  void converse(int client);

  int listener_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<CaughtMail> messages_;
  std::thread thread_;
};

}  // namespace nimbora::backend::auth::testing
