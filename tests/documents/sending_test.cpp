// Sending a document: the WhatsApp number and address, the message template, and the e-mail the
// embedded default leaves in its outbox, read back by Python's e-mail parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/documents/sending.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;
namespace fs = std::filesystem;

namespace {

// Formats a refusal as "code: message", so tests compare both parts with one string. A call that
// throws nothing gives "(nenhuma)", and exceptions other than AppError are not caught.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return e.code() + ": " + e.message();
  }
  return "(nenhuma)";
}

std::string readFile(const fs::path& p) {
  // Opened in binary so the attachment's bytes, including CR and NUL, come back unchanged for
  // comparison.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The message parsed by Python's e-mail package (the policy of a mail program): its headers as
// read, the text part, and the attachment's name and bytes (written beside the file).
nlohmann::json parsedByPython(const fs::path& eml) {
  // Writes the parsing script beside the .eml file. The script prints the summary as JSON and
  // writes any attachment to the message's path with .anexo appended.
  const fs::path script = eml.parent_path() / "parse.py";
  std::ofstream(script) << R"(import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
out = {"multipart": m.is_multipart(), "type": m.get_content_type(), "subject": str(m["Subject"]),
       "from": str(m["From"]), "to": str(m["To"]), "reply_to": str(m["Reply-To"]), "defects": len(m.defects),
       "headers": sorted(set(m.keys())), "parts": []}
for part in m.iter_parts():
    if part.get_filename():
        open(sys.argv[1] + ".anexo", "wb").write(part.get_payload(decode=True))
        out["parts"].append({"type": part.get_content_type(), "file": part.get_filename()})
    else:
        out["parts"].append({"type": part.get_content_type(), "text": part.get_content()})
print(json.dumps(out))
)";
  // Runs the system Python on both paths, each wrapped in single quotes.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + eml.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // If the process cannot be started, the result is null and the callers' is_object checks fail.
  if (!pipe) return nullptr;
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  // Parsing with exceptions off turns bad output into a discarded value rather than a throw, so
  // the test reports it through is_object.
  return nlohmann::json::parse(out, nullptr, false);
}

// Bytes of every value, as a PDF's binary part would hold.
std::string binaryFile() {
  std::string bytes = "%PDF-1.7\n";
  // After the PDF header come 1000 bytes cycling through 0 to 255. These include NUL, CR and LF,
  // so the attachment only survives a binary-proof encoding.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 256);
  return bytes;
}

}  // namespace

TEST(WhatsAppNumber, KeepsDigitsAndPrefixesAngolanNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"923 456 789", "244923456789"},      // nine digits: Angola
      {"+244 923 456 789", "244923456789"},  // already with the prefix
      {"00244923456789", "00244923456789"},  // 14 digits stay as typed
      {"(+351) 912-345-678", "351912345678"},
      {"92345678", "92345678"},  // eight digits: no prefix
      {"9.2345.6789", "244923456789"},
  };
  // Separators are dropped. A nine-digit result gets the 244 prefix, while other lengths, such as
  // eight or fourteen digits, are kept as typed.
  for (const auto& [typed, number] : cases) EXPECT_EQ(whatsAppNumber(typed), number) << typed;

  // Letters are refused outright instead of being stripped, and so is the tel: prefix.
  EXPECT_EQ(refusal([] { whatsAppNumber("923 abc 789"); }),
            "validation: O número de telefone só pode ter algarismos, espaços e os sinais + - ( ).");
  EXPECT_EQ(refusal([] { whatsAppNumber("tel: 923456789"); }).substr(0, 10), "validation");
  // Input with no digits at all is treated as no recipient.
  EXPECT_EQ(refusal([] { whatsAppNumber(" + "); }), "validation: Indique o destinatário.");
}

TEST(WhatsAppNumber, ChatAddressEncodesMessageAndLinkAsOneComponent) {
  // The message and link are joined by two line breaks and percent-encoded as a single text value:
  // é becomes its UTF-8 bytes %C3%A9, and the slashes and colon are encoded too, though ! is kept.
  EXPECT_EQ(whatsAppChatAddress("https://wa.me", "244923456789", "Olá & até já!", "https://n.ao/f/ab"),
            "https://wa.me/244923456789?text=Ol%C3%A1%20%26%20at%C3%A9%20j%C3%A1!%0A%0Ahttps%3A%2F%2Fn.ao%2Ff%2Fab");
}

