/*
 * Writes rows as semicolon-separated CSV for download and reads CSV text back into rows. On the
 * way out, each cell passes through neutraliseFormula, then csvCell quotes it when needed, and
 * csvText joins cells and rows behind a byte-order mark. On the way in, csvSeparator picks the
 * separator from the first line, and parseCsv walks the text one character at a time, switching a
 * quoted flag and counting lines.
 */
#include "client/core/csv.hpp"

#include <cctype>
#include <utility>

#include "client/core/text.hpp"

namespace nimbora::core {

namespace {

// An optional sign, digits with spaces, dots or commas between them, an optional "%".
bool plainNumber(std::string_view s) {
  // Example: "-1 200,50" loses its sign and leaves "1 200,50", whose first and last characters are
  // digits, so it is a number; "-" alone or "=1" is not.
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
  // A cell that starts with none of these characters, or one that plainNumber accepts, passes
  // through unchanged.
  if (cell.empty() || std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos || plainNumber(cell)) {
    return std::string(cell);
  }
  return "'" + std::string(cell);
}

std::string csvCell(std::string_view raw) {
  const std::string cell = neutraliseFormula(raw);
  // Quoting is decided on the text after the apostrophe rule; example: a"b comes out as "a""b".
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

char csvSeparator(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto end = text.find_first_of("\r\n");
  const std::string_view first = text.substr(0, end);
  long semicolons = 0, commas = 0;
  for (char c : first) {
    if (c == ';') ++semicolons;
    else if (c == ',') ++commas;
  }
  // A tie, including a first line with neither character, picks ';'.
  return semicolons >= commas ? ';' : ',';
}

std::vector<CsvRow> parseCsv(std::string_view text, std::vector<long>* lines) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const char sep = csvSeparator(text);
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool quoted = false;
  long line = 1, rowLine = 1;
  auto endRow = [&] {
    row.push_back(std::move(field));
    field.clear();
    bool blank = true;
    for (const auto& f : row) blank = blank && isBlank(f);
    if (!blank) {
      rows.push_back(std::move(row));
      if (lines) lines->push_back(rowLine);
    }
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // A line break inside quotes stays in the field but is still counted, with CR LF counted
        // once, so later rows keep their true line numbers.
        if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) ++line;
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == sep) {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' || c == '\n') {
      // CR LF is one break: the LF is skipped so that it does not end a second, empty row.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
      rowLine = ++line;
    } else {
      field += c;
    }
  }
  // Text without a final line break still yields its last row; after a trailing break both are
  // empty, so no extra row is made.
  if (!field.empty() || !row.empty()) endRow();
  return rows;
}

}  // namespace nimbora::core
