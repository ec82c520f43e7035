// Reading the files the import accepts: workbooks written by openpyxl (headers in Portuguese and
// English, accents, dates in both date systems, numbers as text, a merged title, empty rows, a
// formula with its cached value), CSV in both encodings and separators, and the refusals.
#include <gtest/gtest.h>

#include "client/core/app_error.hpp"
#include "client/import/rules.hpp"
#include "client/import/spreadsheet.hpp"
#include "client/import/templates.hpp"
#include "tests/import/fixtures.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::import;

namespace {

// Returns the message of the AppError readSpreadsheet throws, or (lido) when the file was
// accepted, so each refusal is one string compare.
std::string refusal(std::string_view name, std::string_view type, std::string_view bytes) {
  try {
    readSpreadsheet(name, type, bytes);
  } catch (const core::AppError& e) {
    return e.message();
  }
  return "(lido)";
}

// Flattens a row to the cellText of each cell so whole rows compare as string lists.
std::vector<std::string> texts(const SheetRow& row) {
  std::vector<std::string> out;
  for (const auto& c : row.cells) out.push_back(cellText(c));
  return out;
}

struct ReadingTest : ::testing::Test {
  // Each test gets its own temporary folder for generated scripts and workbooks.
  test::TempDir dir;
};

}  // namespace

TEST_F(ReadingTest, CustomerWorkbookWithTitleEmptyRowsAndNumbersAsText) {
  const std::string bytes = test::python(dir.path(), "clientes.xlsx", R"py(
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Clientes"
ws["A1"] = "Clientes da Kianda (exportado)"
ws.merge_cells("A1:F1")
ws.append(["Razão Social", "Nº Contribuinte", "E-mail", "Telefone fixo", "Cidade", "Prazo de pagamento"])
ws.append(["Açúcar & Companhia, Lda.", 5417001234, "geral@acucar.ao", 222333444, "Luanda", "30"])
ws.append([None, None, None, None, None, None])
ws.append(["Farmácia São José", "5417001235", None, "923 111 222", "Huambo", 15])
ws["A6"] = "   "
ws["A8"] = "João Baptista"
ws["B8"] = "004512345LA042"
ws["F8"] = 0
# a second sheet must not be read
wb.create_sheet("Outra")["A1"] = "não"
wb.save(out)
)py");
  const Sheet sheet = readXlsx(bytes);
  ASSERT_EQ(sheet.size(), 5u);  // rows 4 and 6 are empty (row 6 only spaces), row 7 was never written
  EXPECT_EQ(sheet[0].line, 1);
  EXPECT_EQ(texts(sheet[0]), (std::vector<std::string>{"Clientes da Kianda (exportado)"}));  // merged: the first cell
  EXPECT_EQ(sheet[2].line, 3);
  // Numeric cells come back as integer text without decimals, so the NIF and phone read the same
  // as text cells would.
  EXPECT_EQ(texts(sheet[2]), (std::vector<std::string>{"Açúcar & Companhia, Lda.", "5417001234", "geral@acucar.ao",
                                                       "222333444", "Luanda", "30"}));
  EXPECT_EQ(sheet[4].line, 8);
  const auto parsed = parseCustomers(sheet);
  ASSERT_TRUE(parsed.missing.empty());
  EXPECT_TRUE(parsed.errors.empty());
  ASSERT_EQ(parsed.rows.size(), 3u);
  EXPECT_EQ(parsed.rows[0].name, "Açúcar & Companhia, Lda.");
  EXPECT_EQ(parsed.rows[0].nif, "5417001234");
  EXPECT_EQ(parsed.rows[0].phone, "222333444");
  EXPECT_EQ(parsed.rows[1].line, 5);
  EXPECT_EQ(parsed.rows[1].paymentTermsDays, 15);
  EXPECT_EQ(parsed.rows[2].line, 8);
  // An explicit 0 is kept rather than read as empty.
  EXPECT_EQ(parsed.rows[2].paymentTermsDays, 0);
}