TEST(SendMessage, TemplateTable) {
  Document doc;
  doc.type = DocumentType::FT;
  doc.fullNumber = "FT FT2601S1N/12";
  doc.total = 114000;
  doc.currency = "AOA";
  doc.customerName = "Bela Vista, Lda.";
  doc.dueDate = "2026-11-14";
  // Blank name and no due date: the greeting falls back to Consumidor Final and {vencimento}
  // becomes empty.
  Document noDue = doc;
  noDue.dueDate.clear();
  noDue.customerName = " ";
  Document credit = doc;
  credit.type = DocumentType::NC;

  struct Case {
    std::optional<std::string> tmpl;
    const Document* doc;
    const char* expected;
  };
  // A null or blank template gives the default text. Placeholders match regardless of letter case
  // and accents, while an unknown name and an unclosed brace stay as typed. Around {{empresa}}
  // only the inner placeholder is replaced, and {documento} is the type in words. Amounts use a
  // space for thousands, a decimal comma and Kz.
  const Case cases[] = {
      {std::nullopt, &doc,
       "Olá Bela Vista, Lda.! Segue fatura FT FT2601S1N/12, no valor de 114 000,00 Kz. Obrigado pela preferência, Kianda."},
      {"   ", &doc,
       "Olá Bela Vista, Lda.! Segue fatura FT FT2601S1N/12, no valor de 114 000,00 Kz. Obrigado pela preferência, Kianda."},
      {"Fatura {NUMERO} de {valor}, {outro}", &doc, "Fatura FT FT2601S1N/12 de 114 000,00 Kz, {outro}"},
      {"{Número} vence {VENCIMENTO}", &doc, "FT FT2601S1N/12 vence 14/11/2026"},
      {"{cliente}: vence {vencimento}.", &noDue, "Consumidor Final: vence ."},
      {"{{empresa}} {documento", &doc, "{Kianda} {documento"},
      {"Segue a {documento}", &credit, "Segue a nota de crédito"},
  };
  // The stream shows the failing template, or "(nada)" for the null one.
  for (const auto& c : cases) EXPECT_EQ(fillSendMessage(c.tmpl, *c.doc, "Kianda"), c.expected) << c.tmpl.value_or("(nada)");
}

TEST(SendMessage, AtMost600Characters) {
  std::string accented;
  for (int i = 0; i < 600; ++i) accented += "é";  // 1200 bytes, 600 characters
  // The limit counts characters, not bytes: 600 two-byte é pass and one more letter is refused.
  EXPECT_NO_THROW(checkSendMessage(accented));
  EXPECT_EQ(refusal([&] { checkSendMessage(accented + "a"); }),
            "validation: A mensagem pode ter no máximo 600 caracteres.");
}

TEST(SafeFileName, RunsOfOtherCharactersBecomeOneUnderscore) {
  EXPECT_EQ(safeFileName("FT FT2601S1N/12"), "FT_FT2601S1N_12");
  // Spaces, the accented Çã and each slash are replaced, with each run becoming one underscore.
  // Letters, digits and dots are kept, so ../ survives only as .._.
  EXPECT_EQ(safeFileName("NC  Ção/../x.pdf"), "NC_o_.._x.pdf");
}

TEST(EmlMessage, ParsesWithItsAttachmentAndRefusesHeaderInjection) {
  test::TempDir dir;
  EmailMessage m;
  m.fromName = "Kianda Comércio e Serviços";
  m.fromAddress = "geral@kianda.ao";
  m.replyTo = "geral@kianda.ao";
  m.to = "cliente@exemplo.ao";
  m.subject = "Fatura FT FT2601S1N/12 · Kianda Comércio e Serviços, com um assunto comprido que passa de uma linha";
  m.text = "Olá Bela Vista!\nSegue a fatura.\n\nVer online: https://n.ao/f/ab";
  m.attachmentName = "FT_FT2601S1N_12.pdf";
  m.attachment = binaryFile();
  m.date = test::kNow;
  m.messageId = "abc.1@kianda.ao";
  const std::string eml = emlMessage(m);
  // The Date header is built from test::kNow in the day-name, UTC-offset form.
  EXPECT_NE(eml.find("Date: Thu, 05 Mar 2026 10:00:00 +0000\r\n"), std::string::npos);
  // Checks that every LF in the raw message, headers and body alike, is preceded by a CR.
  for (std::size_t at = eml.find('\n'); at != std::string::npos; at = eml.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && eml[at - 1] == '\r') << "every line ends in CR LF";
  }

  const fs::path file = dir.file("mensagem.eml");
  std::ofstream(file, std::ios::binary) << eml;
  // Parsing with Python's default policy confirms that the long, non-ASCII subject and sender name
  // come back intact after whatever folding and encoding emlMessage applies, and that no parser
  // defects were found.
  const auto parsed = parsedByPython(file);
  ASSERT_TRUE(parsed.is_object()) << eml.substr(0, 600);
  EXPECT_EQ(parsed["type"], "multipart/mixed");
  EXPECT_EQ(parsed["defects"], 0);
  EXPECT_EQ(parsed["subject"], m.subject);
  EXPECT_EQ(parsed["from"], "Kianda Comércio e Serviços <geral@kianda.ao>");
  EXPECT_EQ(parsed["to"], "cliente@exemplo.ao");
  EXPECT_EQ(parsed["reply_to"], "geral@kianda.ao");
  ASSERT_EQ(parsed["parts"].size(), 2u);
  EXPECT_EQ(parsed["parts"][0]["type"], "text/plain");
  // Text travels in canonical form: every line ends in CR LF.
  EXPECT_EQ(parsed["parts"][0]["text"].get<std::string>(), "Olá Bela Vista!\r\nSegue a fatura.\r\n\r\nVer online: https://n.ao/f/ab");
  EXPECT_EQ(parsed["parts"][1]["type"], "application/pdf");
  EXPECT_EQ(parsed["parts"][1]["file"], "FT_FT2601S1N_12.pdf");
  // The attachment decoded by Python must match the original bytes exactly.
  EXPECT_EQ(readFile(file.string() + ".anexo"), m.attachment);

  // A line break in a name never starts a header of its own; in an address it is refused.
  EmailMessage injected = m;
  // Line breaks in the sender name and the subject must not produce a Bcc header line in the
  // output.
  injected.fromName = "Kianda\r\nBcc: todos@exemplo.ao";
  injected.subject = "Fatura\r\nBcc: todos@exemplo.ao";
  EXPECT_EQ(emlMessage(injected).find("\r\nBcc:"), std::string::npos);
  injected = m;
  // In the recipient address a line break is refused outright, and so is a list of two addresses.
  injected.to = "cliente@exemplo.ao\r\nBcc: todos@exemplo.ao";
  EXPECT_EQ(refusal([&] { emlMessage(injected); }), "validation: Indique um email válido para o destinatário.");
  injected.to = "a@b.ao, c@d.ao";
  EXPECT_EQ(refusal([&] { emlMessage(injected); }).substr(0, 10), "validation");
}

