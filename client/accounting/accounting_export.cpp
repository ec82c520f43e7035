// The reports' files. XLSX goes through a temporary file, as libxlsxwriter writes to a path.
#include "client/accounting/accounting_export.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <xlsxwriter.h>

#include "client/core/app_error.hpp"
#include "client/core/csv.hpp"
#include "client/core/random.hpp"

namespace nimbora::accounting {

// Values under half a cent in size are set to zero before printing, so -0.004 becomes 0 and prints
// as "0.00"; any other value prints with two decimals, so 1234.5 gives "1234.50".
std::string figure(double v) {
  if (std::abs(v) < 0.005) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string monthName(int month) {
  static const char* names[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  // A month outside 1 to 12 gives an empty string instead of reading past the twelve names.
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

ReportTable ledgerTable(const std::string& account, const std::vector<LedgerLine>& lines) {
  // The last initialiser marks the figure columns (Débito, Crédito and Saldo here). xlsxFile
  // writes those as numbers; CSV keeps every cell as text.
  ReportTable t{"razao-" + account, "Razão " + account,
                {"Data", "Lançamento", "Descrição", "Débito", "Crédito", "Saldo"}, {},
                {false, false, false, true, true, true}};
  for (const auto& l : lines)
    t.rows.push_back({l.date, l.number, l.description, figure(l.debit), figure(l.credit), figure(l.balance)});
  return t;
}

ReportTable trialTable(int year, const std::vector<TrialRow>& rows) {
  ReportTable t{"balancete-" + std::to_string(year), "Balancete " + std::to_string(year),
                {"Conta", "Designação", "Débito", "Crédito", "Saldo devedor", "Saldo credor"}, {},
                {false, false, true, true, true, true}};
  for (const auto& r : rows)
    t.rows.push_back({r.account, r.name, figure(r.debit), figure(r.credit), figure(r.debtor), figure(r.creditor)});
  return t;
}

ReportTable vatTable(int year, const std::vector<VatMonth>& months) {
  ReportTable t{"iva-" + std::to_string(year), "IVA " + std::to_string(year),
                {"Mês", "IVA liquidado", "IVA dedutível", "IVA cativo", "Apuramento"}, {},
                {false, true, true, true, true}};
  for (const auto& m : months) {
    t.rows.push_back({monthName(m.month), figure(m.liquidated), figure(m.deductible), figure(m.withheld),
                      figure(m.balance)});
  }
  return t;
}

// Only the asset, liability and equity sections and the result are read from sheet. Revenue, costs
// and the net result row come from income, so the two Statements are built from totals with and
// without closing entries.
ReportTable statementsTable(int year, const Statements& sheet, const Statements& income) {
  ReportTable t{"demonstracoes-" + std::to_string(year), "Demonstrações " + std::to_string(year),
                {"Secção", "Conta", "Designação", "Valor"}, {}, {false, false, false, true}};
  auto section = [&](const char* name, const std::vector<StatementRow>& rows) {
    for (const auto& r : rows) t.rows.push_back({name, r.account, r.name, figure(r.value)});
  };
  section("Ativo", sheet.assets);
  section("Passivo", sheet.liabilities);
  section("Capital próprio", sheet.equity);
  // When a closing entry is among the totals, classes 6 and 7 net to zero and sheet.result is 0.
  // While revenue or costs remain unclosed, this provisional row carries the result into equity as
  // account 88.
  if (std::abs(sheet.result) >= 0.005) {
    t.rows.push_back({"Capital próprio", "88", "Resultado do exercício (provisório)", figure(sheet.result)});
  }
  section("Proveitos e ganhos", income.revenue);
  section("Custos e perdas", income.costs);
  // The net result row is always appended, even when zero, with empty account and name cells.
  t.rows.push_back({"Resultado líquido", "", "", figure(income.result)});
  return t;
}

// Owns the temporary workbook: the path it is written to and the libxlsxwriter handles, which
// belong to wb until it is closed.
struct ReportFile::Xlsx {
  std::filesystem::path path;
  lxw_workbook* wb = nullptr;
  lxw_worksheet* ws = nullptr;
  lxw_format* money = nullptr;
  ~Xlsx() {
    // An unfinished workbook is closed only to free it; the file goes either way.
    if (wb) workbook_close(wb);
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

namespace {

core::AppError fileFailed() { return core::AppError("Não foi possível criar o ficheiro.", core::codes::error); }

}  // namespace

// The header is written here, so row only ever appends data rows below it.
ReportFile::ReportFile(Format format, std::string fileBase, const std::string& sheet,
                       const std::vector<std::string>& header, std::vector<bool> figures)
    : format_(format), fileBase_(std::move(fileBase)), figures_(std::move(figures)) {
  if (format_ == Format::csv) {
    // The CSV text starts with the UTF-8 byte order mark, matching the charset given in finish,
    // and then the header cells joined by semicolons.
    csv_ = "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (c) csv_ += ';';
      csv_ += core::csvCell(header[c]);
    }
    return;
  }
  xlsx_ = std::make_unique<Xlsx>();
  // A random file name in the system temp directory keeps concurrent exports apart. ~Xlsx deletes
  // the file when this ReportFile is destroyed.
  xlsx_->path = std::filesystem::temp_directory_path() / ("nimbora-" + core::randomHex(8) + ".xlsx");
  lxw_workbook_options options{};
  // In constant-memory mode each row is flushed as the next one begins, so a large ledger streams
  // through without the whole sheet being held in memory.
  options.constant_memory = LXW_TRUE;
  xlsx_->wb = workbook_new_opt(xlsx_->path.c_str(), &options);
  // If this throws, xlsx_ is still destroyed with a null wb, so ~Xlsx only tries to remove the
  // file.
  if (!xlsx_->wb) throw fileFailed();
  // Sheet names are at most 31 characters.
  const std::string name = sheet.substr(0, 31);
  xlsx_->ws = workbook_add_worksheet(xlsx_->wb, name.c_str());
  lxw_format* bold = workbook_add_format(xlsx_->wb);
  format_set_bold(bold);
  xlsx_->money = workbook_add_format(xlsx_->wb);
  format_set_num_format(xlsx_->money, "#,##0.00");
  // Constant-memory mode writes rows in order, so the column widths come before any cell.
  worksheet_set_column(xlsx_->ws, 0, static_cast<lxw_col_t>(header.empty() ? 0 : header.size() - 1), 18, nullptr);
  for (std::size_t c = 0; c < header.size(); ++c) {
    worksheet_write_string(xlsx_->ws, 0, static_cast<lxw_col_t>(c), header[c].c_str(), bold);
  }
}

ReportFile::~ReportFile() = default;

void ReportFile::row(const std::vector<std::string>& cells) {
  // rows_ counts data rows and is also the worksheet row index. The header is row 0, so the first
  // call writes row 1.
  ++rows_;
  if (format_ == Format::csv) {
    // CRLF comes before each record rather than after it, so the text never ends with a line
    // break.
    csv_ += "\r\n";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c) csv_ += ';';
      csv_ += core::csvCell(cells[c]);
    }
    return;
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    const std::string& v = cells[c];
    // A non-empty cell in a figure column is parsed with std::stod, which throws if the text does
    // not start with a number, and is written with the #,##0.00 format. Empty figure cells and all
    // other columns are written as text.
    if (c < figures_.size() && figures_[c] && !v.empty()) {
      worksheet_write_number(xlsx_->ws, rows_, col, std::stod(v), xlsx_->money);
    } else {
      worksheet_write_string(xlsx_->ws, rows_, col, core::neutraliseFormula(v).c_str(), nullptr);
    }
  }
}

core::Download ReportFile::finish() {
  // The accumulated CSV text is moved into the download, leaving the buffer empty.
  if (format_ == Format::csv) return {fileBase_ + ".csv", "text/csv;charset=utf-8", std::move(csv_)};
  const lxw_error closed = workbook_close(xlsx_->wb);
  // wb is cleared right after closing, whether or not the close succeeded, so ~Xlsx never closes
  // the workbook a second time.
  xlsx_->wb = nullptr;
  if (closed != LXW_NO_ERROR) throw fileFailed();
  // The finished file is read back whole into the body. The temporary file stays on disk until
  // this ReportFile is destroyed.
  std::ifstream in(xlsx_->path, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {fileBase_ + ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", std::move(body)};
}

namespace {

// Builds a whole file from an in-memory table through the same row-by-row writer.
core::Download fileOf(ReportFile::Format format, const ReportTable& table) {
  ReportFile file(format, table.fileBase, table.sheet, table.header, table.figures);
  for (const auto& r : table.rows) file.row(r);
  return file.finish();
}

}  // namespace

core::Download csvFile(const ReportTable& table) { return fileOf(ReportFile::Format::csv, table); }

core::Download xlsxFile(const ReportTable& table) { return fileOf(ReportFile::Format::xlsx, table); }

}  // namespace nimbora::accounting
