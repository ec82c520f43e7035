#include "client/core/csv.hpp"

#include <cctype>
#include <utility>

namespace nimbora::core {

namespace {

// An optional sign, digits with spaces, dots or commas between them, an optional "%".
bool plainNumber(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (!s.empty() && s.back() == '%') s.remove_suffix(1);
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front())) ||
      !std::isdigit(static_cast<unsigned char>(s.back()))) {
    return false;
  }
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ' && c != '.' && c != ',') return false;
  }
  return true;
}

}  // namespace

std::string neutraliseFormula(std::string_view cell) {
  if (cell.empty() || std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos || plainNumber(cell)) {
    return std::string(cell);
  }
  return "'" + std::string(cell);
}

std::string csvCell(std::string_view raw) {
  const std::string cell = neutraliseFormula(raw);
  if (cell.find_first_of("\";\r\n") == std::string::npos) return cell;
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
