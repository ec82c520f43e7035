#pragma once
// CSV files as the client hands them to the download: cells joined by ";", rows by CR LF, a
// UTF-8 byte-order mark first (so spreadsheet programs read accents right); and CSV text as
// spreadsheet programs write it, read back into rows.
#include <string>
#include <string_view>
#include <vector>

namespace nimbora::core {

// A generated file for the browser to save; the shell turns it into a response.
struct Download {
  std::string fileName;
  std::string mediaType;
  std::string body;
};

using CsvRow = std::vector<std::string>;

// A cell holding a double quote, a semicolon or a line break is wrapped in double quotes, its
// own double quotes doubled. A cell a spreadsheet would read as a formula (starting with "=",
// "+", "-", "@", a tab or a carriage return) gets a leading apostrophe, unless it is a plain
// number such as "-1 200,50".
std::string csvCell(std::string_view cell);
// The apostrophe rule alone, for every file a spreadsheet opens (CSV and XLSX exports).
std::string neutraliseFormula(std::string_view cell);
std::string csvText(const std::vector<CsvRow>& rows);
Download downloadCsv(std::string fileName, const std::vector<CsvRow>& rows);

// The separator a CSV text uses: ";" when its first line holds at least as many semicolons as
// commas, else ",".
char csvSeparator(std::string_view text);
// Rows of CSV text (UTF-8; a leading byte-order mark is skipped). Double quotes open and close a
// quoted field, two of them inside one stand for one; outside quotes the separator ends a field
// and LF, CR or CR LF a row. Rows whose fields are all blank are left out. `lines`, when given,
// receives each kept row's line number in the text (quoted line breaks included), from 1.
std::vector<CsvRow> parseCsv(std::string_view text, std::vector<long>* lines = nullptr);

}  // namespace nimbora::core
