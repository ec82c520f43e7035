// The import templates, in CSV and as a real .xlsx workbook.
#include "client/import/templates.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <xlsxwriter.h>

#include "client/core/app_error.hpp"
#include "client/core/random.hpp"
#include "client/import/spreadsheet.hpp"

namespace nimbora::import {

namespace {

// Gives "modelo-clientes" or "modelo-produtos", the base shared by the CSV and the workbook.
std::string fileBase(Kind kind) { return "modelo-" + std::string(kindWord(kind)); }

}  // namespace

// The first row is the header and the others are sample rows. An empty string is a cell left
// blank, such as a final consumer without NIF or a service without stock.
std::vector<core::CsvRow> templateRows(Kind kind) {
  if (kind == Kind::customers) {
    return {{"Nome", "NIF", "Email", "Telefone", "Morada", "Cidade", "Prazo (dias)", "Limite de crédito"},
            {"Mbanza Comércio Geral, Lda.", "5417123456", "compras@mbanza.co.ao", "923 456 789",
             "Rua Rainha Ginga, 45", "Luanda", "30", "500000"},
            {"Consumidor final de exemplo", "", "", "", "", "Luanda", "0", "0"}};
  }
  return {{"Código", "Designação", "Preço", "IVA", "Motivo de isenção", "Unidade", "Tipo", "Stock", "Stock mínimo"},
          {"A001", "Arroz agulha 25 kg", "28500", "14", "", "Saco", "Produto", "120", "20"},
          {"S001", "Consultoria (hora)", "25000", "14", "", "Hora", "Serviço", "", ""},
          {"B001", "Livro escolar", "3500", "0", "M00", "Un", "Produto", "40", "5"}};
}

core::Download templateCsv(Kind kind) { return core::downloadCsv(fileBase(kind) + ".csv", templateRows(kind)); }

// workbook_new takes a file name, so the workbook is written to a randomly named file in the
// temporary directory and read back whole into the download.
core::Download templateXlsx(Kind kind) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("nimbora-" + core::randomHex(8) + ".xlsx");
  // Removes the file on every exit, thrown errors included; the error_code overload keeps the
  // destructor from throwing.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } cleanup{path};
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) throw core::AppError("Não foi possível criar o modelo.", core::codes::error);
  lxw_worksheet* ws = workbook_add_worksheet(wb, kind == Kind::customers ? "Clientes" : "Produtos");
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  const auto rows = templateRows(kind);
  // Columns whose cells are figures: days and limit; price, rate, stock and minimum.
  auto numeric = [&](std::size_t c) {
    return kind == Kind::customers ? c >= 6 : (c == 2 || c == 3 || c == 7 || c == 8);
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      const std::string& v = rows[r][c];
      // Blank values are not written at all, leaving the cell empty.
      if (v.empty()) continue;
      // The header row is never numeric and is the only row in bold.
      if (r > 0 && numeric(c)) worksheet_write_number(ws, row, col, std::stod(v), nullptr);
      else worksheet_write_string(ws, row, col, v.c_str(), r == 0 ? bold : nullptr);
    }
  }
  // Gives width 18 to every column the header spans.
  worksheet_set_column(ws, 0, static_cast<lxw_col_t>(rows[0].size() - 1), 18, nullptr);
  // Closing writes the file and frees the workbook, so it must come before the path is read back.
  if (workbook_close(wb) != LXW_NO_ERROR) throw core::AppError("Não foi possível criar o modelo.", core::codes::error);
  std::ifstream in(path, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {fileBase(kind) + ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", std::move(body)};
}

}  // namespace nimbora::import
