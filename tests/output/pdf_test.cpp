// The document PDF read back with poppler (pdftotext, pdfinfo, pdffonts, pdftoppm) and zbarimg:
// the texts a reader copies, the page size, the embedded typeface and the QR code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "client/output/paper.hpp"
#include "client/output/pdf.hpp"

using namespace nimbora;
using namespace nimbora::output;
using documents::DocumentLine;
using documents::DocumentStatus;
using documents::DocumentType;

namespace {

// The lookup address every QR code must decode to, followed by the issuer's NIF and the document
// number.
constexpr const char* kLookup = "https://agt.example/facturacao-eletronica/consultar-fe";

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
  // Bank details and the default print settings, so the derived page has every block the designs
  // can show.
  c.bank = {.bankName = "Banco Horizonte", .iban = "AO06000000001234567890123", .swift = "BHZAAOLU"};
  c.print = defaultPrintSettings();
  return c;
}

DocumentLine line(std::string description, double qty, double price, double rate, std::string exemption = "") {
  DocumentLine l;
  l.description = std::move(description);
  l.quantity = qty;
  l.unit = "Un";
  l.unitPrice = price;
  l.taxRate = rate;
  // The code is set only when given, so other lines leave exemptionCode at its default.
  if (!exemption.empty()) l.exemptionCode = exemption;
  return l;
}

PaperData invoice(int lines) {
  PaperData d;
  d.type = DocumentType::FT;
  d.fullNumber = "FT FT2601S1N/12";
  d.status = DocumentStatus::pending;
  d.issueDate = "2026-03-05";
  d.dueDate = "2026-04-04";
  d.customerName = "Soluções Ngola, Lda.";
  d.customerNif = "5417000019";
  d.customerAddress = "Avenida 4 de Fevereiro, 82, Luanda";
  d.hash = "kT3q";
  d.notes = "Pagamento por transferência.";
  for (int i = 1; i <= lines; ++i) {
    if (i == 2)
      d.lines.push_back(line("Manual do utilizador impresso", 5, 300, 0, "M10"));
    else
      d.lines.push_back(line("Serviço de manutenção número " + std::to_string(i), i % 4 + 1, 1250.5 * (i % 7 + 1), 14));
  }
  d.globalDiscountPct = 2;
  d.withholdingRate = 6.5;
  d.withholdingType = "II";
  return d;
}

PaperValues values(const PaperData& data, PaperOptions options = {}) {
  // Built once and shared by every call; only its lookup address is set, and derivePaper reads it
  // through options.deployment.
  static core::Deployment deployment = [] {
    core::Deployment d;
    d.agtLookupUrl = kLookup;
    return d;
  }();
  options.deployment = &deployment;
  return derivePaper(tenant(), data, options);
}

