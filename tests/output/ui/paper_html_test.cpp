// The printed document's page: the AGT QR code and the page's HTML.
#include <gtest/gtest.h>

#include <qrencode.h>

#include "client/core/format.hpp"
#include "client/output/paper.hpp"
#include "client/output/ui/paper_html.hpp"

using namespace nimbora;
using namespace nimbora::output;
using documents::DocumentLine;
using documents::DocumentStatus;
using documents::DocumentType;

namespace {

// Used as the deployment's lookup address in render and as the expected prefix of the QR content.
constexpr const char* kLookup = "https://agt.example/facturacao-eletronica/consultar-fe";

// A company with every identity, bank and brand field filled and default print settings. render
// uses it unless a test passes a modified copy.
companies::Company tenant() {
  companies::Company c;
  c.identity = {.tradeName = "Kianda Comércio",
                .legalName = "Kianda Comércio e Serviços, Lda.",
                .nif = "5000000000",
                .address = "Rua das Acácias, 14",
                .city = "Luanda",
                .phone = "+244 900 000 101",
                .email = "geral@kianda.example"};
  c.documentLanguage = "pt";
  c.brand.primary = "#0a7d65";
  c.bank = {.bankName = "Banco Horizonte", .iban = "AO06000000001234567890123", .swift = "BHZAAOLU"};
  c.print = defaultPrintSettings();
  return c;
}

// exemptionCode is assigned only for a non-empty code, so taxed lines keep the field's default.
DocumentLine line(std::string description, double qty, double price, double rate, std::string exemption = "") {
  DocumentLine l;
  l.description = std::move(description);
  l.quantity = qty;
  l.unitPrice = price;
  l.taxRate = rate;
  if (!exemption.empty()) l.exemptionCode = exemption;
  return l;
}

// A pending document with a real number and a customer NIF, so the QR code and the NIF line appear
// unless a test changes these fields.
PaperData issued(std::vector<DocumentLine> lines) {
  PaperData d;
  d.type = DocumentType::FT;
  d.fullNumber = "FT FT2601S1N/12";
  d.status = DocumentStatus::pending;
  d.issueDate = "2026-03-05";
  d.customerName = "Cliente Exemplo";
  d.customerNif = "5417000000";
  d.lines = std::move(lines);
  return d;
}

struct Rendered {
  PaperValues values;
  std::string html;
};

// The deployment is static, so the pointer stored in options stays valid after render returns. Any
// deployment the caller put in options is replaced. Tests check both the derived values and the
// HTML that renderPaper makes from them.
Rendered render(const PaperData& data, PaperOptions options = {}, const companies::Company& company = tenant()) {
  static core::Deployment deployment = [] {
    core::Deployment d;
    d.agtLookupUrl = kLookup;
    return d;
  }();
  options.deployment = &deployment;
  Rendered r{derivePaper(company, data, options), {}};
  r.html = output::ui::renderPaper(r.values, false).str();
  return r;
}

bool has(const std::string& html, std::string_view s) { return html.find(s) != std::string::npos; }

}  // namespace

