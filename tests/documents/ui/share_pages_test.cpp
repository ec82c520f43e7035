// Sharing through App::handle: the send routes' refusals change nothing, and the public page
// answers a visitor without a session with the document, its PDF and the headers that keep it
// out of search engines and referrers; an unknown or revoked token gets the 404 page.
#include <gtest/gtest.h>

#include "client/companies/company_store.hpp"
#include "client/documents/links.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;

namespace {

// Substring check used on bodies and header values.
bool contains(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

// Quick settings with a public site address, which the shared links and the page's structured data
// are built on.
core::Deployment withPublicSite() {
  auto d = test::quickSettings();
  d.publicSiteUrl = "https://nimbora.example/";
  return d;
}

// Runs the whole application with two browsers on it. user signs in, while visitor never does and
// stands for the customer opening a link. ctx is the admin of company t-kianda and is used for
// direct service calls.
struct SharePages : ::testing::Test {
  test::World h{{.wholeApp = true, .deployment = withPublicSite()}};
  test::Browser user{h};
  test::Browser visitor{h};
  core::Context& ctx = h.as("admin", "t-kianda");
  std::string customer;

  // Signs in and picks the company through the routes, then creates a customer with the phone and
  // address that the dialog and public page are expected to show.
  void SetUp() override {
    user.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
    user.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
    user.get("/");  // the company's demo data first, so that its numbers come before ours
    customers::Customer c;
    c.name = "Bela Vista, Lda.";
    c.nif = "5417000019";
    c.phone = "923 456 789";
    c.address = "Rua 1";
    c.city = "Luanda";
    customer = h.customers().create(ctx, c).id;
  }
  // Saves an FT for 1000, dated today in Angola, to the fixture's customer. The save's last
  // argument is true to issue and false to keep a draft.
  Document issue(bool draft = false) {
    auto in = test::input(DocumentType::FT, core::angolaDate(h.clock().now()), 1000, customer);
    return h.docs().save(ctx, in, !draft);
  }
  // The document's sharing record: its link, if any, and its events.
  DocumentHistory history(const std::string& id) { return h.services().get<DocumentLinkService>().history(ctx, id); }
  // Events of one request share their time: found by kind, not by place.
  std::optional<DocumentEvent> event(const std::string& id, DocumentEventKind kind) {
    for (const auto& e : history(id).events)
      if (e.kind == kind) return e;
    return std::nullopt;
  }
};

// Unknown and revoked tokens give the same page, and the no-index and no-referrer headers are kept
// on the error too.
void expectUnavailable(const web::Response& r) {
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(contains(r.body, "Documento indisponível"));
  EXPECT_TRUE(contains(r.body, "Este link não existe ou foi desativado pela empresa que o enviou. Peça-lhe um novo link."));
  EXPECT_EQ(r.headerValue("X-Robots-Tag"), "noindex, nofollow, noarchive");
  EXPECT_EQ(r.headerValue("Referrer-Policy"), "no-referrer");
}

}  // namespace

// Each bad send is answered 422 with the field's message as the body. Afterwards the document has
// neither a link nor an event, so the checks run before any link is made.
TEST_F(SharePages, BadInputIsRefusedAndStoresNothing) {
  const auto doc = issue();
  const std::string send = "/documentos/" + doc.id + "/enviar/whatsapp";
  const std::pair<std::multimap<std::string, std::string>, const char*> bad[] = {
      {{{"telefone", "923 abc 789"}, {"mensagem", "Olá"}},
       "O número de telefone só pode ter algarismos, espaços e os sinais + - ( )."},
      {{{"telefone", "923456789"}, {"mensagem", std::string(601, 'a')}}, "A mensagem pode ter no máximo 600 caracteres."},
      {{{"telefone", ""}, {"mensagem", "Olá"}}, "Indique o destinatário."},
  };
  for (const auto& [form, message] : bad) {
    const auto r = user.post(send, form);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, message);
  }
  // A recipient containing a line break and a Bcc header is refused.
  const auto email = user.post("/documentos/" + doc.id + "/enviar/email", {{"destinatario", "a@b.ao\nBcc: c@d.ao"},
                                                                            {"mensagem", "Olá"}});
  EXPECT_EQ(email.status, 422);
  EXPECT_FALSE(history(doc.id).link);
  EXPECT_TRUE(history(doc.id).events.empty());

