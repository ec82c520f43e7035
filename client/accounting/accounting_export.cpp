// The reports' files. XLSX goes through a temporary file, as libxlsxwriter writes to a path.
#include "client/accounting/accounting_export.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <xlsxwriter.h>

#include "client/core/app_error.hpp"
#include "client/core/random.hpp"

namespace nimbora::accounting {

std::string figure(double v) {
  if (std::abs(v) < 0.005) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string monthName(int month) {
  static const char* names[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

ReportTable ledgerTable(const std::string& account, const std::vector<LedgerLine>& lines) {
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

ReportTable statementsTable(int year, const Statements& sheet, const Statements& income) {
  ReportTable t{"demonstracoes-" + std::to_string(year), "Demonstrações " + std::to_string(year),
                {"Secção", "Conta", "Designação", "Valor"}, {}, {false, false, false, true}};
  auto section = [&](const char* name, const std::vector<StatementRow>& rows) {
    for (const auto& r : rows) t.rows.push_back({name, r.account, r.name, figure(r.value)});
  };
  section("Ativo", sheet.assets);
  section("Passivo", sheet.liabilities);
  section("Capital próprio", sheet.equity);
  if (std::abs(sheet.result) >= 0.005) {
    t.rows.push_back({"Capital próprio", "88", "Resultado do exercício (provisório)", figure(sheet.result)});
  }
  section("Proveitos e ganhos", income.revenue);
  section("Custos e perdas", income.costs);
  t.rows.push_back({"Resultado líquido", "", "", figure(income.result)});
  return t;
}

core::Download csvFile(const ReportTable& table) {
  std::vector<core::CsvRow> rows;
  rows.push_back(table.header);
  for (const auto& r : table.rows) rows.push_back(r);
  return core::downloadCsv(table.fileBase + ".csv", rows);
}

core::Download xlsxFile(const ReportTable& table) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("nimbora-" + core::randomHex(8) + ".xlsx");
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } cleanup{path};
  const core::AppError failed("Não foi possível criar o ficheiro.", core::codes::error);
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) throw failed;
  // Sheet names are at most 31 characters.
  std::string sheet = table.sheet.substr(0, 31);
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.c_str());
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), table.header[c].c_str(), bold);
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto row = static_cast<lxw_row_t>(r + 1);
    for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      const std::string& v = table.rows[r][c];
      if (c < table.figures.size() && table.figures[c] && !v.empty()) {
        worksheet_write_number(ws, row, col, std::stod(v), money);
      } else {
        worksheet_write_string(ws, row, col, core::neutraliseFormula(v).c_str(), nullptr);
      }
    }
  }
  worksheet_set_column(ws, 0, static_cast<lxw_col_t>(table.header.size() - 1), 18, nullptr);
  if (workbook_close(wb) != LXW_NO_ERROR) throw failed;
  std::ifstream in(path, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {table.fileBase + ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
          std::move(body)};
}

}  // namespace nimbora::accounting