TEST(AgtQrCode, ContentMatrixAndImage) {
  const std::string content = agtQrContent(kLookup, "5000000000", "FT FT2601S1N/12");
  // The space inside the document number is encoded as %20, and the slash is left as it is.
  EXPECT_EQ(content, std::string(kLookup) + "?emissor=5000000000&document=FT%20FT2601S1N/12");

  const auto m = qrMatrix(content);
  ASSERT_TRUE(m);
  // A second call returning the same pointer shows the matrix is cached per content string.
  EXPECT_EQ(qrMatrix(content).get(), m.get()) << "computed once per content";
  // Level M and the smallest version: level M one version lower cannot hold it.
  const int version = (m->width - 17) / 4;
  QRcode* smaller = QRcode_encodeString(content.c_str(), version, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->version, version);
  QRcode_free(smaller);
  QRcode* low = QRcode_encodeString(content.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  EXPECT_LE(low->version, version);
  QRcode_free(low);
  // Finder pattern in the top-left corner: a dark ring around a light ring around a dark core.
  EXPECT_TRUE(m->at(0, 0) && m->at(6, 6) && !m->at(1, 1) && m->at(3, 3));

  const std::string svg = output::ui::agtQrCode(kLookup, "5000000000", "FT FT2601S1N/12", 112).str();
  // The side is the matrix width plus 2 quiet modules on each edge. For example, width 33 gives
  // side 37, and int(0.19·37) = 7, so the emblem's expected width attribute is 8.
  const int side = m->width + 4;
  const int emblem = static_cast<int>(0.19 * side);
  EXPECT_TRUE(has(svg, "aria-label=\"QR Code de consulta do documento FT FT2601S1N/12 na AGT\""));
  EXPECT_TRUE(has(svg, "viewBox=\"0 0 " + std::to_string(side) + " " + std::to_string(side) + "\""));
  EXPECT_TRUE(has(svg, "width=\"112\""));
  EXPECT_TRUE(has(svg, "href=\"/agt/emblema.png\""));
  EXPECT_TRUE(has(svg, "width=\"" + std::to_string(emblem + 1) + "\""));
  // The path draws a run of dark modules as one rectangle: 7 wide and 1 high, starting at (2,2).
  EXPECT_TRUE(has(svg, "M2 2h7v1h-7z")) << "the first finder row, offset by the 2-module quiet zone";
}

TEST(AgtQrCode, WhenThePageShowsIt) {
  // Each case gives the expected showsQr result for the A4 page (a4) and for the slip (slip). A
  // saved draft shows the code on neither, while the editor's preview of a draft FT shows it on
  // both. PP shows it in no case. A pending document whose number still starts with "Rascunho"
  // shows it on the slip only.
  struct Case {
    const char* what;
    DocumentType type;
    DocumentStatus status;
    const char* number;
    bool preview;
    bool a4, slip;
  } cases[] = {
      {"saved draft", DocumentType::FT, DocumentStatus::draft, "Rascunho", false, false, false},
      {"editor preview of an FT", DocumentType::FT, DocumentStatus::draft, "Rascunho", true, true, true},
      {"issued FT", DocumentType::FT, DocumentStatus::pending, "FT FT2601S1N/12", false, true, true},
      {"voided FR", DocumentType::FR, DocumentStatus::void_, "FR FR2601S1N/3", false, true, true},
      {"issued PP", DocumentType::PP, DocumentStatus::pending, "PP PP2601/4", false, false, false},
      {"PP preview", DocumentType::PP, DocumentStatus::draft, "Rascunho", true, false, false},
      {"number still Rascunho", DocumentType::FT, DocumentStatus::pending, "Rascunho 7", false, false, true},
  };
  for (const auto& c : cases) {
    // Only type, status, number and preview are set. Every other field keeps its default.
    PaperData d;
    d.type = c.type;
    d.status = c.status;
    d.fullNumber = c.number;
    d.preview = c.preview;
    EXPECT_EQ(showsQr(d, false), c.a4) << c.what;
    EXPECT_EQ(showsQr(d, true), c.slip) << c.what;
  }
  // The editor's preview mode has the same effect as the data's flag, on the page itself.
  PaperData draft = issued({line("Serviço", 1, 100, 14)});
  draft.status = DocumentStatus::draft;
  draft.fullNumber = "Rascunho";
  // Without preview mode nothing with "dp-qr" is drawn. PaperMode::preview adds the code and the
  // "Pré-visualização" label.
  EXPECT_FALSE(has(render(draft).html, "dp-qr"));
  PaperOptions preview;
  preview.mode = PaperMode::preview;
  const auto shown = render(draft, preview);
  EXPECT_TRUE(has(shown.html, "class=\"dp-qr\""));
  EXPECT_TRUE(has(shown.html, "Pré-visualização"));
}

TEST(DocumentPaper, AllExemptPageHasNoVatColumnNorVatTotals) {
  // 2 × 5000 at 0% gives 10000, which is why the amount in words reads "Dez mil kwanzas".
  const auto r = render(issued({line("Consultoria", 2, 5000, 0, "M10")}));
  EXPECT_TRUE(r.values.allExempt);
  EXPECT_FALSE(r.values.vatColumn);
  EXPECT_FALSE(has(r.html, "<th class=\"dp-r\">IVA</th>"));
  EXPECT_FALSE(has(r.html, "dp-vat__table"));
  EXPECT_FALSE(has(r.html, "Base tributável"));
  EXPECT_TRUE(has(r.html, "Motivo de isenção: M10 Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA"));
  // On an all-exempt page the reason is printed once in the mention above. It is not repeated
  // under the line.
  EXPECT_FALSE(has(r.html, "dp-line-note")) << "no code under the line when the page is all-exempt";
  EXPECT_TRUE(has(r.html, "Dez mil kwanzas"));
}

TEST(DocumentPaper, ExemptLineBesideTaxedLinesKeepsTheVatTable) {
  const auto r = render(issued({line("Portátil", 1, 1000, 14), line("Livro escolar", 2, 50, 0, "M00")}));
  EXPECT_FALSE(r.values.allExempt);
  EXPECT_TRUE(has(r.html, "<th class=\"dp-r\">IVA</th>"));
  EXPECT_TRUE(has(r.html, "dp-vat__table"));
  // The VAT table has one row per rate, and the exempt row carries its code in brackets.
  EXPECT_TRUE(has(r.html, "<td>0% (M00)</td>"));
  EXPECT_TRUE(has(r.html, "<td>14%</td>"));
  EXPECT_TRUE(has(r.html, "<div class=\"dp-line-note\">M00</div>"));
  EXPECT_TRUE(has(r.html, "Motivo de isenção: M00"));
  EXPECT_TRUE(has(r.html, "Base tributável"));
  // 1000 + 100 net, 140 VAT.
  EXPECT_TRUE(has(r.html, core::formatMoney(1240, "AOA")));
}

TEST(DocumentPaper, CopyMentionLanguageAndWatermarks) {
  PaperData d = issued({line("Serviço", 1, 100, 14)});
  // An issued first print says "Original". A reprint replaces it with the second-copy mention and
  // shows no stamp.
  EXPECT_TRUE(has(render(d).html, "<div class=\"dp-title__copy\">Original</div>"));
  d.reprint = true;
  const auto reprint = render(d);
  EXPECT_TRUE(has(reprint.html, "2.ª via, em conformidade com a original"));
  EXPECT_FALSE(has(reprint.html, ">Original<"));
  EXPECT_FALSE(has(reprint.html, "dp-stamp"));

  PaperOptions en;
  en.language = documents::Language::en;
  const auto english = render(d, en);
  // In English the amount in words is left out. The labels come from fieldLabels and carry " / "
  // between the two languages.
  EXPECT_FALSE(has(english.html, "dp-total--words"));
  EXPECT_FALSE(has(english.html, "Cento e catorze kwanzas"));
  const auto& L = documents::fieldLabels(documents::Language::en);
  EXPECT_NE(std::string(L.customer).find(" / "), std::string::npos);
  EXPECT_TRUE(has(english.html, std::string(L.customer)));
  EXPECT_TRUE(has(english.html, std::string(L.gross)));
  // 100 at 14% makes 114, so the Portuguese page spells "Cento e catorze kwanzas".
  EXPECT_TRUE(has(render(d).html, "Cento e catorze kwanzas"));

  d.contingency = true;
  d.simulated = true;
  d.issuedAt = "2026-03-05T23:30:00Z";  // already the 6th in Luanda
  const auto flagged = render(d);
  // Both banners print when the document is both in contingency and simulated.
  EXPECT_TRUE(has(flagged.html, "EMITIDO EM CONTINGÊNCIA, PENDENTE DE AUTORIZAÇÃO"));
  EXPECT_TRUE(has(flagged.html, "SEM VALIDADE FISCAL · SÉRIE DE ENSAIO"));
  EXPECT_TRUE(has(flagged.html, "<dd class=\"dp-num\">05/03/2026 00:30</dd>"));

  d.status = DocumentStatus::draft;
  // As a draft the test-series banner is dropped and the stamp reads "Rascunho". A void document
  // is stamped "Anulado".
  EXPECT_FALSE(has(render(d).html, "SÉRIE DE ENSAIO"));
  EXPECT_TRUE(has(render(d).html, "<div class=\"dp-stamp\"><span>Rascunho</span></div>"));
  d.status = DocumentStatus::void_;
  EXPECT_TRUE(has(render(d).html, "<div class=\"dp-stamp\"><span>Anulado</span></div>"));
}

TEST(DocumentPaper, ForeignCurrencyShowsRateAndKwanzaTotal) {
  PaperData d = issued({line("Licença anual", 1, 1000, 14)});
  d.currency = "USD";
  // 1000 at 14% is 1140 USD, and at 850 Kz per dollar the kwanza total is 1140 × 850 = 969000. The
  // amount in words is given in dollars.
  d.exchangeRate = 850;
  const auto r = render(d);
  EXPECT_TRUE(has(r.html, "1 USD = 850,00 Kz"));
  EXPECT_TRUE(has(r.html, "<span>Total (AOA)</span><span class=\"dp-num\">" + core::formatMoney(1140 * 850.0, "AOA")));
  EXPECT_TRUE(has(r.html, "Mil cento e quarenta dólares"));
  PaperOptions slip;
  slip.layout = PaperLayout::receipt80;
  const auto s = render(d, slip);
  // The slip omits the rate, the kwanza total and the amount in words.
  EXPECT_FALSE(has(s.html, "Total (AOA)"));
  EXPECT_FALSE(has(s.html, "850,00 Kz"));
  EXPECT_FALSE(has(s.html, "dólares"));
}

TEST(DocumentPaper, WithholdingDiscountsAndPayable) {
  PaperData d = issued({line("Auditoria", 1, 10000, 14)});
  // A 10% line discount takes the 10000 line to 9000 before the 5% global discount. A single IRT
  // withholding at 6.5% gives exactly one withholding entry.
  d.lines[0].discountPct = 10;
  d.globalDiscountPct = 5;
  d.withholdingRate = 6.5;
  d.withholdingType = "IRT";
  const auto r = render(d);
  ASSERT_EQ(r.values.withholdings.size(), 1u);
  EXPECT_TRUE(has(r.html, "Retenção na fonte IRT (6,5%)"));
  EXPECT_TRUE(has(r.html, "Total a pagar"));
  EXPECT_TRUE(has(r.html, "<span>Descontos</span><span class=\"dp-num\">- "));
  // The payable amount is the total minus the withholding, rounded by roundMoney.
  EXPECT_DOUBLE_EQ(r.values.payable, documents::roundMoney(r.values.totals.total - r.values.withholdings[0].amount));
  EXPECT_TRUE(has(r.html, "<td class=\"dp-num dp-r\">10%</td>"));
}

TEST(DocumentPaper, BlankLayoutFollowsItsBlocks) {
  PrintSettings print = defaultPrintSettings();
  print.layout = PaperLayout::blank;
  // Blocks are drawn in the listed order. "items" is present but switched off, and any block not
  // in the list, such as the bank, is not drawn.
  print.blocks = std::vector<PrintBlock>{{"totals", true}, {"header", true}, {"items", false}, {"customer", true}};
  companies::Company company = tenant();
  company.print = print;
  const auto r = render(issued({line("Serviço", 1, 100, 14)}), {}, company);
  EXPECT_FALSE(has(r.html, "dp-lines"));
  const auto totals = r.html.find("dp-totals");
  const auto head = r.html.find("dp-head");
  const auto parties = r.html.find("dp-parties");
  const auto foot = r.html.find("dp-foot");
  ASSERT_NE(totals, std::string::npos);
  // The page's foot comes after the listed blocks even though it is not listed.
  EXPECT_LT(totals, head);
  EXPECT_LT(head, parties);
  EXPECT_LT(parties, foot);
  EXPECT_FALSE(has(r.html, "dp-bank")) << "blocks not listed are not shown";
}

TEST(DocumentPaper, EveryLayoutAndTheTillSlip) {
  // The second line has an empty description and an exemption code the tests treat as unknown.
  // This checks how both print in every layout.
  PaperData d = issued({line("Serviço", 1, 100, 14), line("", 1, 10, 0, "M99")});
  for (auto layout : paperLayouts) {
    PaperOptions o;
    o.layout = layout;
    const auto r = render(d, o);
    EXPECT_TRUE(has(r.html, "dpaper--" + std::string(layoutCode(layout)))) << layoutCode(layout);
    EXPECT_TRUE(has(r.html, "FT FT2601S1N/12"));
    EXPECT_TRUE(has(r.html, "class=\"dp-qr\"")) << layoutCode(layout);
    EXPECT_TRUE(has(r.html, "Nimbora+ 1.0.0 · Tembuka"));
    EXPECT_TRUE(has(r.html, "M99")) << "an unknown exemption code prints alone";
  }
  PaperOptions o;
  o.layout = PaperLayout::sidebar;
  const auto side = render(d, o).html;
  // In the sidebar layout the QR code comes before the main column.
  EXPECT_LT(side.find("dp-qr"), side.find("dp-main")) << "the sidebar holds the QR code";
  o.layout = PaperLayout::receipt80;
  const auto slip = render(d, o);
  // On the slip the trade name is upper-cased, the QR code is 132 wide, and each line prints as
  // quantity x price with its own VAT rate.
  EXPECT_TRUE(has(slip.html, "KIANDA COMÉRCIO"));
  EXPECT_TRUE(has(slip.html, "width=\"132\""));
  EXPECT_TRUE(has(slip.html, "1 x 100,00"));
  EXPECT_TRUE(has(slip.html, "IVA 14%"));
  // The slip has no copy mention, no gross label, no amount in words, and no address line followed
  // by a muted block.
  for (const char* absent : {"Original", "Valor ilíquido", "Cento e catorze", "Rua das Acácias, 14, Luanda</div><div class=\"dp-muted\""})
    EXPECT_FALSE(has(slip.html, absent)) << absent;
  EXPECT_TRUE(has(slip.html, "—")) << "an empty description prints a dash";
}

TEST(DocumentPaper, DerivedValuesFromTheCompany) {
  companies::Company company = tenant();
  // An unparseable primary colour still leaves #0a7d65 as the brand. The initials come from the
  // first letters of the trade name's two words.
  company.brand.primary = "not a colour";
  auto r = render(issued({line("Serviço", 1, 100, 14)}), {}, company);
  EXPECT_EQ(r.values.colors.brand, "#0a7d65");
  EXPECT_EQ(r.values.initials, "KC");
  EXPECT_TRUE(has(r.html, ">KC</div>"));
  // A print accent overrides the brand colour. For this light accent the on-brand colour is the
  // dark #1b2430, and the brand text colour is changed from the accent.
  company.print.accent = "#f2c200";  // light: text darkened, on-brand dark
  r = render(issued({line("Serviço", 1, 100, 14)}), {}, company);
  EXPECT_EQ(r.values.colors.brand, "#f2c200");
  EXPECT_EQ(r.values.colors.onBrand, "#1b2430");
  EXPECT_NE(r.values.colors.brandText, "#f2c200");
  company.identity.tradeName = "água viva";
  // Accented first letters are upper-cased as well.
  EXPECT_EQ(render(issued({}), {}, company).values.initials, "ÁV");

  PaperData noNif = issued({line("Serviço", 1, 100, 14)});
  noNif.customerNif.reset();
  company.print.fields.customerNif = false;
  // With no customer NIF and the NIF field switched off, the default type still prints "NIF:
  // Consumidor Final". A PP prints no NIF line at all.
  EXPECT_TRUE(has(render(noNif, {}, company).html, "NIF: Consumidor Final")) << "AGT documents show it regardless";
  noNif.type = DocumentType::PP;
  EXPECT_FALSE(has(render(noNif, {}, company).html, "NIF: "));
}

// With nothing configured every reported document still carries a QR code, and it is the code
// of AGT's lookup for that document; an empty address (a deployment's choice) draws none.
TEST(AgtQrCode, DefaultLookupAddressOutOfTheBox) {
  const PaperData d = issued({line("Serviço", 1, 100, 14)});
  const std::string agt = std::string(core::defaultAgtLookupUrl);
  const core::Deployment defaults;
  // A null deployment and a default-constructed one must both fall back to defaultAgtLookupUrl.
  // The page must embed exactly the SVG that agtQrCode draws at width 112.
  for (const core::Deployment* deployment : {static_cast<const core::Deployment*>(nullptr), &defaults}) {
    PaperOptions o;
    o.deployment = deployment;
    const auto values = derivePaper(tenant(), d, o);
    EXPECT_TRUE(values.showQr);
    EXPECT_EQ(values.qrContent, agt + "?emissor=5000000000&document=FT%20FT2601S1N/12");
    const std::string html = output::ui::renderPaper(values, false).str();
    EXPECT_TRUE(has(html, output::ui::agtQrCode(agt, "5000000000", "FT FT2601S1N/12", 112).str()));
  }
  core::Deployment off;
  // Clearing the address turns the QR code off entirely.
  off.agtLookupUrl.clear();
  PaperOptions o;
  o.deployment = &off;
  EXPECT_FALSE(derivePaper(tenant(), d, o).showQr);
}

namespace {

// The title block as printed (header of the page), where the mentions must stand.
std::string titleBlockOf(const std::string& html) {
  // Returns the text from the title div up to </header>, or an empty string when there is no title
  // div. If </header> is missing, find gives npos and substr takes the rest of the page.
  const auto start = html.find("<div class=\"dp-title\">");
  if (start == std::string::npos) return {};
  return html.substr(start, html.find("</header>", start) - start);
}

}  // namespace

TEST(DocumentPaper, DocumentsThatAreNotInvoicesSaySoInTheTitle) {
  const std::string mention = "Este documento não serve de fatura.";
  for (auto type : {DocumentType::PP, DocumentType::OR, DocumentType::GR, DocumentType::GT, DocumentType::FT,
                    DocumentType::FR, DocumentType::NC, DocumentType::RG}) {
    PaperData d = issued({line("Serviço", 1, 100, 14)});
    d.type = type;
    // Types in internalTypes must carry the mention, and every other type must not.
    const bool internal = documents::internalTypes.contains(type);
    for (auto layout : paperLayouts) {
      PaperOptions o;
      o.layout = layout;
      const auto html = render(d, o).html;
      // The slip has no title block, so the whole page is searched.
      if (layout == PaperLayout::receipt80) {
        EXPECT_EQ(has(html, mention), internal) << documents::codeOf(type) << " slip";
      } else {
        EXPECT_EQ(has(titleBlockOf(html), mention), internal) << documents::codeOf(type) << " " << layoutCode(layout);
      }
    }
  }
  PaperData pp = issued({line("Serviço", 1, 100, 14)});
  pp.type = DocumentType::PP;
  PaperOptions en;
  en.language = documents::Language::en;
  // In English the mention is printed in Portuguese and English joined by " / ".
  EXPECT_TRUE(has(render(pp, en).html, "Este documento não serve de fatura. / This document is not an invoice."));
}

TEST(DocumentPaper, CreditNoteNamesTheDocumentAndTheKindOfCorrection) {
  // The mention depends on the notes and on the related number. Notes beginning with "Anulação" or
  // "Retificação" name that correction, and unaccented lower-case "rectificacao" also counts.
  // Without a related number only the word is printed. Empty notes with a related number give
  // "Corrige o documento". With neither, there is no mention.
  struct Case {
    const char* notes;
    std::optional<std::string> related;
    const char* mention;  // empty: none
  } cases[] = {
      {"Anulação parcial: devolução de 2 unidades", "FT FT2601S1N/12", "Anulação do documento FT FT2601S1N/12"},
      {"Retificação da FT FT2601S1N/12.", "FT FT2601S1N/12", "Retificação do documento FT FT2601S1N/12"},
      {"rectificacao do preço", std::nullopt, "Retificação"},
      {"", "FT FT2601S1N/12", "Corrige o documento FT FT2601S1N/12"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    PaperData d = issued({line("Devolução", 1, 100, 14)});
    d.type = DocumentType::NC;
    d.fullNumber = "NC NC2601S1N/2";
    // An empty notes string leaves d.notes unset, rather than set to "".
    if (*c.notes) d.notes = c.notes;
    d.relatedNumber = c.related;
    const auto r = render(d);
    EXPECT_EQ(r.values.correctionMention, c.mention) << c.notes;
    // When a mention exists it must stand in the title block and also on the slip.
    if (*c.mention) {
      EXPECT_TRUE(has(titleBlockOf(r.html), std::string("<div class=\"dp-title__mention\">") + c.mention + "</div>")) << c.notes;
      PaperOptions slip;
      slip.layout = PaperLayout::receipt80;
      EXPECT_TRUE(has(render(d, slip).html, c.mention)) << c.notes;
    }
  }
  PaperData ft = issued({line("Serviço", 1, 100, 14)});
  ft.notes = "Anulação";
  ft.relatedNumber = "PP PP2601/4";
  // The same notes and related number on a non-NC document produce no mention.
  EXPECT_EQ(render(ft).values.correctionMention, "") << "only credit notes";
}

TEST(DocumentPaper, ReceiptPrintsTheTaxesWithheld) {
  PaperData rg = issued({line("Pagamento de FT FT2601S1N/12", 1, 1140, 0)});
  rg.type = DocumentType::RG;
  rg.fullNumber = "RG RG2601S1N/5";
  rg.status = DocumentStatus::paid;
  rg.relatedNumber = "FT FT2601S1N/12";
  // The first entry prints as its description followed by its code, and the second prints as its
  // description alone. Both are shown as negative amounts in each of these three layouts.
  rg.withholdings = std::vector<documents::WithholdingEntry>{{"II", "Retenção na fonte", 65}, {"IVA", "IVA cativo", 70}};
  for (auto layout : {PaperLayout::classic, PaperLayout::corporate, PaperLayout::receipt80}) {
    PaperOptions o;
    o.layout = layout;
    const auto html = render(rg, o).html;
    EXPECT_TRUE(has(html, "<span>Retenção na fonte II</span><span class=\"dp-num\">- " + core::formatMoney(65, "AOA")))
        << layoutCode(layout);
    EXPECT_TRUE(has(html, "<span>IVA cativo</span><span class=\"dp-num\">- " + core::formatMoney(70, "AOA"))) << layoutCode(layout);
  }
  // Nothing withheld is said as well, on a receipt only.
  rg.withholdings.reset();
  // Without withholdings, a receipt still prints "Impostos retidos" with a zero amount, and an FR
  // prints no such line.
  EXPECT_TRUE(has(render(rg).html, "<span>Impostos retidos</span><span class=\"dp-num\">" + core::formatMoney(0, "AOA")));
  PaperData fr = issued({line("Serviço", 1, 100, 14)});
  fr.type = DocumentType::FR;
  EXPECT_FALSE(has(render(fr).html, "Impostos retidos"));
}
