/*
 * Builds what sending a document needs: the message text, the WhatsApp number and chat address,
 * and a whole multipart email as .eml text. fillSendMessage fills {field} placeholders in a
 * template from the document, and checkSendMessage limits the result. emailText or
 * whatsAppChatAddress then add the share link. emlMessage checks every address before writing
 * anything, then writes the headers, a base64 text body and an optional attachment. Non-ASCII
 * header text goes out as RFC 2047 encoded words.
 */
#include "client/documents/sending.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "client/companies/identity_rules.hpp"
#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/types.hpp"

namespace nimbora::documents {

namespace {

core::AppError invalid(std::string message) { return core::AppError(std::move(message), core::codes::validation); }

// The name is lowered first, so {Cliente} and {CLIENTE} match. An unknown name gives none, and the
// caller then keeps the placeholder as typed. A blank due date fills in as empty text.
std::optional<std::string> fieldValue(std::string_view name, const Document& doc, std::string_view tradeName) {
  const std::string key = lowerText(name);
  if (key == "cliente") return core::consumerName(doc.customerName);
  if (key == "documento") return lowerText(typeLabel(Language::pt, doc.type));
  if (key == "numero" || key == "número") return doc.fullNumber;
  if (key == "valor") return core::formatMoney(doc.total, doc.currency);
  if (key == "vencimento") return doc.dueDate.empty() ? std::string() : dayMonthYear(doc.dueDate);
  if (key == "empresa") return std::string(tradeName);
  return std::nullopt;
}

std::string base64(std::string_view bytes) {
  // Four characters per started group of three bytes (5 bytes give 8), then cut to the count
  // EVP_EncodeBlock reports.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Base64 in lines of 76 characters, as MIME bodies carry it.
std::string base64Lines(std::string_view bytes) {
  const std::string flat = base64(bytes);
  std::string out;
  // Each 76-character line gains two characters of CR LF, which is size / 38; the 2 covers a short
  // last line.
  out.reserve(flat.size() + flat.size() / 38 + 2);
  // Every line, the last short one included, ends in CR LF; empty input gives empty output.
  for (std::size_t at = 0; at < flat.size(); at += 76) {
    out.append(flat, at, 76);
    out += "\r\n";
  }
  return out;
}

// Printable ASCII: what a header may carry as is (no line break can slip in).
bool ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}

// Header text: as is when it is printable ASCII, else RFC 2047 encoded words of whole characters, each
// short enough for a folded line.
std::string headerText(std::string_view text) {
  if (ascii(text)) return std::string(text);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // A chunk of at most 45 bytes encodes to 60 base64 characters. The end steps back over UTF-8
    // continuation bytes (10xxxxxx) so that a character is never split between two words.
    std::size_t end = std::min(text.size(), at + 45);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Each word after the first starts a continuation line (CR LF then a space), which folds the
    // header.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string rfc5322Date(core::TimePoint t) {
  static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const core::CivilTime c = core::civilTime(t);
  const long long d = core::daysFromCivil(c.year, c.month, c.day);
  char buf[64];
  // The weekday index is 4 (Thu) when d is 0. Adding 11 keeps a negative d in range: d = -1 gives
  // 3 (Wed). The offset is always written as +0000.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[static_cast<std::size_t>((d % 7 + 11) % 7)],
                c.day, months[static_cast<std::size_t>(c.month - 1)], c.year, c.hour, c.minute, c.second);
  return buf;
}

// Text bodies end their lines in CR LF, whatever the user typed.
std::string crlf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // A CR LF pair is kept as one break, and a lone CR or lone LF becomes CR LF: "a\rb\nc\r\n"
      // gives "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string fillSendMessage(const std::optional<std::string>& tmpl, const Document& doc, std::string_view tradeName) {
  // A missing or blank template falls back to defaultSendMessage.
  const std::string_view source = tmpl && !core::isBlank(*tmpl) ? std::string_view(*tmpl) : defaultSendMessage;
  std::string out;
  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t open = source.find('{', at);
    if (open == std::string_view::npos) break;
    // If another { comes before any }, the first { is plain text and scanning resumes just after
    // it. For example, "{{cliente}" gives "{" followed by the customer name.
    const std::size_t close = source.find_first_of("{}", open + 1);
    out.append(source, at, open - at);
    if (close == std::string_view::npos || source[close] == '{') {
      out += '{';
      at = open + 1;
      continue;
    }
    if (auto value = fieldValue(source.substr(open + 1, close - open - 1), doc, tradeName)) {
      out += *value;
    } else {
      // An unknown name is copied with its braces.
      out.append(source, open, close - open + 1);
    }
    at = close + 1;
  }
  // Whatever follows the last brace is appended as is.
  out.append(source.substr(std::min(at, source.size())));
  return out;
}

