// The company settings screen: the edit copy's rules and patch, the logo check, and the
// screen's actions through App::handle.
#include <gtest/gtest.h>

#include "tests/support/world.hpp"
#include "client/companies/demo_companies.hpp"
#include "client/settings/ui/edit_copy.hpp"
#include "client/store/demo.hpp"
#include "client/companies/company_store.hpp"

using namespace nimbora;
using namespace nimbora::settings::ui;
using nlohmann::json;

namespace {

// An edit copy built from the first demo company, with the given keys overwritten.
json copy(std::initializer_list<std::pair<const char*, json>> changes) {
  json c = copyFromRecord(companies::demoCompanies(test::kNow)[0]);
  for (const auto& [k, v] : changes) c[k] = v;
  return c;
}

// The message validateCopy gives for the field, or an empty string when it has none.
std::string errorFor(const json& c, const char* field) {
  auto e = validateCopy(c);
  auto it = e.find(field);
  return it == e.end() ? "" : it->second;
}

// A PNG made of just its signature and IHDR (all the check reads), as a data URL.
std::string pngDataUrl(unsigned width, unsigned height) {
  // The signature and the IHDR chunk's length and type come first. Then width and height, each as
  // four big-endian bytes, then the remaining header bytes, and zeros where the chunk's checksum
  // goes.
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
  for (unsigned v : {width, height}) {
    // E.g. 480 is written as the bytes 00 00 01 E0.
    for (int s = 24; s >= 0; s -= 8) bytes += static_cast<char>((v >> s) & 0xFF);
  }
  bytes += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Base64 three bytes at a time, padding a short last group with '='. The 33 bytes here give 44
  // characters and no padding.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += k[(n >> 18) & 63];
    out += k[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? k[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? k[n & 63] : '=';
  }
  return "data:image/png;base64," + out;
}

}  // namespace

TEST(EditCopy, FieldRules) {
  // The demo company's copy is valid as it is, so each line below makes exactly one field fail.
  EXPECT_TRUE(validateCopy(copy({})).empty());
  EXPECT_EQ(errorFor(copy({{"nif", ""}}), "nif"), "O NIF da empresa é obrigatório.");
  EXPECT_EQ(errorFor(copy({{"nif", "12345"}}), "nif"), "NIF inválido. Use 10 dígitos.");
  EXPECT_EQ(errorFor(copy({{"nif", "004512345LA041"}}), "nif"), "");  // a person's NIF passes
  // A one-character legal name is refused, and so is a trade name that is only blank.
  EXPECT_EQ(errorFor(copy({{"legalName", "K"}}), "legalName"), "Indique o nome da empresa.");
  EXPECT_EQ(errorFor(copy({{"tradeName", " "}}), "tradeName"), "Indique o nome comercial.");
  EXPECT_EQ(errorFor(copy({{"city", ""}}), "city"), "Indique a cidade.");
  EXPECT_EQ(errorFor(copy({{"province", ""}}), "province"), "Indique a província.");
  EXPECT_EQ(errorFor(copy({{"email", "geral@kianda"}}), "email"), "Email inválido.");
  // IBAN: spaces and lower case accepted with 23 digits after AO; empty passes.
  EXPECT_EQ(errorFor(copy({{"iban", "ao06 0040 0000 1234 5678 1011 2"}}), "iban"), "");
  EXPECT_EQ(errorFor(copy({{"iban", ""}}), "iban"), "");
  // After "AO" this has 22 digits, one short of the 23 the accepted form has, so it fails. The
  // next one fails for its country prefix.
  EXPECT_EQ(errorFor(copy({{"iban", "AO0600400000123456781011"}}), "iban"), "IBAN inválido. Use AO06 seguido de 21 dígitos.");
  EXPECT_EQ(errorFor(copy({{"iban", "PT50000201231234567890154"}}), "iban"), "IBAN inválido. Use AO06 seguido de 21 dígitos.");
}

TEST(EditCopy, LogoIsAnAddressOrASmallPng) {
  EXPECT_TRUE(acceptableLogo(""));
  EXPECT_TRUE(acceptableLogo("https://kianda.example/logo.png"));
  EXPECT_TRUE(acceptableLogo(pngDataUrl(480, 120)));
  // The width is read from the header; 481 is one pixel over the limit.
  EXPECT_FALSE(acceptableLogo(pngDataUrl(481, 120)));  // the browser scales to 480 at most
  // Among data URLs, only PNG is accepted. A PNG data URL whose bytes are not a PNG fails, and so
  // do other schemes and a URL containing a double quote.
  EXPECT_FALSE(acceptableLogo("data:image/svg+xml;base64,PHN2Zz48L3N2Zz4="));
  EXPECT_FALSE(acceptableLogo("data:image/png;base64,bm90IGEgcG5n"));
  EXPECT_FALSE(acceptableLogo("javascript:alert(1)"));
  EXPECT_FALSE(acceptableLogo("https://x.example/a\"onerror=\"x"));
}

TEST(EditCopy, ExemptCodesSwitchCashVatOffAndThePatchIsClean) {
  web::Request req;
  req.form = {{"legalName", " Kianda, Lda. "}, {"taxCode", "IVA14"}, {"cashVat", "on"}, {"website", " "}};
  // applyForm merges the posted fields of the "empresa" section into the copy; cash VAT stays on
  // under IVA14.
  json c = applyForm(copy({}), req, "empresa");
  EXPECT_TRUE(c["cashVat"]);
  // An exempt code turns cash VAT off even though the form still says "on".
  req.form = {{"taxCode", "M00"}, {"cashVat", "on"}};
  c = applyForm(c, req, "empresa");
  EXPECT_FALSE(c["cashVat"]);
  req.form = {{"taxCode", "IVA14"}};  // back: stays off
  c = applyForm(c, req, "empresa");
  EXPECT_FALSE(c["cashVat"]);
  // An unknown tax code is ignored, and the copy keeps the code it had.
  req.form = {{"taxCode", "NAO-EXISTE"}};
  EXPECT_EQ(applyForm(c, req, "empresa")["taxCode"], "IVA14");

  // These edits go straight into the copy, bypassing applyForm. changesFromCopy still turns cash
  // VAT off for M04 and trims the names and the NIF.
  c["taxCode"] = "M04";
  c["cashVat"] = true;
  c["nif"] = " 5000000011 ";
  c["logoUrl"] = "";
  const auto changes = changesFromCopy(c);
  ASSERT_TRUE(changes.identity);
  EXPECT_EQ(changes.identity->legalName, "Kianda, Lda.");
  EXPECT_EQ(changes.identity->nif, "5000000011");
  EXPECT_EQ(changes.regime, "exclusion");
  EXPECT_EQ(changes.cashVat, false);
  // An emptied optional field becomes an empty value, meaning "clear it". For the logo, the outer
  // optional is set and the inner one is empty.
  EXPECT_FALSE(changes.identity->website);  // an emptied website is cleared
  ASSERT_TRUE(changes.logoUrl);
  EXPECT_FALSE(*changes.logoUrl);  // and so is an emptied logo
  ASSERT_TRUE(changes.bank);
  EXPECT_FALSE(changes.bank->accountNumber);
  EXPECT_EQ(changesFromCopy(copy({{"taxCode", "M00"}})).regime, "simplified");
  // Nothing but the copy's parts changes.
  EXPECT_FALSE(changes.brand || changes.modules || changes.taxRates || changes.print || changes.currency);
}

namespace {

// The admin works on t-tundavala. The read-only profile only logs in. tenant() reads the stored
// record and dereferences it, so the id must exist.
struct ScreenTest : ::testing::Test {
  test::World h{{.wholeApp = true}};
  test::Browser admin{h};
  test::Browser readOnly{h};

