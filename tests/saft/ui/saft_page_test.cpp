// "/saft" through App::handle: who may generate, a file made, listed and downloaded by the page
// that made it and nobody else, and the accounting kind with the company's ledger.
#include <gtest/gtest.h>

#include <regex>

#include "client/documents/document_store.hpp"
#include "client/saft/schema_check.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;

namespace {

// A plain substring search over the response body.
bool has(const web::Response& r, const std::string& text) { return r.body.find(text) != std::string::npos; }

// Returns the first capture group of the first match, or an empty string when nothing matches, so
// every pattern passed must contain a group. Callers that need a value assert that it is not
// empty.
std::string match(const std::string& body, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(body, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// Logs in, then selects the tenant t-kianda. Both responses are ignored, so a failed login only
// shows up later, as failing page checks.
test::Browser signedIn(test::World& h, const std::string& email) {
  test::Browser b{h};
  b.post("/login", {{"email", email}, {"password", "abcd"}});
  b.post("/empresas/selecionar", {{"tenantId", "t-kianda"}});
  return b;
}

// Posts the form and follows the progress until the file is done.
web::Response generate(test::Browser& b, const std::string& page, const std::string& kind) {
  // Asks for the whole year; the page token ties the resulting file to one opened page.
  auto r = b.post("/saft/gerar", {{"pagina", page}, {"tipo", kind}, {"periodo", "year"}});
  // Polls while the body still shows the progress marker, each time with the job id taken from the
  // previous body. The cap of 200 polls ends a stuck job's test instead of hanging it.
  for (int i = 0; i < 200 && has(r, "saft-progress"); ++i) {
    r = b.get("/saft/progresso/" + match(r.body, R"(/saft/progresso/([0-9a-f]+))"), true);
  }
  return r;
}

// The seller profile gets the page with status 200, but both the button and the endpoint refuse,
// so the server enforces the right whatever the markup shows.
TEST(SaftPage, SellerSeesThePageButMayNotGenerate) {
  test::World h{{.wholeApp = true}};
  auto seller = signedIn(h, "vendas@nimbora.example");
  const auto page = seller.get("/saft");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(has(page, "Exportação SAF-T (AO)"));
  EXPECT_TRUE(has(page, "O seu perfil não permite exportar o SAF-T."));
  // On failure, the actual button tag is printed, to show what was rendered instead.
  EXPECT_TRUE(has(page, R"(id="saft-gerar" class="btn btn--primary" disabled)")) << match(page.body, R"((<button[^>]*saft-gerar[^>]*>))");
  // The page token "x" is never checked, since the request is refused first.
  EXPECT_EQ(seller.post("/saft/gerar", {{"pagina", "x"}, {"tipo", "invoicing"}, {"periodo", "year"}}).status, 403);
}

TEST(SaftPage, FileIsOfferedToThePageThatMadeItOnly) {
  test::World h{{.wholeApp = true}};
  auto admin = signedIn(h, "demo@nimbora.example");
  const auto first = admin.get("/saft");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(has(first, "Ainda não gerou ficheiros nesta sessão."));
  // The page token comes from the form's hidden "pagina" field, as lowercase hex.
  const std::string token = match(first.body, R"re(name="pagina" value="([0-9a-f]+)")re");
  ASSERT_FALSE(token.empty());

  const auto done = generate(admin, token, "invoicing");
  EXPECT_TRUE(has(done, "Ficheiro SAF-T gerado")) << done.body.substr(0, 400);
  EXPECT_TRUE(has(done, "SAF-T (AO) de faturação"));
  const std::string link = match(done.body, R"(href="(/saft/ficheiros/[0-9a-f]+)\")");
  ASSERT_FALSE(link.empty());

  const auto file = admin.get(link);
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(file.headerValue("Content-Type"), "application/xml");
  // Only the filename prefix is checked; the rest depends on the company and the period.
  EXPECT_NE(file.headerValue("Content-Disposition").find("attachment; filename=\"SAFT-AO_"), std::string::npos);
  // The downloaded body must pass the schema check.
  EXPECT_TRUE(saft::checkSaftText(file.body).valid);

  // Another profile of the same company gets nothing; the page opened again starts empty.
  auto other = signedIn(h, "demo@nimbora.example");
  EXPECT_EQ(other.get(link).status, 404);
  // Opening the page again issues a new token with an empty list, yet the old page's link is still
  // served to the session that made the file.
  EXPECT_TRUE(has(admin.get("/saft"), "Ainda não gerou ficheiros nesta sessão."));
  EXPECT_EQ(admin.get(link).status, 200);  // still there while the old page may ask for it
}

TEST(SaftPage, AccountingKindCarriesTheCompanysLedger) {
  test::World h{{.wholeApp = true}};
  auto billing = signedIn(h, "faturacao@nimbora.example");
  const std::string token = match(billing.get("/saft").body, R"re(name="pagina" value="([0-9a-f]+)")re");
  // Both files are made on the same page token, so both are listed on it.
  generate(billing, token, "invoicing");
  const auto accounting = generate(billing, token, "accounting");
  // No "Sem razão geral" warning means the company's ledger was found and used.
  EXPECT_FALSE(has(accounting, "Sem razão geral")) << accounting.body.substr(0, 400);
  // Both are listed, newest first.
  const auto kinds = std::regex(R"(<td>(SAF-T \(AO\) [^<]+)</td>)");
  std::vector<std::string> listed;
  for (std::sregex_iterator it(accounting.body.begin(), accounting.body.end(), kinds), end; it != end; ++it)
    listed.push_back((*it)[1].str());
  EXPECT_EQ(listed, (std::vector<std::string>{"SAF-T (AO) contabilístico", "SAF-T (AO) de faturação"}));

  // The demo company's journal (its opening entry and the posted sales) in a valid file.
  const auto file = billing.get(match(accounting.body, R"(href="(/saft/ficheiros/[0-9a-f]+)\")"));
  ASSERT_EQ(file.status, 200);
  EXPECT_TRUE(saft::checkSaftText(file.body).valid);
  EXPECT_TRUE(has(file, "<GeneralLedgerAccounts>"));
  EXPECT_TRUE(has(file, "<GeneralLedgerEntries>"));
  EXPECT_TRUE(has(file, "<JournalID>VEN</JournalID>"));
}

TEST(SaftPage, DocumentRejectedByAgtBlocksTheFile) {
  test::World h{{.wholeApp = true}};
  auto admin = signedIn(h, "demo@nimbora.example");
  const std::string token = match(admin.get("/saft").body, R"re(name="pagina" value="([0-9a-f]+)")re");
  // The validation view for a custom period covering March, asked for with the same page token.
  const std::string checks = "/saft/validacao?pagina=" + token + "&tipo=invoicing&periodo=custom&de=2026-03-01&ate=2026-03-31";
  const auto clear = admin.get(checks, true);
  // A precondition on the demo data: the month must start with no AGT errors, or the blocking
  // below proves nothing.
  ASSERT_FALSE(has(clear, "Resolva os erros")) << "the demo month has a rejected document already";
  EXPECT_FALSE(has(clear, "disabled"));

  // A minimal pending invoice whose AGT status is error, written straight into the store so that
  // no other check gets in the way.
  documents::Document rejected;
  rejected.id = "rejeitado";
  rejected.type = documents::DocumentType::FT;
  rejected.number = 999;
  rejected.fullNumber = "FT X2026/999";
  rejected.status = documents::DocumentStatus::pending;
  rejected.agtStatus = documents::AgtStatus::error;
  rejected.issueDate = rejected.dueDate = "2026-03-04";
  rejected.customerId = "c-1";
  rejected.createdAt = "2026-03-04T10:00:00.000Z";
  h.sql([&](store::Db& db) { documents::insertDocument(db, "t-kianda", rejected); });

  const auto blocked = admin.get(checks, true);
  EXPECT_TRUE(has(blocked, "Resolva os erros de comunicação à AGT antes de gerar o ficheiro."));
  EXPECT_TRUE(has(blocked, "Bloqueia"));
  EXPECT_TRUE(has(blocked, R"(id="saft-gerar" class="btn btn--primary" disabled)"));
  // Asked directly, the file is refused all the same, and nothing is listed.
  auto r = admin.post("/saft/gerar", {{"pagina", token}, {"tipo", "invoicing"}, {"periodo", "custom"},
                                      {"de", "2026-03-01"}, {"ate", "2026-03-31"}});
  // The same polling as generate, inline, because this request sends a custom period.
  for (int i = 0; i < 200 && has(r, "saft-progress"); ++i)
    r = admin.get("/saft/progresso/" + match(r.body, R"(/saft/progresso/([0-9a-f]+))"), true);
  EXPECT_TRUE(has(r, "Resolva os erros de comunicação à AGT antes de gerar o ficheiro."));
  // The refusal comes at the end of the progress, and no file is added to the page's list.
  EXPECT_TRUE(has(r, "Ainda não gerou ficheiros nesta sessão."));
}

}  // namespace

// Declared outside the anonymous namespace, but it uses its helpers. /fiscal redirects to the
// first fiscal workspace the profile may open: /agt for the admin, /saft for the seller.
TEST(FiscalIndex, GoesToTheFirstFiscalEntryTheUserMaySee) {
  test::World h{{.wholeApp = true}};
  auto admin = signedIn(h, "demo@nimbora.example");
  auto seller = signedIn(h, "vendas@nimbora.example");  // without saft.export: no AGT workspace
  EXPECT_EQ(admin.get("/fiscal").headerValue("Location"), "/agt");
  EXPECT_EQ(seller.get("/fiscal").headerValue("Location"), "/saft");
  // The SAF-T page's tabs name only what the user may open.
  const auto page = seller.get("/saft");
  // Tabs the profile may not open are left out of the page entirely, not just disabled.
  EXPECT_FALSE(has(page, R"(href="/agt")"));
  EXPECT_TRUE(has(page, R"(href="/contabilidade")"));
}