TEST_F(ReadingTest, ProductWorkbookInEnglishWithDatesBooleansInlineTextAndAFormula) {
  const std::string bytes = test::python(dir.path(), "products.xlsx", R"py(
import zipfile, re, shutil
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["SKU", "Description", "Price", "VAT", "Type", "Inventory", "Since", "Active"])
ws.append(["P-1", "Rice 25 kg", "28.500,00", 0.14, "Product", "120", datetime.date(2026, 3, 5), True])
ws.append(["P-2", "Consulting", 25000.5, "14%", "Service", None, datetime.date(1900, 1, 1), False])
ws.append(["P-3", "Oil 5 l", 1000, 14, None, "=10*4", datetime.datetime(2024, 2, 29, 18, 30), None])
ws["G3"].number_format = "dd/mm/yyyy"
ws["C3"].number_format = "#,##0.00 \"Kz\""
wb.save(out + ".tmp")
# openpyxl writes formulas without a cached value; give F4 the one a spreadsheet program would keep.
zin = zipfile.ZipFile(out + ".tmp")
zout = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == "xl/worksheets/sheet1.xml":
        text = data.decode()
        text, n = re.subn(r'(<c r="F4"[^>]*>)<f>10\*4</f><v\s*/?>(</v>)?', r'\1<f>10*4</f><v>40</v>', text)
        assert n == 1, text
        # Rich text in runs, as spreadsheet programs keep a partly bold cell.
        text, n = re.subn(r'<is><t>Consulting</t></is>', '<is><r><t>Consul</t></r><r><rPr><b/></rPr><t>ting</t></r></is>', text)
        assert n == 1, text
        data = text.encode()
    zout.writestr(item, data)
zout.close()
)py");
  const Sheet sheet = readXlsx(bytes);
  ASSERT_EQ(sheet.size(), 4u);
  // Dates come back as year-month-day text whatever their number format, and booleans come back as
  // true or false.
  EXPECT_EQ(texts(sheet[1]), (std::vector<std::string>{"P-1", "Rice 25 kg", "28.500,00", "0.14", "Product", "120",
                                                       "2026-03-05", "true"}));
  EXPECT_EQ(sheet[1].cells[6].type, Cell::Type::date);
  // The two rich-text runs are joined into Consulting, and a missing cell in the middle reads as
  // empty text.
  EXPECT_EQ(texts(sheet[2]), (std::vector<std::string>{"P-2", "Consulting", "25000.5", "14%", "Service", "", "1900-01-01", "false"}));
  EXPECT_EQ(sheet[3].cells[5].type, Cell::Type::number);
  // The time of day is dropped, the formula gives its cached 40, and the trailing empty cell is
  // not part of the row, so this row has seven cells.
  EXPECT_EQ(texts(sheet[3]), (std::vector<std::string>{"P-3", "Oil 5 l", "1000", "14", "", "40", "2024-02-29"}));

  // The allowed VAT percentages are passed in, so 0.14, 14% and 14 all become 14. 28.500,00 is
  // read with dot thousands and comma decimals as 28500.
  const auto parsed = parseProducts(sheet, {14, 7, 5, 0});
  EXPECT_TRUE(parsed.errors.empty());
  ASSERT_EQ(parsed.rows.size(), 3u);
  EXPECT_EQ(parsed.rows[0].price, 28500);
  EXPECT_EQ(parsed.rows[0].vatRate, 14);
  EXPECT_EQ(parsed.rows[0].stock, 120);
  EXPECT_EQ(parsed.rows[1].kind, products::ItemKind::service);
  EXPECT_EQ(parsed.rows[1].price, 25000.5);
  EXPECT_EQ(parsed.rows[2].stock, 40);  // the formula's cached value
}

TEST_F(ReadingTest, The1904DateSystemAndTheSerialDates) {
  const std::string bytes = test::python(dir.path(), "mac.xlsx", R"py(
wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
ws = wb.active
ws.append(["Nome", "Desde"])
ws.append(["Kianda", datetime.date(2026, 3, 5)])
wb.save(out)
)py");
  const Sheet sheet = readXlsx(bytes);
  ASSERT_EQ(sheet.size(), 2u);
  // The workbook's 1904 flag is honoured, so the date reads back as written.
  EXPECT_EQ(cellText(sheet[1].cells[1]), "2026-03-05");
  // In the 1900 system serial 60 is a leap day the calendar lacks, so serials 59 and 61 are
  // consecutive real days. A fraction of a day is dropped. In the 1904 system serial 0 is the
  // epoch's first day.
  EXPECT_EQ(serialDate(1, false), "1900-01-01");
  EXPECT_EQ(serialDate(59, false), "1900-02-28");
  EXPECT_EQ(serialDate(61, false), "1900-03-01");
  EXPECT_EQ(serialDate(46086.75, false), "2026-03-05");
  EXPECT_EQ(serialDate(0, true), "1904-01-01");
}

TEST_F(ReadingTest, CsvInBothEncodingsAndSeparators) {
  // Windows-1252, as Excel saves "CSV" on a Portuguese Windows: ç = E7, ã = E3, é = E9, € = 80.
  const std::string cp1252 = "Raz\xE3o Social;NIF;Cidade\r\nA\xE7\xFA" "car Lda;5417001234;Lu\xE9na \x80\r\n";
  // Neither a charset nor a BOM is given. The encoding and the semicolon separator come from the
  // bytes alone, the CRLF endings split rows, and the upper-case .CSV extension still counts.
  const Sheet a = readSpreadsheet("Clientes.CSV", "", cp1252);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(texts(a[1]), (std::vector<std::string>{"Açúcar Lda", "5417001234", "Luéna €"}));
  EXPECT_EQ(parseCustomers(a).rows.at(0).name, "Açúcar Lda");

  // UTF-8 with a byte-order mark, commas, a quoted field with a line break.
  const std::string utf8 = "\xEF\xBB\xBFNome,Morada,Cidade\n\"Kianda, Lda\",\"Rua 1\nBairro Azul\",Luanda\n\n";
  // The .txt name is read as CSV. The BOM is dropped, quoted commas and line breaks stay in their
  // field, and the trailing blank line adds no row.
  const Sheet b = readSpreadsheet("clientes.txt", "", utf8);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(texts(b[1]), (std::vector<std::string>{"Kianda, Lda", "Rua 1\nBairro Azul", "Luanda"}));
  // UTF-8 without the mark, named by its type only.
  const Sheet c = readSpreadsheet("exportacao", "text/csv; charset=utf-8", "Nome;Cidade\nJoão;Lobito");
  EXPECT_EQ(texts(c[1]), (std::vector<std::string>{"João", "Lobito"}));
}