void checkSendMessage(std::string_view message) {
  // The limit is counted in UTF-8 characters, not bytes.
  if (core::utf8Length(message) > kSendMessageLimit) {
    throw invalid("A mensagem pode ter no máximo " + std::to_string(kSendMessageLimit) + " caracteres.");
  }
}

std::string whatsAppNumber(std::string_view typed) {
  std::string digits;
  for (char c : typed) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != ' ' && c != '+' && c != '-' && c != '.' && c != '(' && c != ')' && c != '\t') {
      throw invalid("O número de telefone só pode ter algarismos, espaços e os sinais + - ( ).");
    }
  }
  if (digits.empty()) throw invalid("Indique o destinatário.");
  // Exactly nine digits get 244 in front ("923 456 789" gives "244923456789"); any other count is
  // returned as typed.
  return digits.size() == 9 ? "244" + digits : digits;
}

std::string whatsAppChatAddress(std::string_view chatUrl, std::string_view number, std::string_view message,
                                std::string_view link) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::string text = std::string(message) + "\n\n" + std::string(link);
  std::string out(chatUrl);
  // A slash is added only when chatUrl is non-empty and does not already end in one.
  if (!out.empty() && out.back() != '/') out += '/';
  out += std::string(number) + "?text=";
  // Every byte outside A–Z, a–z, 0–9 and -_.!~*'() is percent-encoded: a space gives %20, and "ç"
  // gives its two UTF-8 bytes %C3%A7.
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string emailText(std::string_view message, std::string_view link) {
  return std::string(message) + "\n\nVer online: " + std::string(link);
}

std::string safeFileName(std::string_view text) {
  std::string out;
  // A run of disallowed characters becomes a single underscore, so "FT 1/2026.pdf" gives
  // "FT_1_2026.pdf" and a two-byte "ç" gives one "_".
  bool run = false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                    c == '-';
    if (ok) {
      out += c;
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    }
  }
  return out;
}

bool plainEmailAddress(std::string_view address) {
  // Beyond validEmail, the address must have no surrounding whitespace, no space or control byte
  // and none of the listed characters, so it can stand bare in a header.
  if (!companies::validEmail(address) || address != core::jsTrim(address)) return false;
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u == 0x7f || std::string_view("<>()[],;:\"\\").find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::string emlMessage(const EmailMessage& m) {
  if (!plainEmailAddress(m.to)) throw invalid("Indique um email válido para o destinatário.");
  if (!plainEmailAddress(m.fromAddress) || (!m.replyTo.empty() && !plainEmailAddress(m.replyTo))) {
    throw invalid("O email da empresa não é válido. Corrija-o em Configurações, Empresa.");
  }
  // The message id passes through safeFileName, so the boundary holds only letters, digits, '.',
  // '_' and '-'.
  const std::string boundary = "=_nimbora_" + safeFileName(m.messageId);
  std::string out;
  auto header = [&](std::string_view name, const std::string& value) {
    out += std::string(name) + ": " + value + "\r\n";
  };
  header("Date", rfc5322Date(m.date));
  // A display name goes out as an encoded word (or quoted): never as raw header syntax.
  std::string from = m.fromAddress;
  if (!m.fromName.empty()) {
    // A printable-ASCII name without a quote or backslash is sent quoted; any other name becomes
    // encoded words.
    const bool quotable = ascii(m.fromName) && m.fromName.find_first_of("\"\\") == std::string::npos;
    from = (quotable ? "\"" + m.fromName + "\"" : headerText(m.fromName)) + " <" + m.fromAddress + ">";
  }
  header("From", from);
  if (!m.replyTo.empty()) header("Reply-To", m.replyTo);
  header("To", m.to);
  header("Subject", headerText(m.subject));
  header("Message-ID", "<" + m.messageId + ">");
  header("MIME-Version", "1.0");
  header("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
  out += "\r\n";
  out += "This is a multipart message in MIME format.\r\n";
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  // The body is first brought to CR LF and then base64-encoded, so the user's text travels byte
  // for byte.
  out += base64Lines(crlf(m.text));
  // The attachment part is written only when a name is given, and the sanitized name is used in
  // both of its headers.
  if (!m.attachmentName.empty()) {
    const std::string name = safeFileName(m.attachmentName);
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + m.attachmentType + "; name=\"" + name + "\"\r\n";
    out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(m.attachment);
  }
  // The closing delimiter, with its trailing "--", ends the multipart body.
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace nimbora::documents