  void SetUp() override {
    admin.post("/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
    admin.post("/empresas/selecionar", {{"tenantId", "t-tundavala"}});
    readOnly.post("/login", {{"email", "consulta@nimbora.example"}, {"password", "abcd"}});
  }
  companies::Company tenant(const std::string& id) {
    return *h.store().read([&](store::Db& db) { return companies::findTenant(db, id); });
  }
};

bool contains(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

}  // namespace

TEST_F(ScreenTest, FrameRoutesAndTheReadOnlyProfile) {
  auto page = admin.get("/definicoes/nao-existe");
  // An unknown settings path falls back to the company section, and the printing path redirects
  // elsewhere.
  EXPECT_TRUE(contains(page.body, "Informação da empresa"));  // an unknown path shows "Empresa"
  EXPECT_TRUE(contains(page.body, "67% completo"));
  EXPECT_EQ(test::redirectOf(admin.get("/definicoes/impressao")), "/templates");
  EXPECT_FALSE(contains(page.body, "O seu perfil só permite consultar as definições."));

  auto ro = readOnly.get("/definicoes/empresa");
  EXPECT_TRUE(contains(ro.body, "O seu perfil só permite consultar as definições. Peça a um administrador para as alterar."));
  EXPECT_FALSE(contains(ro.body, "hx-post=\"/definicoes/empresa/rascunho\""));
  // Posting anyway changes nothing.
  auto refused = readOnly.post("/definicoes/empresa/guardar", {{"secao", "empresa"}, {"legalName", "Outra"}});
  // Both saves are refused with 403, and the tenant's stored name is unchanged.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(readOnly.post("/definicoes/modulos/guardar", {}).status, 403);
  EXPECT_EQ(tenant("t-kianda").identity.legalName, "Kianda Comércio e Serviços, Lda.");
}

TEST_F(ScreenTest, TheCompanyCopySpansSectionsAndSavesTogether) {
  // A draft is kept as an unsaved copy. Emptying the phone fails the contacts check, leaving three
  // of six checks: 50%.
  auto draft = admin.post("/definicoes/empresa/rascunho", {{"secao", "empresa"}, {"legalName", "Tundavala Consultoria, Lda."},
                                                           {"tradeName", "Tundavala"}, {"nif", "5000000045"},
                                                           {"taxCode", "IVA14"}, {"address", "Rua do Miradouro Alto, 7"},
                                                           {"city", "Lubango"}, {"province", "Huíla"}, {"phone", ""},
                                                           {"email", "geral@tundavala.example"}, {"ivaTipo", "iva"}});
  EXPECT_TRUE(contains(draft.body, "Alterações por guardar"));
  EXPECT_TRUE(contains(draft.body, "50% completo"));  // no phone now
  EXPECT_TRUE(contains(draft.body, "Falta: Contactos, Logotipo, Autenticação de dois fatores"));
  // The bank section keeps the company changes and adds its own.
  auto bank = admin.get("/definicoes/banco");
  // The marker shows on other sections while the copy has unsaved changes, and it is gone after
  // the save below.
  EXPECT_TRUE(contains(bank.body, "settings__dot"));
  // A save from the bank section checks the whole copy. An invalid IBAN reports through the
  // HX-Trigger header and the field's message, and nothing is stored, not even the company draft.
  auto badIban = admin.post("/definicoes/empresa/guardar", {{"secao", "banco"}, {"bankName", "Banco Sol"},
                                                            {"accountNumber", "123"}, {"iban", "AO12"}, {"swift", ""}});
  EXPECT_TRUE(contains(badIban.headerValue("HX-Trigger"), "Reveja os campos assinalados."));
  EXPECT_TRUE(contains(badIban.body, "IBAN inválido. Use AO06 seguido de 21 dígitos."));
  EXPECT_EQ(tenant("t-tundavala").identity.tradeName, "Tundavala Consultoria");  // nothing saved

  // One save stores every section's changes: the bank data and the earlier draft's trade name and
  // empty phone.
  auto saved = admin.post("/definicoes/empresa/guardar", {{"secao", "banco"}, {"bankName", "Banco Sol"}, {"accountNumber", "123"},
                                                          {"iban", "ao06 0040 0000 1234 5678 1011 2"}, {"swift", ""}});
  EXPECT_EQ(test::redirectOf(saved), "/definicoes/empresa?guardado=1");
  const auto t = tenant("t-tundavala");
  EXPECT_EQ(t.identity.tradeName, "Tundavala");
  EXPECT_EQ(t.identity.phone, "");
  EXPECT_EQ(t.bank.bankName, "Banco Sol");
  EXPECT_EQ(t.bank.accountNumber, "123");
  EXPECT_FALSE(contains(admin.get("/definicoes/banco").body, "settings__dot"));
}

TEST_F(ScreenTest, AppearanceRefusesUnreadableColoursAndDarkensThem) {
  auto grey = admin.post("/definicoes/aparencia/rascunho", {{"primary", "#808080"}, {"accent", "#f26b1d"}});
  // The contrast ratio is shown with a decimal comma, and the live preview still uses the refused
  // colour.
  EXPECT_TRUE(contains(grey.body, "A cor primária não cumpre AA com texto sobre ela. Não é possível guardar."));
  EXPECT_TRUE(contains(grey.body, "3,95:1"));
  EXPECT_TRUE(contains(grey.body, "--brand: #808080"));  // the live preview of the colours
  // The save is refused too, and the stored primary colour is unchanged.
  auto refused = admin.post("/definicoes/aparencia/guardar", {{"primary", "#808080"}, {"accent", "#f26b1d"}});
  EXPECT_TRUE(contains(refused.headerValue("HX-Trigger"), "cumpre AA com texto sobre ela"));
  EXPECT_EQ(tenant("t-tundavala").brand.primary, "#0a7d65");

  // Darkening returns a colour that passes, written into the form's value.
  auto darker = admin.post("/definicoes/aparencia/escurecer", {{"primary", "#808080"}, {"accent", "#f26b1d"}});
  EXPECT_TRUE(contains(darker.body, "value=\"#717171\""));
  // Five hex digits are refused with the format message.
  EXPECT_TRUE(contains(admin.post("/definicoes/aparencia/rascunho", {{"primary", "#80808"}, {"accent", "#f26b1d"}}).body,
                       "Use o formato #RRGGBB."));
  // A colour without '#' and one in capitals are both accepted and stored as '#' plus lowercase.
  EXPECT_EQ(test::redirectOf(admin.post("/definicoes/aparencia/guardar", {{"primary", "717171"}, {"accent", "#F26B1D"}})),
            "/definicoes/aparencia?guardado=1");
  EXPECT_EQ(tenant("t-tundavala").brand, (companies::Brand{"#717171", "#f26b1d"}));
}

TEST_F(ScreenTest, TaxesAndModules) {
  // The last rate and 0 % rates cannot be removed; a rate outside 0–100 cannot be saved.
  auto one = admin.post("/definicoes/impostos/remover", {{"taxa-id", "iva0"}, {"taxa-designacao", "Isento"}, {"taxa-valor", "0"},
                                                         {"withholdingRate", "6.5"}, {"withholdingType", "II"}, {"linha", "0"}});
  EXPECT_TRUE(contains(one.body, "value=\"iva0\""));
  // A 140 % rate makes the save report the rates through HX-Trigger.
  auto bad = admin.post("/definicoes/impostos/guardar", {{"taxa-id", "iva14"}, {"taxa-designacao", "IVA 14%"}, {"taxa-valor", "140"},
                                                         {"withholdingRate", "6.5"}, {"withholdingType", "II"}});
  EXPECT_TRUE(contains(bad.headerValue("HX-Trigger"), "Reveja as taxas"));
  // What another area keeps on a rate (its AGT code) survives the section's save.
  h.store().write([&](store::Db& db) {
    auto stored = *companies::findTenant(db, "t-tundavala");
    stored.tax.taxRates[0].agtCode = "NOR";
    companies::saveTenant(db, stored, test::kNow);
  });
  auto ok = admin.post("/definicoes/impostos/guardar", {{"taxa-id", "iva14"}, {"taxa-designacao", "IVA 14%"}, {"taxa-valor", "14"},
                                                        {"taxa-id", "iva0"}, {"taxa-designacao", "Isento"}, {"taxa-valor", "0"},
                                                        {"withholdingRate", "10"}, {"withholdingType", "IRT"}});
  EXPECT_EQ(test::redirectOf(ok), "/definicoes/impostos?guardado=1");
  auto t = tenant("t-tundavala");
  EXPECT_EQ(t.tax.taxRates.size(), 2u);
  EXPECT_EQ(t.tax.withholdingRate, 10);
  EXPECT_EQ(t.tax.withholdingType, "IRT");
  EXPECT_EQ(t.tax.taxRates[0].agtCode, "NOR");
  // The second rate had no AGT code and still has none.
  EXPECT_EQ(t.tax.taxRates[1].agtCode, std::nullopt);

  // Invoicing stays on whatever the form says.
  admin.post("/definicoes/modulos/guardar", {{"modulo-saft", "on"}});
  t = tenant("t-tundavala");
  EXPECT_TRUE(t.modules.invoicing);
  EXPECT_TRUE(t.modules.saft);
  EXPECT_FALSE(t.modules.purchases);
  auto page = admin.get("/compras");
  EXPECT_TRUE(contains(page.body, "Módulo Compras desativado"));
}

TEST_F(ScreenTest, ThePreviewDrawsOnTheBrandWithThePrintedPagesInk) {
  // Text on the brand colour is white on dark brands and ink on light ones, as on the printed
  // page; a print accent colours the page in place of the brand.
  EXPECT_TRUE(contains(admin.get("/definicoes/empresa").body, "--paper-accent:#0a7d65;--paper-ink:#0a7d65;--paper-on:#ffffff"));
  // A light brand gives dark text on it, and ink that differs from the brand colour. After the
  // save, other sections use the same colours.
  const auto light = admin.post("/definicoes/aparencia/rascunho", {{"primary", "#66ccff"}, {"accent", "#f26b1d"}}).body;
  EXPECT_TRUE(contains(light, "--paper-accent:#66ccff;"));
  EXPECT_TRUE(contains(light, "--paper-on:#1b2430"));
  EXPECT_FALSE(contains(light, "--paper-ink:#66ccff"));  // as text on white it is darkened
  EXPECT_EQ(test::redirectOf(admin.post("/definicoes/aparencia/guardar", {{"primary", "#66ccff"}, {"accent", "#f26b1d"}})),
            "/definicoes/aparencia?guardado=1");
  EXPECT_TRUE(contains(admin.get("/definicoes/banco").body, "--paper-on:#1b2430"));
  // A print accent set in the store replaces the brand for both the accent and the ink, with white
  // on it.
  h.store().write([&](store::Db& db) {
    auto stored = *companies::findTenant(db, "t-tundavala");
    stored.print.accent = "#1d4f91";
    companies::saveTenant(db, stored, test::kNow);
  });
  EXPECT_TRUE(contains(admin.get("/definicoes/empresa").body, "--paper-accent:#1d4f91;--paper-ink:#1d4f91;--paper-on:#ffffff"));
}

TEST_F(ScreenTest, TheBankSaveWaitsForAValidIban) {
  const std::string bar = "name=\"barra-copia-form\" value=\"";
  // Dirty, own check failing: the bar's "Guardar" is off and the field says why.
  auto bad = admin.post("/definicoes/banco/rascunho", {{"secao", "banco"}, {"bankName", "Banco Sol"}, {"accountNumber", "123"},
                                                       {"iban", "AO12 345"}, {"swift", ""}});
  // While the IBAN is invalid, the bar's form value reads "100", and a fresh GET shows the same
  // value, so the draft and its failing check persist.
  EXPECT_TRUE(contains(bad.body, bar + "100\""));
  EXPECT_TRUE(contains(bad.body, "IBAN inválido. Use AO06 seguido de 21 dígitos."));
  EXPECT_TRUE(contains(admin.get("/definicoes/banco").body, bar + "100\""));
  // Posted anyway, the bank's save is refused with the field's message and nothing is stored.
  auto refused = admin.post("/definicoes/banco/guardar", {{"secao", "banco"}, {"bankName", "Banco Sol"}, {"accountNumber", "123"},
                                                          {"iban", "AO12 345"}, {"swift", ""}});
  // The header's message is printed on failure, to show what was reported instead.
  EXPECT_TRUE(contains(refused.headerValue("HX-Trigger"), "Use AO06 seguido de 21")) << refused.headerValue("HX-Trigger");
  // An empty redirect means the save was not followed by a redirect.
  EXPECT_EQ(test::redirectOf(refused), "");
  EXPECT_NE(tenant("t-tundavala").bank.bankName, "Banco Sol");

  auto good = admin.post("/definicoes/banco/rascunho", {{"secao", "banco"}, {"bankName", "Banco Sol"}, {"accountNumber", "123"},
                                                        {"iban", "ao06 0040 0000 1234 5678 1011 2"}, {"swift", ""}});
  // With a valid IBAN, the bar's value reads "110" and the field's message is gone.
  EXPECT_TRUE(contains(good.body, bar + "110\""));
  EXPECT_FALSE(contains(good.body, "IBAN inválido"));
  auto saved = admin.post("/definicoes/banco/guardar", {{"secao", "banco"}, {"bankName", "Banco Sol"}, {"accountNumber", "123"},
                                                        {"iban", "ao06 0040 0000 1234 5678 1011 2"}, {"swift", ""}});
  EXPECT_EQ(test::redirectOf(saved), "/definicoes/banco?guardado=1");
  EXPECT_EQ(tenant("t-tundavala").bank.bankName, "Banco Sol");
}
