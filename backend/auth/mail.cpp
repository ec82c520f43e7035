/*
 * Builds and delivers plain-text mail. composeMessage checks both addresses and the subject,
 * writes the header block and normalises the body's line ends to CRLF. SmtpMailSender::send
 * composes the message, then has libcurl upload it to the configured SMTP server, with readUpload
 * streaming from an Upload that tracks how much was handed over. libcurl's global setup runs once,
 * from the first SmtpMailSender constructed.
 */
#include "backend/auth/mail.hpp"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "backend/auth/crypto.hpp"

namespace nimbora::backend::auth {

namespace {

bool plainAddress(std::string_view address) {
  const auto at = address.find('@');
  // The first '@' must have something before it and after it, and the whole address is at most 254
  // bytes.
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size() || address.size() > 254) return false;
  for (unsigned char c : address) {
    // Space, control characters, non-ASCII bytes and characters that are syntax in an address
    // header are refused.
    if (c <= ' ' || c >= 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\' || c == '(' ||
        c == ')')
      return false;
  }
  return true;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool ascii(std::string_view text) {
  for (unsigned char c : text) {
    // Printable ASCII only; anything else, a tab included, makes the subject an encoded word.
    if (c >= 0x7F || c < ' ') return false;
  }
  return true;
}

std::string base64(std::string_view bytes) {
  std::string url = base64UrlEncode(bytes);
  for (char& c : url) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (url.size() % 4 != 0) url += '=';
  // Standard base64 from the url-safe form: '-' and '_' are swapped back and '=' pads to a
  // multiple of four, so 43 characters become 44.
  return url;
}

std::string rfc5322Date(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // UTC, to match the fixed "+0000" offset below.
  gmtime_r(&t, &tm);
  // Names are spelled out here so the date does not depend on the locale.
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

struct Upload {
  std::string data;
  size_t offset = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // Copies at most what is left; once offset reaches the end it returns 0, which libcurl reads as
  // the end of the upload.
  const size_t n = std::min(size * count, upload->data.size() - upload->offset);
  std::memcpy(buffer, upload->data.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

}  // namespace

std::string composeMessage(const MailMessage& message, std::string_view from,
                           std::chrono::system_clock::time_point now) {
  if (!plainAddress(message.to) || !plainAddress(from)) throw std::invalid_argument("not a plain e-mail address");
  if (hasLineBreak(message.subject)) throw std::invalid_argument("line break in the subject");
  // from has already passed plainAddress, so it holds an '@'; its domain ends the Message-ID.
  const std::string domain(from.substr(from.find('@') + 1));
  std::string out;
  out += "Date: " + rfc5322Date(now) + "\r\n";
  out += "From: <" + std::string(from) + ">\r\n";
  out += "To: <" + message.to + ">\r\n";
  // 18 random bytes give 24 base64url characters for a unique Message-ID.
  out += "Message-ID: <" + randomToken(18) + "@" + domain + ">\r\n";
  // A non-ASCII subject goes out as a base64 UTF-8 encoded word; a plain one as it stands.
  out += "Subject: " + (ascii(message.subject) ? message.subject : "=?UTF-8?B?" + base64(message.subject) + "?=") +
         "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Bare LF and CR become CRLF; libcurl escapes lines that start with a dot.
  for (size_t i = 0; i < message.text.size(); ++i) {
    const char c = message.text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR followed by LF yields one CRLF, not two: "a\r\nb" keeps a single line break, and a
      // lone CR or LF also becomes CRLF.
      if (i + 1 < message.text.size() && message.text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  // The message always ends with CRLF, including when the body is empty.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

SmtpMailSender::SmtpMailSender(SmtpSettings settings) : settings_(std::move(settings)) {
  // The static guards curl_global_init so it runs once; a failure throws from every later
  // construction too.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) throw std::runtime_error("libcurl could not be initialised");
}

void SmtpMailSender::send(const MailMessage& message) {
  Upload upload{composeMessage(message, settings_.from, std::chrono::system_clock::now())};
  // The handle and, below, the recipient list are freed on every exit, including the throw at the
  // end.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("libcurl handle");
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(recipients, curl_slist_free_all);
  CURL* h = curl.get();
  const std::string from = "<" + settings_.from + ">";
  curl_easy_setopt(h, CURLOPT_URL, settings_.url.c_str());
  // Only smtp and smtps may be used, whatever the URL asks for.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
  // upload lives on this stack frame, which outlives curl_easy_perform, so the read callback's
  // pointer stays valid.
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  // The declared size lets libcurl know when the upload is complete.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
  // NOSIGNAL keeps timeouts from using signals, so sending works from any thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // With CURLUSESSL_ALL the transfer fails unless TLS is established.
  if (settings_.requireTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!settings_.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  const CURLcode rc = curl_easy_perform(h);
  // The error names the failure, never the message or the credentials.
  if (rc != CURLE_OK) throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(rc));
}

}  // namespace nimbora::backend::auth
