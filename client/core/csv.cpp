#include "client/core/csv.hpp"

#include <utility>

namespace nimbora::core {

std::string csvCell(std::string_view cell) {
  if (cell.find_first_of("\";\r\n") == std::string_view::npos) return std::string(cell);
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvText(const std::vector<CsvRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) out += "\r\n";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (c) out += ';';
      out += csvCell(rows[r][c]);
    }
  }
  return out;
}

Download downloadCsv(std::string fileName, const std::vector<CsvRow>& rows) {
  return Download{std::move(fileName), "text/csv;charset=utf-8", csvText(rows)};
}

}  // namespace nimbora::core