  // Drafts are refused on all three routes: the dialog, the link and the send.
  const auto draft = issue(true);
  for (const auto& r : {user.get("/documentos/" + draft.id + "/enviar", true), user.post("/documentos/" + draft.id + "/link", {}),
                        user.post("/documentos/" + draft.id + "/enviar/whatsapp", {{"telefone", "923456789"}})}) {
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, "Um rascunho não se partilha. Emita primeiro o documento.");
  }
}

// Follows a share from the dialog to the visitor. The dialog fills in the customer's phone and a
// greeting with the document number, sending creates a link, and the visitor's page and PDF open
// without a session.
TEST_F(SharePages, WhatsAppSharesAndThePublicPageOpensWithoutAccount) {
  const auto doc = issue();
  const auto dialog = user.get("/documentos/" + doc.id + "/enviar", true);
  ASSERT_EQ(dialog.status, 200);
  EXPECT_TRUE(contains(dialog.body, "Enviar " + doc.fullNumber));
  EXPECT_TRUE(contains(dialog.body, "value=\"923 456 789\""));  // the customer's phone
  EXPECT_TRUE(contains(dialog.body, "Olá Bela Vista, Lda.! Segue fatura " + doc.fullNumber));

  const auto sent = user.post("/documentos/" + doc.id + "/enviar/whatsapp", {{"telefone", "923 456 789"}, {"mensagem", "Olá"}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  const auto link = history(doc.id).link;
  ASSERT_TRUE(link);
  const std::string address = "/f/" + link->token;
  // The HX-Trigger header carries the wa.me address: the phone's digits after the 244 country
  // code, then the text percent-encoded as the message, two line breaks and the public link.
  EXPECT_TRUE(contains(sent.headerValue("HX-Trigger"),
                       "https://wa.me/244923456789?text=Ol%C3%A1%0A%0Ahttps%3A%2F%2Fnimbora.example%2Ff%2F" + link->token +
                           "\""))
      << sent.headerValue("HX-Trigger");
  // Sending records two events: the link's creation and the send itself.
  EXPECT_EQ(history(doc.id).events.size(), 2u);
  ASSERT_TRUE(event(doc.id, DocumentEventKind::link));
  ASSERT_TRUE(event(doc.id, DocumentEventKind::whatsapp));
  // The recipient is stored as typed, spaces included.
  EXPECT_EQ(event(doc.id, DocumentEventKind::whatsapp)->detail.value("to", ""), "923 456 789");

  const auto page = visitor.get(address);
  ASSERT_EQ(page.status, 200);
  for (const std::string& text : {doc.fullNumber, std::string("Descarregar PDF"), std::string("Imprimir"),
                                 std::string("Documento enviado por Kianda Comércio e Serviços, Lda. (NIF 5000000011). "
                                             "Emitido com Nimbora+."),
                                 std::string("noindex, nofollow, noarchive"), std::string("Rua 1, Luanda")}) {
    EXPECT_TRUE(contains(page.body, text)) << text;
  }
  // The public page is drawn without the application layout, so it shows no sign-out.
  EXPECT_FALSE(contains(page.body, "Terminar sessão")) << "no layout, nothing of the signed-in application";
  EXPECT_TRUE(contains(page.body, "<script type=\"application/ld+json\">"));
  EXPECT_TRUE(contains(page.body, "\"url\":\"https://nimbora.example/f/" + link->token + "\"")) << page.body.substr(0, 2000);
  EXPECT_EQ(page.headerValue("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(page.headerValue("X-Robots-Tag"), "noindex, nofollow, noarchive");

  const auto pdf = visitor.get(address + "/pdf");
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.headerValue("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf.body.rfind("%PDF", 0), 0u);
  // Opening the page counted one view, and fetching its PDF does not add another.
  EXPECT_EQ(history(doc.id).link->views, 1) << "the PDF belongs to the opening already counted";

  // Unknown tokens of either shape, and a token cut short by one character, all fail the same way,
  // on the PDF route too.
  expectUnavailable(visitor.get("/f/" + std::string(40, '0')));
  expectUnavailable(visitor.get("/f/abc"));
  expectUnavailable(visitor.get("/f/" + link->token.substr(0, 39) + "/pdf"));

  // Revoking answers with a notice through HX-Trigger and closes both the page and the PDF at
  // once.
  const auto revoked = user.post("/documentos/" + doc.id + "/link/desativar", {});
  EXPECT_TRUE(contains(revoked.headerValue("HX-Trigger"), "Link desativado"));
  expectUnavailable(visitor.get(address));
  expectUnavailable(visitor.get(address + "/pdf"));
}

// The email route leaves its message as a file in an outbox folder beside the store file, and the
// dialog shows that file's path. After one send there is exactly one file, and the link and email
// events are both recorded.
TEST_F(SharePages, EmailLeavesTheMessageInTheOutbox) {
  const auto doc = issue();
  const auto r = user.post("/documentos/" + doc.id + "/enviar/email",
                           {{"destinatario", "cliente@exemplo.ao"}, {"mensagem", "Segue a fatura."}});
  ASSERT_EQ(r.status, 200) << r.body;
  const auto outbox = h.store().file().parent_path() / "outbox";
  ASSERT_TRUE(std::filesystem::exists(outbox));
  std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(outbox), {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(contains(r.body, files[0].string())) << "the dialog says where the message is";
  EXPECT_EQ(history(doc.id).events.size(), 2u);
  ASSERT_TRUE(event(doc.id, DocumentEventKind::link));
  ASSERT_TRUE(event(doc.id, DocumentEventKind::email));
  EXPECT_EQ(event(doc.id, DocumentEventKind::email)->detail.value("to", ""), "cliente@exemplo.ao");
}

// The preview route fills known placeholders such as {NUMERO} with an example and leaves unknown
// ones like {outro} as typed, without saving. Saving trims the text, refuses more than 600
// characters, and stores nothing for blank text, so the default message returns.
TEST_F(SharePages, TemplateCardShowsItsExampleAndSavesTrimmedTextOrNothing) {
  auto stored = [&] {
    // Reads the company's saved send message straight from the store; the result is empty when
    // none is set.
    return h.store().read([&](store::Db& db) { return companies::findTenant(db, "t-kianda"); })->print.sendMessage;
  };
  const auto draft = user.post("/definicoes/documentos/envio-rascunho", {{"sendMessage", "Fatura {NUMERO}, {outro}"}});
  EXPECT_TRUE(contains(draft.body, "Fatura FT FT2601S1N/12, {outro}")) << draft.body;
  EXPECT_TRUE(contains(draft.body, "Alterações por guardar"));

  const auto tooLong = user.post("/definicoes/documentos/envio", {{"sendMessage", std::string(601, 'a')}});
  // The error arrives inside the JSON of HX-Trigger, where á is written as an escaped code point.
  EXPECT_TRUE(contains(tooLong.headerValue("HX-Trigger"), "no m\\u00e1ximo 600 caracteres")) << tooLong.headerValue("HX-Trigger");
  EXPECT_FALSE(stored());

  user.post("/definicoes/documentos/envio", {{"sendMessage", "  Olá {cliente}\n"}});
  EXPECT_EQ(stored(), "Olá {cliente}");
  user.post("/definicoes/documentos/envio", {{"sendMessage", "   "}});
  EXPECT_FALSE(stored()) << "blank: back to the default message";
}