TEST(EmailOutbox, TheEmbeddedDefaultWritesOneFileAndRefusesBadInput) {
  test::World world{test::documentsAlone()};
  core::Context& ctx = world.admin();
  auto& docs = world.docs();
  const auto issued = docs.save(ctx, test::input(DocumentType::FT, "2026-03-01"), true);
  const auto draft = docs.save(ctx, test::input(DocumentType::FT, "2026-03-01"), false);
  // The outbox is the outbox directory beside the store's file.
  const fs::path outbox = world.store().file().parent_path() / "outbox";
  // Message, PDF bytes and attachment name; the cases below vary one thing at a time against this.
  const SendOptions ok{"Segue a fatura.", binaryFile(), "FT_FT2601S1N_1.pdf"};

  // Each refusal is checked by exact text. A document from another tenant gets not_found, the same
  // answer as an id that does not exist, and the WhatsApp channel is not available here.
  const std::pair<std::function<void()>, const char*> bad[] = {
      {[&] { docs.send(ctx, issued.id, "email", "  ", ok); }, "validation: Indique o destinatário."},
      {[&] { docs.send(ctx, issued.id, "email", "cliente", ok); }, "validation: Indique um email válido para o destinatário."},
      {[&] { docs.send(ctx, issued.id, "email", "c@x.ao", {std::string(601, 'a'), "", ""}); },
       "validation: A mensagem pode ter no máximo 600 caracteres."},
      {[&] { docs.send(ctx, draft.id, "email", "c@x.ao", ok); },
       "invalid_state: Um rascunho não se partilha. Emita primeiro o documento."},
      {[&] { docs.send(ctx, "nenhum", "email", "c@x.ao", ok); }, "not_found: Documento não encontrado."},
      {[&] { docs.send(ctx, issued.id, "whatsapp", "c@x.ao", ok); }, "not_available: O WhatsApp abre no próprio dispositivo."},
      {[&] { docs.send(world.as("admin", "t-mulemba"), issued.id, "email", "c@x.ao", ok); },
       "not_found: Documento não encontrado."},
  };
  for (const auto& [send, expected] : bad) EXPECT_EQ(refusal(send), expected);
  // None of the refused sends may leave a file in the outbox, whether or not the directory exists
  // yet.
  EXPECT_FALSE(fs::exists(outbox) && !fs::is_empty(outbox)) << "a refused send leaves no file";

  // Spaces around the address are trimmed before it is used as the To header.
  const SendResult sent = docs.send(ctx, issued.id, "email", " cliente@exemplo.ao ", ok);
  ASSERT_EQ(fs::path(sent.file).parent_path(), outbox);
  EXPECT_EQ(fs::path(sent.file).extension(), ".eml");
  // One successful send writes exactly one .eml file.
  EXPECT_EQ(std::distance(fs::directory_iterator(outbox), fs::directory_iterator()), 1);
  const auto parsed = parsedByPython(sent.file);
  ASSERT_TRUE(parsed.is_object());
  EXPECT_EQ(parsed["to"], "cliente@exemplo.ao");
  // The default subject begins with "Fatura", the document's full number and a middle dot.
  EXPECT_EQ(parsed["subject"].get<std::string>().rfind("Fatura " + issued.fullNumber + " · ", 0), 0u) << parsed["subject"];
  EXPECT_EQ(readFile(sent.file + ".anexo"), ok.pdf);
}