TEST_F(ReadingTest, OtherFilesAndOversizedOnesAreRefusedWithTheirMessage) {
  const std::string wrongType =
      "Use um ficheiro Excel (.xlsx) ou CSV. Ficheiros .xls antigos: abra no Excel e guarde como .xlsx.";
  // Old .xls and .ods files get the same wrong-type message, and a .xlsx that is not a zip gets
  // its own.
  EXPECT_EQ(refusal("clientes.xls", "application/vnd.ms-excel", "\xD0\xCF\x11\xE0"), wrongType);
  EXPECT_EQ(refusal("clientes.ods", "", "PK"), wrongType);
  EXPECT_EQ(refusal("clientes.xlsx", "", "isto não é um zip"), "O ficheiro não é um livro Excel (.xlsx) válido.");
  EXPECT_EQ(refusal("grande.csv", "", std::string(kMaxFileBytes + 1, 'a')),
            "O ficheiro tem mais de 20 MB. Divida-o em ficheiros mais pequenos.");

  std::string many = "Nome\n";
  // A header and kMaxRows further lines are accepted, while one line more is refused.
  for (std::size_t i = 0; i < kMaxRows; ++i) many += "C" + std::to_string(i) + "\n";
  EXPECT_EQ(readSpreadsheet("limite.csv", "", many).size(), kMaxRows + 1);  // exactly the limit is read
  EXPECT_EQ(refusal("demais.csv", "", many + "mais um\n"), "O ficheiro tem mais de 50 000 linhas. Divida-o em ficheiros mais pequenos.");
}

TEST_F(ReadingTest, AWorkbookOverTheRowLimitIsRefusedBeforeItsCellsAreRead) {
  const std::string bytes = test::python(dir.path(), "demais.xlsx", R"py(
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
ws.append(["Nome"])
for i in range(50001):
    ws.append(["C%d" % i])
wb.save(out)
)py");
  // The workbook has a header and 50 001 further rows, one past what the CSV case accepted, and is
  // refused with the same message.
  EXPECT_EQ(refusal("demais.xlsx", "", bytes), "O ficheiro tem mais de 50 000 linhas. Divida-o em ficheiros mais pequenos.");
}

TEST_F(ReadingTest, TemplatesReadBackCleanAndOpenInAnotherReader) {
  for (Kind kind : {Kind::customers, Kind::products}) {
    // Each kind's templates, in xlsx and csv, must read and parse cleanly. Customers give 8
    // columns and 2 sample rows. Products give 9 columns and 3 rows, the third exempt with M00.
    const auto xlsx = templateXlsx(kind);
    EXPECT_EQ(xlsx.fileName, "modelo-" + std::string(kindWord(kind)) + ".xlsx");
    const auto csv = templateCsv(kind);
    EXPECT_EQ(csv.fileName, "modelo-" + std::string(kindWord(kind)) + ".csv");
    for (const Sheet& sheet : {readSpreadsheet(xlsx.fileName, "", xlsx.body), readSpreadsheet(csv.fileName, "", csv.body)}) {
      if (kind == Kind::customers) {
        const auto parsed = parseCustomers(sheet);
        EXPECT_EQ(parsed.columns.size(), 8u);
        EXPECT_TRUE(parsed.errors.empty());
        EXPECT_EQ(parsed.rows.size(), 2u);
      } else {
        const auto parsed = parseProducts(sheet, {14, 7, 5, 0});
        EXPECT_EQ(parsed.columns.size(), 9u);
        EXPECT_TRUE(parsed.errors.empty());
        ASSERT_EQ(parsed.rows.size(), 3u);
        EXPECT_EQ(parsed.rows[2].exemptionCode, "M00");
      }
    }
  }
  // openpyxl reads what libxlsxwriter wrote: the titles as text, the price as a number.
  const auto xlsx = templateXlsx(Kind::products);
  // The product template goes to disk so openpyxl, a reader independent of this code, can open it.
  std::ofstream(dir.file("modelo.xlsx"), std::ios::binary) << xlsx.body;
  const std::string seen = test::python(dir.path(), "visto.txt", R"py(
wb = openpyxl.load_workbook(")py" + dir.file("modelo.xlsx").string() + R"py(")
ws = wb.active
open(out, "w").write("%s|%s|%r" % (ws["A1"].value, ws["B2"].value, ws["C2"].value))
)py");
  // %r quotes strings, so the unquoted 28500 shows C2 holds a number.
  EXPECT_EQ(seen, "Código|Arroz agulha 25 kg|28500");
}