// A scratch folder for the files the poppler tools read.
class Scratch {
 public:
  // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer. A failure
  // throws before dir_ is set.
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbora-pdf-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
  }
  // Removes the folder and every file written into it.
  ~Scratch() { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const auto path = (dir_ / name).string();
    // Binary mode keeps the PDF bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// Reads the command's standard output to the end in 4096-byte chunks. Standard error is not
// captured, the exit status is ignored, and an empty string comes back when popen fails.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

struct PageSize {
  double widthMm = 0, heightMm = 0;
  int pages = 0;
};

PageSize pageSize(const std::string& pdfPath) {
  const std::string info = run("pdfinfo '" + pdfPath + "'");
  PageSize s;
  std::smatch m;
  // pdfinfo reports points: 72 per inch and 25.4 mm per inch, so 595.28 pt gives 210 mm. When a
  // line is missing, its fields stay 0.
  if (std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
    s.widthMm = std::stod(m[1]) * 25.4 / 72;
    s.heightMm = std::stod(m[2]) * 25.4 / 72;
  }
  if (std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) s.pages = std::stoi(m[1]);
  return s;
}

// pdftotext's words joined by single blanks, so wrapped and column-split texts compare simply.
std::string textOf(const std::string& pdfPath) {
  const std::string raw = run("pdftotext -raw -enc UTF-8 '" + pdfPath + "' -");
  std::string out;
  // space is set only once text exists, so leading whitespace is dropped. A blank is written only
  // before the next character, so trailing whitespace is dropped too.
  bool space = false;
  for (char c : raw) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\f') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool has(const std::string& text, std::string_view s) { return text.find(s) != std::string::npos; }

// Where a word ends on the page, in points from the top (the last time it occurs); -1 when absent.
double wordBottom(const std::string& pdfPath, const std::string& word) {
  // -bbox prints each word with its box. The word goes into the pattern as given, so callers pass
  // plain words.
  const std::string html = run("pdftotext -bbox '" + pdfPath + "' -");
  const std::regex re("yMax=\"([\\d.]+)\">" + word + "</word>");
  double bottom = -1;
  for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) bottom = std::stod((*it)[1]);
  return bottom;
}

// Letter-spaced texts (titles, the stamp) come back with blanks between some letters.
std::string squeezed(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Every text the reader must find again: the number, the customer, each total and the words.
void expectFiscalTexts(const PaperValues& v, const std::string& text) {
  EXPECT_TRUE(has(text, v.fullNumber)) << text;
  EXPECT_TRUE(has(text, v.customerName)) << text;
  EXPECT_TRUE(has(text, v.customerNifLine)) << text;
  EXPECT_TRUE(has(text, v.legalName)) << text;
  for (const auto& r : v.totalRows) {
    // The amount-in-words row is checked by its label alone. Every other row needs its label and
    // value adjacent once the whitespace has been collapsed.
    if (r.kind == TotalKind::words) {
      EXPECT_TRUE(has(text, r.label)) << "amount in words: " << r.label << "\n" << text;
      continue;
    }
    EXPECT_TRUE(has(text, r.label + " " + r.value)) << r.label << " " << r.value << "\n" << text;
  }
  EXPECT_TRUE(has(text, v.footLine)) << text;
}

}  // namespace

TEST(DocumentPdf, ThreeLineInvoiceReadsBackOnOneA4Page) {
  const PaperValues v = values(invoice(3));
  ASSERT_EQ(v.rows.size(), 3u);
  Scratch dir;
  const std::string pdf = renderPdf(v);
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  const auto path = dir.write("ft.pdf", pdf);

  const PageSize size = pageSize(path);
  EXPECT_EQ(size.pages, 1);
  EXPECT_NEAR(size.widthMm, 210, 0.1);
  EXPECT_NEAR(size.heightMm, 297, 0.1);

  const std::string text = textOf(path);
  expectFiscalTexts(v, text);
  EXPECT_TRUE(has(text, "Manual do utilizador impresso M10")) << "the exemption code under its line";
  // A short document's foot sits at the bottom of the page, not under the totals.
  EXPECT_GT(wordBottom(path, "Tembuka"), 0.9 * 841.9);
  EXPECT_LT(wordBottom(path, "Observações"), 0.6 * 841.9);
  EXPECT_TRUE(has(text, v.exemptionLine)) << text;
  for (const auto& r : v.rows) EXPECT_TRUE(has(text, r.total)) << r.total;

  // Real text in the page's typeface, embedded (a subset), in its three weights at most.
  const std::string fonts = run("pdffonts '" + path + "'");
  EXPECT_TRUE(has(fonts, "IBMPlexSans")) << fonts;
  EXPECT_FALSE(has(fonts, "DejaVu")) << "every character is the page font's own\n" << fonts;
  // Under 100 000 bytes.
  EXPECT_LT(pdf.size(), 100'000u) << "vector text and shapes keep the file small";
}

TEST(DocumentPdf, SixtyLinesMakeOneTallPage) {
  const PaperValues v = values(invoice(60));
  Scratch dir;
  const auto path = dir.write("ft60.pdf", renderPdf(v));
  const PageSize size = pageSize(path);
  EXPECT_EQ(size.pages, 1);
  EXPECT_NEAR(size.widthMm, 210, 0.1);
  // Sixty rows make the single page taller than 400 mm instead of starting a second page.
  EXPECT_GT(size.heightMm, 400) << "60 rows do not fit 297 mm; the page grows instead of breaking";
  const std::string text = textOf(path);
  expectFiscalTexts(v, text);
  EXPECT_TRUE(has(text, "Serviço de manutenção número 1 ")) << text;
  EXPECT_TRUE(has(text, "Serviço de manutenção número 60 ")) << text;
  // The foot is the last thing on the page, below the 60th line and the totals.
  EXPECT_LT(text.find(v.totalRows.back().value), text.find(v.footLine));
  EXPECT_GT(wordBottom(path, "Tembuka"), wordBottom(path, "60"));
  // 36 pt is half an inch, which is 48 px at 96 px per inch. Page height in millimetres × 72 /
  // 25.4 gives the bottom edge in points.
  EXPECT_NEAR(wordBottom(path, "Tembuka"), size.heightMm * 72 / 25.4 - 36, 6) << "48 px from the bottom edge";
}

TEST(DocumentPdf, QrCodeDecodesToTheLookupAddress) {
  Scratch dir;
  for (const auto layout : {PaperLayout::classic, PaperLayout::sidebar, PaperLayout::receipt80}) {
    const PaperValues v = values(invoice(3), {.layout = layout});
    ASSERT_TRUE(v.showQr);
    const auto path = dir.write("qr.pdf", renderPdf(v));
    // Renders the page at 120 dpi so that zbarimg can find the code. Trailing line ends are then
    // stripped from its output.
    run("pdftoppm -png -r 120 -singlefile '" + path + "' '" + dir.path("qr") + "'");
    std::string decoded = run("zbarimg --raw -q '" + dir.path("qr.png") + "' 2>/dev/null");
    while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
    // In the query, the blank in the number is encoded as %20 and the slash is kept.
    EXPECT_EQ(decoded, std::string(kLookup) + "?emissor=5000000000&document=FT%20FT2601S1N/12") << layoutCode(layout);
  }
}

TEST(DocumentPdf, TillSlipIsEightyMillimetresWideAndAsTallAsItsContent) {
  Scratch dir;
  double previous = 0;
  // previous starts at 0. At 30 lines, the slip must be more than 100 mm taller than at 3 lines.
  for (const int lines : {3, 30}) {
    const PaperValues v = values(invoice(lines), {.layout = PaperLayout::receipt80});
    const auto path = dir.write("slip.pdf", renderPdf(v));
    const PageSize size = pageSize(path);
    EXPECT_EQ(size.pages, 1);
    EXPECT_NEAR(size.widthMm, 80, 0.1);
    EXPECT_GT(size.heightMm, previous + (lines == 30 ? 100 : 0)) << lines << " lines";
    previous = size.heightMm;
    const std::string text = textOf(path);
    EXPECT_TRUE(has(text, v.tradeUpper)) << text;
    EXPECT_TRUE(has(text, v.fullNumber)) << text;
    EXPECT_TRUE(has(text, "Cliente: " + v.customerName)) << text;
    for (const auto& r : v.slipTotalRows) EXPECT_TRUE(has(text, r.label + " " + r.value)) << r.label << "\n" << text;
  }
}

TEST(DocumentPdf, EveryDesignKeepsTheDocumentsTexts) {
  Scratch dir;
  // receipt80 has its own test. The blank layout gets its block order changed and its line table
  // hidden.
  for (const auto layout : paperLayouts) {
    if (layout == PaperLayout::receipt80) continue;
    PaperOptions options{.layout = layout};
    if (layout == PaperLayout::blank) {
      // Totals first and no line table: what the blocks say, in their order.
      PrintSettings print = defaultPrintSettings();
      print.layout = PaperLayout::blank;
      print.blocks = defaultPrintBlocks();
      // Rotating [0, 5) around index 4 moves the fifth block to the front and shifts the first
      // four back by one.
      std::rotate(print.blocks->begin(), print.blocks->begin() + 4, print.blocks->begin() + 5);
      for (auto& b : *print.blocks)
        if (b.key == "items") b.visible = false;
      options.print = print;
    }
    const PaperValues v = values(invoice(4), options);
    const auto path = dir.write("page.pdf", renderPdf(v));
    const std::string text = textOf(path);
    expectFiscalTexts(v, text);
    // Letter spacing can split the type label, so both sides are compared with the blanks removed.
    EXPECT_TRUE(has(squeezed(text), squeezed(v.typeLabel))) << layoutCode(layout);
    if (layout == PaperLayout::blank) {
      EXPECT_FALSE(has(text, "Serviço de manutenção")) << "the line table is hidden";
      EXPECT_LT(text.find(v.totalRows.front().value), text.find(v.fullNumber)) << "totals come first";
    } else {
      EXPECT_TRUE(has(text, "Serviço de manutenção número 4")) << layoutCode(layout) << "\n" << text;
    }
  }
}

TEST(DocumentPdf, DraftAndVoidCarryTheirStampAndNoQr) {
  Scratch dir;
  PaperData draft = invoice(2);
  draft.status = DocumentStatus::draft;
  draft.fullNumber = "Rascunho";
  PaperData voided = invoice(2);
  voided.status = DocumentStatus::void_;
  // A draft shows RASCUNHO and no QR code. A void document shows ANULADO and keeps its QR code.
  // The stamp is checked in the squeezed text, and the QR code by whether zbarimg prints anything.
  for (const auto& [data, stamp, qr] : {std::tuple{draft, "RASCUNHO", false}, std::tuple{voided, "ANULADO", true}}) {
    const PaperValues v = values(data);
    EXPECT_EQ(v.showQr, qr);
    const auto path = dir.write("stamp.pdf", renderPdf(v));
    EXPECT_TRUE(has(squeezed(textOf(path)), stamp)) << stamp;
    run("pdftoppm -png -r 120 -singlefile '" + path + "' '" + dir.path("stamp") + "'");
    EXPECT_EQ(run("zbarimg --raw -q '" + dir.path("stamp.png") + "' 2>/dev/null").empty(), !qr) << stamp;
  }
}

std::string base64(const std::string& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Bytes past the end read as 0, so the last group can be packed as 24 bits.
  const auto at = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    // The bytes left decide the padding: one byte gives two "=" and two bytes give one. A single
    // "M" encodes as "TQ==".
    const std::size_t left = bytes.size() - i;
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += left > 1 ? alphabet[n >> 6 & 63] : '=';
    out += left > 2 ? alphabet[n & 63] : '=';
  }
  return out;
}

// An uploaded logo (a PNG data address, what the settings store) is drawn as an image; without
// one the page draws the initials badge and the only image is the QR code's emblem.
TEST(DocumentPdf, UploadedLogoIsDrawn) {
  Scratch dir;
  std::ifstream in(std::string(NIMBORA_SOURCE_DIR) + "/client/assets/brand/emblema.png", std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops here if the emblem file could not be read.
  ASSERT_FALSE(png.empty());
  companies::Company withLogo = tenant();
  withLogo.logoUrl = "data:image/png;base64," + base64(png);
  static core::Deployment deployment;
  deployment.agtLookupUrl = kLookup;
  for (const auto& [company, images] : {std::pair{tenant(), 1}, std::pair{withLogo, 2}}) {
    const auto path = dir.write("logo.pdf", renderPdf(derivePaper(company, invoice(2), {.deployment = &deployment})));
    // Pictures only: a picture's transparency is listed apart, as an smask.
    const std::string list = run("pdfimages -list '" + path + "' | awk '$3 == \"image\"' | wc -l");
    EXPECT_EQ(std::stoi(list), images) << company.logoUrl.value_or("no logo");
  }
}

TEST(DocumentPdf, FileNameIsTheNumberMadeSafe) {
  // Runs of blanks and slashes become one underscore and "º" is dropped, while dots and dashes
  // stay. An empty number gives "documento.pdf".
  const std::pair<const char*, const char*> cases[] = {
      {"FT FT2601S1N/12", "FT_FT2601S1N_12.pdf"},
      {"NC  A//3", "NC_A_3.pdf"},
      {"FR_2026-1.x", "FR_2026-1.x.pdf"},
      {"Fatura nº 7", "Fatura_n_7.pdf"},
      {"", "documento.pdf"},
  };
  for (const auto& [number, file] : cases) EXPECT_EQ(pdfFileName(number), file) << number;
}
