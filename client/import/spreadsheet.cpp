// Reading the files the import accepts: CSV text in either encoding, and the first worksheet of
// an .xlsx workbook through libzip and pugixml.
#include "client/import/spreadsheet.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <pugixml.hpp>
#include <zip.h>

#include "client/core/app_error.hpp"
#include "client/core/csv.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"

namespace nimbora::import {

namespace {

// Shown when the name and type match neither CSV nor .xlsx; an old .xls falls here too, because a
// workbook is recognised only by the ".xlsx" ending.
constexpr const char* kWrongType =
    "Use um ficheiro Excel (.xlsx) ou CSV. Ficheiros .xls antigos: abra no Excel e guarde como .xlsx.";
constexpr const char* kUnreadable = "Não foi possível ler o ficheiro.";
// The uncompressed parts of a workbook that are read whole; more is not a spreadsheet of
// 50 000 rows but something built to exhaust memory.
constexpr zip_uint64_t kMaxPartBytes = 400ull * 1024 * 1024;

// Every refusal is an AppError with the validation code, so the Portuguese message reaches the
// dialog as written; refuse never returns.
[[noreturn]] void refuse(const std::string& message) { throw core::AppError(message, core::codes::validation); }

void refuseTooManyRows() {
  refuse("O ficheiro tem mais de 50 000 linhas. Divida-o em ficheiros mais pequenos.");
}

// Used only on file names and content types, which are then compared against ASCII endings and
// prefixes.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ---- CSV ----

Sheet csvSheet(const std::vector<core::CsvRow>& rows, const std::vector<long>& lines) {
  Sheet out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SheetRow r{lines[i], {}};
    r.cells.reserve(rows[i].size());
    for (const auto& f : rows[i]) r.cells.push_back(core::isBlank(f) ? Cell{} : Cell::ofText(f));
    out.push_back(std::move(r));
  }
  return out;
}

// ---- XLSX ----

struct ZipCloser {
  // zip_discard closes the archive without writing anything back, which is all a read-only archive
  // needs.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Opens the upload from memory, with no temporary file. With freep 0 libzip does not free the
// bytes, so `bytes` must stay alive as long as the returned Zip.
Zip openZip(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) refuse(kUnreadable);
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!z) {
    // No archive took the source, so it is released here before the file is refused as not a
    // workbook.
    zip_source_free(source);
    refuse("O ficheiro não é um livro Excel (.xlsx) válido.");
  }
  return Zip(z);
}

// Gives nullopt only when the part is absent, matching the name in any case. A part that exists
// but cannot be sized, opened or read whole throws instead. One over kMaxPartBytes uncompressed is
// refused before any byte is inflated.
std::optional<std::string> readPart(zip_t* z, const std::string& name) {
  const zip_int64_t index = zip_name_locate(z, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) refuse(kUnreadable);
  if (st.size > kMaxPartBytes) refuse("O ficheiro tem mais de 20 MB. Divida-o em ficheiros mais pequenos.");
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) refuse(kUnreadable);
  std::string out(static_cast<std::size_t>(st.size), '\0');
  // An empty part skips zip_fread; a short read, where got is below the stated size, counts as
  // unreadable.
  zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) refuse(kUnreadable);
  return out;
}

// Names without their namespace prefix: writers differ ("row", "x:row").
std::string_view localName(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns the first direct child with that local name, or a null node, which callers test before
// use.
pugi::xml_node child(const pugi::xml_node& n, std::string_view name) {
  for (auto c = n.first_child(); c; c = c.next_sibling())
    if (localName(c) == name) return c;
  return {};
}

// Strips the prefix from attributes the same way, so "r:id" matches "id". An absent attribute
// gives an empty view, which the callers read as 0 or as no value.
std::string_view attrLocal(const pugi::xml_node& n, std::string_view name) {
  for (auto a = n.first_attribute(); a; a = a.next_attribute()) {
    std::string_view an = a.name();
    const auto colon = an.find(':');
    if ((colon == std::string_view::npos ? an : an.substr(colon + 1)) == name) return a.value();
  }
  return {};
}

// parse_ws_pcdata_single keeps a whitespace-only text node when it is the element's only child, so
// "<t> </t>" reads as a space instead of nothing.
void parseXml(pugi::xml_document& doc, std::string& text) {
  // In place: the text buffer outlives the document.
  const auto r = doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!r) refuse(kUnreadable);
}

