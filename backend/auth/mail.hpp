#pragma once
// Outgoing e-mail (confirmation and recovery links, later invitations): one interface, and its
// SMTP form over libcurl to the configured server.
#include <chrono>
#include <string>
#include <string_view>

namespace nimbora::backend::auth {

struct MailMessage {
  std::string to;
  std::string subject;
  std::string text;  // plain UTF-8 body
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  // Throws std::runtime_error when the message could not be handed over.
  virtual void send(const MailMessage& message) = 0;
};

struct SmtpSettings {
  std::string url;   // "smtp://host:port" or "smtps://host:port"
  std::string from;  // envelope and header sender
  std::string user;  // empty: no authentication
  std::string password;
  bool requireTls = false;  // STARTTLS on smtp://
  std::chrono::milliseconds timeout{10000};
};

class SmtpMailSender final : public MailSender {
 public:
  explicit SmtpMailSender(SmtpSettings settings);
  void send(const MailMessage& message) override;

 private:
  SmtpSettings settings_;
};

// The message as sent (RFC 5322, CRLF line ends, UTF-8 body, an encoded subject when it is not
// plain ASCII). Throws std::invalid_argument when an address or the subject carries a line break
// or the recipient is not a plain address, so no header can be smuggled in.
std::string composeMessage(const MailMessage& message, std::string_view from, std::chrono::system_clock::time_point now);

}  // namespace nimbora::backend::auth
