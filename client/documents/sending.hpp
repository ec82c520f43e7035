#pragma once
// Sending a document to its customer: the message template and its placeholders, the WhatsApp
// number and chat address, and the e-mail the embedded default leaves in its outbox as an RFC 5322
// file. Pure: no I/O, no clock (callers pass the date).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/clock.hpp"
#include "client/documents/document.hpp"

namespace nimbora::documents {

inline constexpr std::string_view defaultSendMessage =
    "Olá {cliente}! Segue {documento} {numero}, no valor de {valor}. Obrigado pela preferência, {empresa}.";
// The placeholders a template may hold ("{número}" is read as "{numero}").
inline constexpr std::string_view sendMessageFields[] = {"cliente", "documento", "numero", "valor", "vencimento", "empresa"};
// Characters of a template and of a message.
inline constexpr std::size_t kSendMessageLimit = 600;

// Every "{name}" whose name, in any case, is a placeholder is filled in; any other text in braces
// stays as written. A template that is absent or blank is defaultSendMessage.
std::string fillSendMessage(const std::optional<std::string>& tmpl, const Document& doc, std::string_view tradeName);

// AppError (validation) when the message is longer than kSendMessageLimit characters.
void checkSendMessage(std::string_view message);

// The number WhatsApp is opened with: the digits alone, and 244 before exactly nine of them.
// AppError (validation) for a blank number or one holding anything but digits, spaces and
// "+", "-", ".", "(", ")".
std::string whatsAppNumber(std::string_view typed);

// chatUrl + number + "?text=" + the message, two line breaks and the link, encoded as a URI
// component (as a browser's encodeURIComponent).
std::string whatsAppChatAddress(std::string_view chatUrl, std::string_view number, std::string_view message,
                                std::string_view link);

// The e-mail text: the message, two line breaks and "Ver online: {link}".
std::string emailText(std::string_view message, std::string_view link);

// Every run of characters other than A–Z, a–z, 0–9, ".", "_" and "-" becomes one "_".
std::string safeFileName(std::string_view text);

struct EmailMessage {
  std::string fromName;
  std::string fromAddress;
  std::string replyTo;  // none when empty
  std::string to;
  std::string subject;
  std::string text;
  std::string attachmentName;  // no attachment when empty
  std::string attachment;      // the file's bytes
  std::string attachmentType = "application/pdf";
  core::TimePoint date;
  std::string messageId;  // without the angle brackets
};
// The message as an RFC 5322 file: multipart/mixed with the text and the attachment, both in
// base64, non-ASCII header text as RFC 2047 encoded words, CR LF line ends. AppError (validation)
// for an address that could break a header.
std::string emlMessage(const EmailMessage& message);

// An address that is a plain e-mail address (no display name, list or header characters).
bool plainEmailAddress(std::string_view address);

}  // namespace nimbora::documents