// The text of a shared or inline string: its <t>, or the <t> of each run (phonetic runs left out).
std::string richText(const pugi::xml_node& si) {
  std::string out;
  for (auto c = si.first_child(); c; c = c.next_sibling()) {
    const auto name = localName(c);
    if (name == "t") {
      out += c.text().get();
    } else if (name == "r") {
      if (auto t = child(c, "t")) out += t.text().get();
    }
  }
  return out;
}

// Whether a number format shows a date: the built-in date formats, or a format code with day,
// month, year or time letters outside quoted text, escapes and [bracketed] parts.
bool dateFormatCode(std::string_view code) {
  bool inQuote = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (inQuote) {
      if (c == '"') inQuote = false;
      continue;
    }
    if (c == '"') inQuote = true;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == '[') {
      const auto close = code.find(']', i);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (std::strchr("dDmMyYhHsS", c) && c != '\0') {
      return true;
    } else if (c == ';') {
      break;  // the first section decides
    }
  }
  return false;
}

// These built-in number format ids are taken as dates unless the workbook defines a custom format
// with the same id.
bool builtinDateFormat(long id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// For each cell style (the s attribute), whether it formats a date.
std::vector<bool> dateStyles(zip_t* z) {
  std::vector<bool> out;
  auto text = readPart(z, "xl/styles.xml");
  if (!text) return out;
  pugi::xml_document doc;
  parseXml(doc, *text);
  const auto sheet = doc.document_element();
  std::map<long, bool> custom;
  if (auto fmts = child(sheet, "numFmts")) {
    for (auto f = fmts.first_child(); f; f = f.next_sibling())
      if (localName(f) == "numFmt")
        custom[std::atol(std::string(attrLocal(f, "numFmtId")).c_str())] = dateFormatCode(attrLocal(f, "formatCode"));
  }
  if (auto xfs = child(sheet, "cellXfs")) {
    for (auto xf = xfs.first_child(); xf; xf = xf.next_sibling()) {
      if (localName(xf) != "xf") continue;
      const long id = std::atol(std::string(attrLocal(xf, "numFmtId")).c_str());
      const auto found = custom.find(id);
      out.push_back(found != custom.end() ? found->second : builtinDateFormat(id));
    }
  }
  return out;
}

// "B12" -> 1 (columns from 0); -1 when the reference has no letters.
long columnOf(std::string_view ref) {
  long col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i)
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
  return i == 0 ? -1 : col - 1;
}

// Resolves a relationship target against base, which must end in "/". "worksheets/sheet1.xml"
// becomes "xl/worksheets/sheet1.xml". For "../x.xml" the trailing slash is dropped, then "xl",
// giving "x.xml". A leading "/" means the package root, so "/xl/a.xml" becomes "xl/a.xml".
std::string joinPath(const std::string& base, std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string out = base;
  std::string_view t = target;
  while (t.starts_with("../")) {
    t.remove_prefix(3);
    if (!out.empty()) out.pop_back();
    const auto slash = out.rfind('/');
    out = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
  }
  return out + std::string(t);
}

// These defaults apply when the workbook names no first sheet or its relationship is not found.
struct Workbook {
  std::string firstSheet = "xl/worksheets/sheet1.xml";
  bool date1904 = false;
};

// A missing workbook.xml refuses the file, while a missing sheet list or rels part falls back to
// the defaults. The first <sheet> is followed through its r:id to its Target, so a renamed or
// reordered first sheet is still found.
Workbook workbookOf(zip_t* z) {
  Workbook wb;
  auto text = readPart(z, "xl/workbook.xml");
  if (!text) refuse("O ficheiro não é um livro Excel (.xlsx) válido.");
  pugi::xml_document doc;
  parseXml(doc, *text);
  const auto root = doc.document_element();
  if (auto pr = child(root, "workbookPr")) {
    // date1904 is accepted as "1" or "true" in any case; any other value keeps the 1900 system.
    const std::string v = lowerAscii(attrLocal(pr, "date1904"));
    wb.date1904 = v == "1" || v == "true";
  }
  std::string relId;
  if (auto sheets = child(root, "sheets"))
    if (auto first = child(sheets, "sheet")) relId = std::string(attrLocal(first, "id"));
  if (relId.empty()) return wb;
  auto rels = readPart(z, "xl/_rels/workbook.xml.rels");
  if (!rels) return wb;
  pugi::xml_document relDoc;
  parseXml(relDoc, *rels);
  for (auto r = relDoc.document_element().first_child(); r; r = r.next_sibling()) {
    if (localName(r) == "Relationship" && attrLocal(r, "Id") == relId) {
      wb.firstSheet = joinPath("xl/", attrLocal(r, "Target"));
      break;
    }
  }
  return wb;
}

