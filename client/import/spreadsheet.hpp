#pragma once
// The rows of a spreadsheet file as the import reads them: CSV text (UTF-8 with or without a
// byte-order mark, or Windows-1252; ";" or "," found from the first line) or the first worksheet
// of an .xlsx workbook. Cells are text, numbers, booleans, dates or empty; rows keep the line
// number they have in the file, and rows with every cell empty are left out.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbora::import {

struct Cell {
  enum class Type { empty, text, number, boolean, date };
  Type type = Type::empty;
  std::string text;  // text; a date as YYYY-MM-DD
  double number = 0;  // number; a boolean as 1 or 0

  static Cell ofText(std::string t) { return {Type::text, std::move(t), 0}; }
  static Cell ofNumber(double n) { return {Type::number, {}, n}; }
};

struct SheetRow {
  long line = 0;  // in the file, from 1
  std::vector<Cell> cells;
};
using Sheet = std::vector<SheetRow>;

inline constexpr std::size_t kMaxFileBytes = 20u * 1024 * 1024;
// Data rows, below the header.
inline constexpr std::size_t kMaxRows = 50000;

// Rows read so far, for a progress display; called now and then, from the reading thread.
using RowsRead = std::function<void(std::size_t)>;

// By name (.csv, .txt, .xlsx, any case) or, for CSV, the type text/csv. Throws AppError
// (validation) with the message the dialog shows: another kind of file, a file over 20 MB or
// over 50 000 rows (both before the rows are read further), or an .xlsx that cannot be opened.
Sheet readSpreadsheet(std::string_view fileName, std::string_view contentType, std::string_view bytes,
                      const RowsRead& progress = {});
Sheet readCsv(std::string_view bytes);
Sheet readXlsx(std::string_view bytes, const RowsRead& progress = {});

// Empty for an empty cell, the ISO date for a date, "true"/"false" for a boolean, the shortest
// text of a number, the text trimmed.
std::string cellText(const Cell& cell);

// A day number of an .xlsx workbook as YYYY-MM-DD, in the 1900 system (with its phantom
// 29 February 1900) or the 1904 one. The time of day is dropped.
std::string serialDate(double serial, bool system1904);

}  // namespace nimbora::import
