#pragma once
// CSV files as the client hands them to the download: cells joined by ";", rows by CR LF, a
// UTF-8 byte-order mark first (so spreadsheet programs read accents right).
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

}  // namespace nimbora::core