// A string's position in the result is the index a t="s" cell holds; children other than si are
// skipped so positions stay aligned.
std::vector<std::string> sharedStrings(zip_t* z) {
  std::vector<std::string> out;
  auto text = readPart(z, "xl/sharedStrings.xml");
  if (!text) return out;
  pugi::xml_document doc;
  parseXml(doc, *text);
  for (auto si = doc.document_element().first_child(); si; si = si.next_sibling())
    if (localName(si) == "si") out.push_back(richText(si));
  return out;
}

// The whole text must be a finite number: "12" gives 12, while "12abc", "inf" and "" give nothing.
std::optional<double> numberOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// In the 1900 system, serial 1 is 1899-12-31 + 1 = 1900-01-01 and 59 is 1900-02-28. Serial 61 is
// 1899-12-30 + 61 = 1900-03-01: the base moves back a day to absorb the phantom 60. In the 1904
// system, 0 is 1904-01-01. floor drops the time, so 45000.75 counts as 45000 and -0.5 as -1.
std::string serialDate(double serial, bool system1904) {
  using namespace std::chrono;
  const long days = static_cast<long>(std::floor(serial));
  sys_days day;
  if (system1904) {
    day = sys_days(year{1904} / January / 1) + std::chrono::days(days);
  } else if (days == 60) {
    return "1900-02-29";  // the day Excel counts and the calendar never had
  } else if (days < 60) {
    day = sys_days(year{1899} / December / 31) + std::chrono::days(days);
  } else {
    day = sys_days(year{1899} / December / 30) + std::chrono::days(days);
  }
  const year_month_day ymd(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string cellText(const Cell& cell) {
  switch (cell.type) {
    case Cell::Type::empty: return {};
    case Cell::Type::date: return cell.text;
    case Cell::Type::boolean: return cell.number != 0 ? "true" : "false";
    case Cell::Type::number: return core::jsNumberText(cell.number);
    case Cell::Type::text: return core::jsTrim(cell.text);
  }
  return {};
}

// Bytes that start with the UTF-8 byte-order mark or are valid UTF-8 are kept; any other bytes are
// taken as Windows-1252 and converted.
Sheet readCsv(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xEF\xBB\xBF") || core::validUtf8(bytes)) text = std::string(bytes);
  else text = core::windows1252ToUtf8(bytes);
  std::vector<long> lines;
  const auto rows = core::parseCsv(text, &lines);
  // The + 1 leaves room for the header row: 50 001 records pass and 50 002 are refused.
  if (rows.size() > kMaxRows + 1) refuseTooManyRows();
  return csvSheet(rows, lines);
}

// Reads in this order: the workbook (first sheet, date system), the sheet counted against the
// limit, then shared strings and styles, then the cells. Only rows with at least one kept cell are
// returned.
Sheet readXlsx(std::string_view bytes, const RowsRead& progress) {
  Zip zip = openZip(bytes);
  const Workbook wb = workbookOf(zip.get());
  auto sheetText = readPart(zip.get(), wb.firstSheet);
  if (!sheetText) refuse("O livro não tem nenhuma folha.");
  pugi::xml_document doc;
  parseXml(doc, *sheetText);
  const auto data = child(doc.document_element(), "sheetData");
  // Count first: a sheet over the limit is refused before its cells are looked at.
  std::size_t rowCount = 0;
  for (auto r = data.first_child(); r; r = r.next_sibling())
    if (localName(r) == "row" && ++rowCount > kMaxRows + 1) refuseTooManyRows();

  const auto strings = sharedStrings(zip.get());
  const auto dates = dateStyles(zip.get());
  Sheet out;
  out.reserve(rowCount);
  long nextLine = 1;
  for (auto r = data.first_child(); r; r = r.next_sibling()) {
    if (localName(r) != "row") continue;
    SheetRow row;
    const auto lineAttr = attrLocal(r, "r");
    // A row without r takes the line after the previous row, starting at 1.
    row.line = lineAttr.empty() ? nextLine : std::atol(std::string(lineAttr).c_str());
    nextLine = row.line + 1;
    long nextCol = 0;
    bool any = false;
    for (auto c = r.first_child(); c; c = c.next_sibling()) {
      if (localName(c) != "c") continue;
      long col = columnOf(attrLocal(c, "r"));
      // A cell without a reference sits just right of the previous cell.
      if (col < 0) col = nextCol;
      nextCol = col + 1;
      // A worksheet has at most 16 384 columns, so later indexes are ignored, which also bounds
      // the resize below.
      if (col > 16383) continue;
      const std::string_view type = attrLocal(c, "t");
      const auto v = child(c, "v");
      Cell cell;
      if (type == "s") {
        // An index outside the shared strings, or a missing <v>, leaves the cell empty.
        const auto idx = numberOf(v.text().get());
        if (idx && *idx >= 0 && *idx < static_cast<double>(strings.size()))
          cell = Cell::ofText(strings[static_cast<std::size_t>(*idx)]);
      } else if (type == "inlineStr") {
        if (auto is = child(c, "is")) cell = Cell::ofText(richText(is));
      } else if (type == "str" || type == "e") {
        // A formula's text result (its cached value); errors read as their text ("#N/A").
        if (v) cell = Cell::ofText(v.text().get());
      } else if (type == "b") {
        if (v) cell = {Cell::Type::boolean, {}, std::string_view(v.text().get()) == "1" ? 1.0 : 0.0};
      } else if (type == "d") {
        // ISO 8601 written by a few tools; the date part is what the import uses.
        if (v) cell = {Cell::Type::date, std::string(std::string_view(v.text().get()).substr(0, 10)), 0};
      } else if (auto n = numberOf(v.text().get())) {
        // A missing s reads as 0, the first style.
        const long style = std::atol(std::string(attrLocal(c, "s")).c_str());
        if (style >= 0 && static_cast<std::size_t>(style) < dates.size() && dates[static_cast<std::size_t>(style)])
          cell = {Cell::Type::date, serialDate(*n, wb.date1904), *n};
        else
          cell = Cell::ofNumber(*n);
      }
      // Text that is blank counts as empty, so a row holding only spaces is dropped like an empty
      // row.
      if (cell.type == Cell::Type::text && core::isBlank(cell.text)) cell = Cell{};
      if (cell.type == Cell::Type::empty) continue;
      // Gaps before col are filled with empty cells, so cells[i] is always column i.
      if (row.cells.size() <= static_cast<std::size_t>(col)) row.cells.resize(static_cast<std::size_t>(col) + 1);
      row.cells[static_cast<std::size_t>(col)] = std::move(cell);
      any = true;
    }
    if (any) out.push_back(std::move(row));
    // Progress is reported about every 1000 kept rows, then once at the end with the final count.
    if (progress && out.size() % 1000 == 0 && !out.empty()) progress(out.size());
  }
  if (progress) progress(out.size());
  return out;
}

// The name decides first: ".xlsx" is read as a workbook even when the type says text/csv. ".csv",
// ".txt" or a text/csv type go to the CSV reader. The 20 MB limit is checked on the raw bytes
// before any parsing.
Sheet readSpreadsheet(std::string_view fileName, std::string_view contentType, std::string_view bytes,
                      const RowsRead& progress) {
  const std::string name = lowerAscii(fileName);
  const std::string type = lowerAscii(contentType);
  const bool csv = endsWith(name, ".csv") || endsWith(name, ".txt") || type.starts_with("text/csv");
  const bool xlsx = endsWith(name, ".xlsx");
  if (!csv && !xlsx) refuse(kWrongType);
  if (bytes.size() > kMaxFileBytes) refuse("O ficheiro tem mais de 20 MB. Divida-o em ficheiros mais pequenos.");
  if (xlsx) return readXlsx(bytes, progress);
  Sheet sheet = readCsv(bytes);
  // CSV progress is reported once, after the whole text is parsed.
  if (progress) progress(sheet.size());
  return sheet;
}

}  // namespace nimbora::import
