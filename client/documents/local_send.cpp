// Sending by e-mail without a backend: the message, with the PDF attached, is left as an .eml file
// in the outbox folder beside the store file, for a mail program to send.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "client/companies/company_store.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/random.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/sending.hpp"
#include "client/documents/types.hpp"

namespace nimbora::documents {

namespace {

namespace fs = std::filesystem;

// Written under a temporary name and renamed: a mail program watching the folder never picks up
// half a file.
void writeOutboxFile(const fs::path& file, const std::string& bytes) {
  const fs::path partial = file.string() + ".parcial";
  // O_EXCL makes the open fail when a partial file of that name already exists, so two writers
  // never share one. Mode 0600 makes the file readable and writable only by its owner.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("não foi possível criar " + partial.string());
  std::size_t done = 0;
  // write() may write fewer bytes than asked for, so the loop continues from where the last call
  // stopped.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An error or a zero-length write closes the file and removes the partial file, so the outbox
    // is left with no fragment.
    if (n <= 0) {
      ::close(fd);
      fs::remove(partial);
      throw std::runtime_error("não foi possível escrever " + partial.string());
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed to disk before the rename, so the file appears under its final name only
  // once its bytes are stored.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) {
    fs::remove(partial);
    throw std::runtime_error("não foi possível escrever " + partial.string());
  }
  // The file gets its final name only in this last step; any failure before it leaves no file
  // under that name.
  fs::rename(partial, file);
}

}  // namespace

SendResult LocalDocumentService::send(core::Context& ctx, const std::string& id, const std::string& channel,
                                      const std::string& recipient, const SendOptions& options) {
  const Actor actor = currentActor(ctx);
  // Only e-mail is handled here; any other channel is refused before any other check.
  if (channel != "email") throw core::AppError("O WhatsApp abre no próprio dispositivo.", "not_available");
  const std::string to = core::jsTrim(recipient);
  if (to.empty()) throw core::AppError("Indique o destinatário.", core::codes::validation);
  if (!plainEmailAddress(to)) throw core::AppError("Indique um email válido para o destinatário.", core::codes::validation);
  // The message is checked before the delay and the store read, so an invalid message costs
  // nothing.
  checkSendMessage(options.message);
  ctx.demoDelay();
  const auto [doc, company] = store_.read([&](store::Db& db) {
    auto d = findDocument(db, actor.tenantId, id);
    if (!d) throw core::AppError("Documento não encontrado.", core::codes::notFound);
    auto c = companies::findTenant(db, actor.tenantId);
    if (!c) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
    return std::pair{std::move(*d), std::move(*c)};
  });
  // A draft is refused only after the read, because its status is known only then.
  if (doc.status == DocumentStatus::draft) {
    throw core::AppError("Um rascunho não se partilha. Emita primeiro o documento.", core::codes::invalidState);
  }

  EmailMessage m;
  const std::string companyEmail = core::jsTrim(company.identity.email);
  // Replies go to the company; without a usable company address, to the user who sent it.
  m.fromAddress = plainEmailAddress(companyEmail) ? companyEmail : actor.user->email;
  if (!plainEmailAddress(m.fromAddress)) {
    throw core::AppError("Indique o email da empresa em Configurações, Empresa, para enviar documentos.",
                         core::codes::validation);
  }
  // The trade name is preferred; the legal name is used when it is empty. The result is used both
  // as the sender name and at the end of the subject.
  m.fromName = company.identity.tradeName.empty() ? company.identity.legalName : company.identity.tradeName;
  m.replyTo = m.fromAddress;
  m.to = to;
  m.subject = std::string(typeLabel(Language::pt, doc.type)) + " " + doc.fullNumber + " · " + m.fromName;
  m.text = options.message;
  if (!options.pdf.empty()) {
    // A PDF that comes without a name is named after the document's full number, made safe for a
    // file name.
    m.attachmentName = options.pdfName.empty() ? safeFileName(doc.fullNumber) + ".pdf" : options.pdfName;
    m.attachment = options.pdf;
  }
  m.date = ctx.now();
  // The same random value goes into both the Message-ID and the file name, which links the two.
  const std::string unique = core::randomHex(8);
  const auto at = m.fromAddress.find('@');
  // substr(at) keeps the "@" and the domain of the sender, giving
  // "<random>.<milliseconds>@<domain>".
  m.messageId = unique + "." + std::to_string(core::epochMs(m.date)) + m.fromAddress.substr(at);
  const std::string eml = emlMessage(m);

  // The outbox sits beside the store file and is created when it is missing.
  const fs::path outbox = store_.file().parent_path() / "outbox";
  fs::create_directories(outbox);
  const fs::path file = outbox / (safeFileName(doc.fullNumber) + "-" + std::to_string(core::epochMs(m.date)) + "-" +
                                  unique + ".eml");
  writeOutboxFile(file, eml);
  // The path of the written .eml file is the only result handed back.
  return {file.string()};
}

}  // namespace nimbora::documents
