// The column and row rules of the spreadsheet import.
#include "client/import/rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/customers/customers.hpp"
#include "client/customers/customers_service.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::import {

namespace {

// Rows below the first that may still hold the header (titles merged above the table).
constexpr std::size_t kHeaderSearchRows = 10;

// The entries' order must match the enum in parseCustomers, which indexes the table's columnIndex
// by it. It is also the priority in matchColumns when two columns could claim one header. Aliases
// go through normalizeHeader before comparison, so their accents and case need not match the
// sheet's.
const std::vector<Column> kCustomerColumns = {
    {"name", "Nome", {"cliente", "nome do cliente", "designacao", "razao social", "denominacao", "empresa", "customer", "company"}, true},
    {"nif", "NIF", {"contribuinte", "numero de contribuinte", "n contribuinte", "nif cliente", "tax id", "vat"}},
    {"email", "Email", {"e mail", "correio electronico", "correio eletronico", "mail"}},
    {"phone", "Telefone", {"telemovel", "telemóvel", "contacto", "tel", "phone", "mobile", "whatsapp"}},
    {"address", "Morada", {"endereco", "address", "rua"}},
    {"city", "Cidade", {"localidade", "municipio", "provincia", "city"}},
    {"paymentTermsDays", "Prazo (dias)", {"prazo", "prazo de pagamento", "dias", "payment terms"}},
    {"creditLimit", "Limite de crédito", {"limite", "plafond", "credit limit"}},
};

// Same rules as kCustomerColumns, against the enum in parseProducts; "code" comes before
// "exemption", so it is tried first on headers that start with "codigo".
const std::vector<Column> kProductColumns = {
    {"name", "Designação", {"nome", "produto", "artigo", "descricao", "servico", "product", "item", "description"}, true},
    {"code", "Código", {"codigo", "cod", "referencia", "ref", "sku", "code"}},
    {"price", "Preço", {"preco", "preco unitario", "preco sem iva", "pvp", "valor", "price"}},
    {"vat", "IVA", {"taxa", "taxa iva", "iva %", "vat", "imposto"}},
    {"exemption", "Motivo de isenção", {"isencao", "motivo isencao", "codigo isencao", "exemption"}},
    {"unit", "Unidade", {"un", "unid", "unit"}},
    {"kind", "Tipo", {"tipo de artigo", "categoria", "type"}},
    {"stock", "Stock", {"quantidade", "qtd", "existencia", "existencias", "stock atual", "inventory"}},
    {"minStock", "Stock mínimo", {"minimo", "stock minimo", "min stock"}},
};

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "ção" is 5 bytes and 3 code
// points.
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The first `n` characters (code points) of UTF-8 text.
std::string firstChars(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Cuts at the lead byte of the (n+1)th code point, so a multi-byte character is never split:
    // firstChars("Ação", 2) gives "Aç", and shorter text comes back whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == n) return std::string(s.substr(0, i));
  }
  return std::string(s);
}

std::string upperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string withoutSpaces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// The spreadsheet rows as the rules see them: the header's texts and, per column of the kind,
// the cell of each data row.
struct Table {
  // columnIndex[i] is the sheet column of columns[i], or -1 when no header matched.
  std::vector<int> columnIndex;  // per column of the kind
  std::size_t headerRow = 0;     // index in the sheet
  std::vector<std::string> found, missing;
};

// Chooses the header row among the sheet's first rows and maps each column of the kind to a sheet
// column; `found` and `missing` hold labels for the report.
Table tableOf(const Sheet& sheet, std::span<const Column> columns) {
  Table t;
  auto headersOf = [&](std::size_t r) {
    std::vector<std::string> h;
    for (const auto& c : sheet[r].cells) h.push_back(normalizeHeader(cellText(c)));
    return h;
  };
  auto requiredFound = [&](const std::vector<int>& idx) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i].required && idx[i] < 0) return false;
    return true;
  };
  auto recognised = [](const std::vector<int>& idx) {
    return std::count_if(idx.begin(), idx.end(), [](int i) { return i >= 0; });
  };
  if (!sheet.empty()) {
    // The first row, unless one of the next few has the required column and more titles: a
    // title above the table ("Clientes (exportado)") may start like a column's name.
    t.columnIndex = matchColumns(headersOf(0), columns);
    // The first row scores 0 unless it has every required column, so a later row that has them
    // wins with any count; otherwise a later row needs strictly more recognised titles. For
    // example, a title row matching only "Nome" scores 1, and a row below with Nome, NIF and Email
    // (3) replaces it.
    long best = requiredFound(t.columnIndex) ? recognised(t.columnIndex) : 0;
    // Only sheet rows 0 to 9 are candidates; a header lower down is never found.
    for (std::size_t r = 1; r < std::min(sheet.size(), kHeaderSearchRows); ++r) {
      auto idx = matchColumns(headersOf(r), columns);
      if (requiredFound(idx) && recognised(idx) > best) {
        best = recognised(idx);
        t.columnIndex = std::move(idx);
        t.headerRow = r;
      }
    }
  } else {
    // An empty sheet gets every column unmatched, so each required one lands in `missing`.
    t.columnIndex.assign(columns.size(), -1);
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (t.columnIndex[i] >= 0) t.found.emplace_back(columns[i].label);
    else if (columns[i].required) t.missing.emplace_back(columns[i].label);
  }
  return t;
}

// Returned by cellAt for a column with no header or a row with fewer cells than that column's
// index, so callers always get a default Cell instead of reading past the row.
const Cell kEmpty{};

const Cell& cellAt(const SheetRow& row, const Table& t, std::size_t column) {
  const int i = t.columnIndex[column];
  if (i < 0 || static_cast<std::size_t>(i) >= row.cells.size()) return kEmpty;
  return row.cells[static_cast<std::size_t>(i)];
}

// Something, at-sign, something, dot, something; none of them with spaces or at-signs.
bool emailShape(std::string_view e) {
  // No at-sign, or one in first position, fails; then a second at-sign anywhere after the first
  // also fails.
  const auto at = e.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto domain = e.substr(at + 1);
  if (domain.find('@') != std::string_view::npos) return false;
  for (char c : e)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  const auto dot = domain.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

std::string numberText(double v) { return core::jsNumberText(v); }

}  // namespace

std::string_view kindWord(Kind kind) { return kind == Kind::customers ? "clientes" : "produtos"; }

std::optional<Kind> kindFromWord(std::string_view word) {
  if (word == "clientes") return Kind::customers;
  if (word == "produtos") return Kind::products;
  return std::nullopt;
}

std::span<const Column> columnsOf(Kind kind) {
  return kind == Kind::customers ? std::span<const Column>(kCustomerColumns) : std::span<const Column>(kProductColumns);
}

// Builds the key that headers and aliases are compared on. NFD splits accented letters so their
// marks can be dropped, letters are lower-cased, and each run of other characters becomes one
// space between words, with none at either end. "Preço unitário (Kz)" becomes "preco unitario kz".
// If ICU cannot give or apply NFD, the text stays undecomposed and accented letters then act as
// separators.
std::string normalizeHeader(std::string_view header) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(header.data(), static_cast<int32_t>(header.size())));
  if (nfd && U_SUCCESS(status)) {
    icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_SUCCESS(status)) text = decomposed;
  }
  std::string out;
  bool gap = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    const UChar32 l = u_tolower(c);
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += static_cast<char>(l);
    } else {
      gap = true;
    }
  }
  return out;
}

std::vector<int> matchColumns(const std::vector<std::string>& headers, std::span<const Column> columns) {
  // out[f] is the header index for columns[f], or -1; `taken` stops one header from going to two
  // columns, with earlier columns winning.
  std::vector<int> out(columns.size(), -1);
  std::vector<bool> taken(headers.size(), false);
  for (std::size_t f = 0; f < columns.size(); ++f) {
    // A column answers to its field name, its label and each alias, all normalised.
    std::vector<std::string> candidates{normalizeHeader(columns[f].field), normalizeHeader(columns[f].label)};
    for (auto a : columns[f].aliases) candidates.push_back(normalizeHeader(a));
    int found = -1;
    // First pass: an exact match with any candidate; empty headers never match.
    for (std::size_t h = 0; h < headers.size() && found < 0; ++h)
      if (!headers[h].empty() && std::find(candidates.begin(), candidates.end(), headers[h]) != candidates.end())
        found = static_cast<int>(h);
    // Second pass, only when the first found nothing: a header that starts with a candidate longer
    // than 3 characters, so "prazo de pagamento em dias" matches "prazo", while "tel" and "un"
    // must match exactly. The test is on a prefix, not a word: "nomes" starts with "nome" too.
    for (std::size_t h = 0; h < headers.size() && found < 0; ++h)
      for (const auto& c : candidates)
        if (c.size() > 3 && headers[h].starts_with(c)) {
          found = static_cast<int>(h);
          break;
        }
    // When the header found is already taken, the column stays at -1; no other header is tried for
    // it.
    if (found >= 0 && !taken[static_cast<std::size_t>(found)]) {
      out[f] = found;
      taken[static_cast<std::size_t>(found)] = true;
    }
  }
  return out;
}

std::optional<double> parseNumberText(std::string_view raw) {
  // White space (no-break spaces of pasted figures too), "%" and "kz" go.
  std::string s;
  // The text is trimmed; then spaces, "%", "kz" in any case and the UTF-8 no-break, narrow
  // no-break and thin spaces are dropped anywhere in it, so "1 500,00 Kz" becomes "1500,00".
  const std::string trimmedEach = core::jsTrim(raw);
  for (std::size_t i = 0; i < trimmedEach.size();) {
    const unsigned char c = static_cast<unsigned char>(trimmedEach[i]);
    if (std::isspace(c) || c == '%') {
      ++i;
    } else if ((c == 'k' || c == 'K') && i + 1 < trimmedEach.size() && (trimmedEach[i + 1] == 'z' || trimmedEach[i + 1] == 'Z')) {
      i += 2;
    } else if (c == 0xC2 && i + 1 < trimmedEach.size() && static_cast<unsigned char>(trimmedEach[i + 1]) == 0xA0) {
      i += 2;  // no-break space
    } else if (c == 0xE2 && i + 2 < trimmedEach.size() && static_cast<unsigned char>(trimmedEach[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(trimmedEach[i + 2]) == 0xAF || static_cast<unsigned char>(trimmedEach[i + 2]) == 0x89)) {
      i += 3;  // narrow no-break and thin spaces, as thousands separators
    } else {
      s += static_cast<char>(c);
      ++i;
    }
  }
  // A text made only of removed characters, such as "%" or "kz", gives no number.
  if (s.empty()) return std::nullopt;
  // When both marks appear, the later one is the decimal mark: "1.234,56" drops the dots and gives
  // 1234.56, and "1,234.56" drops the commas and gives 1234.56.
  const auto lastComma = s.rfind(','), lastDot = s.rfind('.');
  auto drop = [&](char ch) { s.erase(std::remove(s.begin(), s.end(), ch), s.end()); };
  if (lastComma != std::string::npos && lastDot != std::string::npos) {
    if (lastComma > lastDot) {
      drop('.');
      std::replace(s.begin(), s.end(), ',', '.');
    } else {
      drop(',');
    }
  } else if (lastComma != std::string::npos) {
    // A single comma is decimal ("12,5" is 12.5); several are thousands separators ("1,234,567" is
    // 1234567).
    if (std::count(s.begin(), s.end(), ',') == 1) std::replace(s.begin(), s.end(), ',', '.');
    else drop(',');
  } else if (lastDot != std::string::npos) {
    // Several dots are thousands separators ("1.000.000"); a single dot is decimal unless the
    // pattern below holds, so "1.5" is 1.5 and "1.2345" is 1.2345.
    const auto dots = std::count(s.begin(), s.end(), '.');
    bool thousands = dots > 1;
    if (!thousands) {
      // 1 to 3 digits, a dot, exactly 3 digits: "1.500" is fifteen hundred.
      const auto before = lastDot, after = s.size() - lastDot - 1;
      thousands = before >= 1 && before <= 3 && after == 3 &&
                  std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
    }
    if (thousands) drop('.');
  }
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Rejected unless strtod used up the whole text and the value is finite, so "12abc" gives
  // nothing.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> parseNumber(const Cell& cell) {
  switch (cell.type) {
    case Cell::Type::empty: return std::nullopt;
    // Numeric cells are taken as they are; every other type is read from its text.
    case Cell::Type::number: return std::isfinite(cell.number) ? std::optional<double>(cell.number) : std::nullopt;
    default: return parseNumberText(cellText(cell));
  }
}

// Accents and case don't matter ("Serviço" gives service); anything unrecognised, empty included,
// is a product.
products::ItemKind kindFromText(std::string_view text) {
  const std::string k = normalizeHeader(text);
  if (k == "servico" || k == "service") return products::ItemKind::service;
  if (k == "digital") return products::ItemKind::digital;
  return products::ItemKind::product;
}

Parsed<CustomerRow> parseCustomers(const Sheet& sheet) {
  Parsed<CustomerRow> out;
  const Table t = tableOf(sheet, kCustomerColumns);
  out.columns = t.found;
  out.missing = t.missing;
  // headerLine is the sheet line of the chosen header row, reported even when required columns are
  // missing.
  if (!sheet.empty()) out.headerLine = sheet[t.headerRow].line;
  // With a required column missing, no data row is read, so rows and errors stay empty.
  if (!out.missing.empty()) return out;
  // Indexes into the table's columnIndex; it must keep the order of kCustomerColumns.
  enum { name, nif, email, phone, address, city, days, limit };
  // NIFs of the rows accepted so far, used to reject repeats within the file.
  std::set<std::string> seen;
  for (std::size_t r = t.headerRow + 1; r < sheet.size(); ++r) {
    const auto& row = sheet[r];
    auto text = [&](int column) { return cellText(cellAt(row, t, static_cast<std::size_t>(column))); };
    auto fail = [&](std::string message) { out.errors.push_back({row.line, std::move(message)}); };
    CustomerRow c;
    c.line = row.line;
    c.name = text(name);
    if (c.name.empty()) { fail("Falta o nome."); continue; }
    if (codePoints(c.name) < 2) { fail("O nome tem de ter pelo menos 2 caracteres."); continue; }
    const std::string n = upperAscii(withoutSpaces(text(nif)));
    // An empty NIF, the consumer NIF or "0" leaves the customer without a NIF, and such rows never
    // count as repeats.
    if (!n.empty() && n != customers::kConsumerNif && n != "0") {
      if (!customers::isValidAngolanNif(n)) {
        fail("NIF inválido (" + n + "): 10 dígitos para empresas ou 9 dígitos + 2 letras + 3 dígitos para pessoas.");
        continue;
      }
      if (seen.contains(n)) { fail("NIF " + n + " repetido no ficheiro."); continue; }
      c.nif = n;
    }
    c.email = text(email);
    // A non-empty email must pass both the local shape test and customers::isValidEmail.
    if (!c.email.empty() && !(emailShape(c.email) && customers::isValidEmail(c.email))) {
      fail("Email inválido (" + c.email + ").");
      continue;
    }
    c.phone = text(phone);
    c.address = text(address);
    c.city = text(city);
    const auto d = parseNumber(cellAt(row, t, days));
    // Empty or unreadable gives 30 days. Otherwise the value is rounded, then held to 0..1e6
    // before the int cast so huge values cannot overflow it; negatives become 0, and anything
    // above 365 is refused below. For example, "45,6" gives 46, "-5" gives 0 and "400" fails.
    c.paymentTermsDays = d ? static_cast<int>(std::max(0.0, std::min(core::jsRound(*d), 1e6))) : 30;
    if (c.paymentTermsDays > 365) {
      fail("O prazo de pagamento deve ser um número inteiro de 0 a 365 dias.");
      continue;
    }
    // Empty, unreadable or negative limits become 0.
    c.creditLimit = std::max(0.0, parseNumber(cellAt(row, t, limit)).value_or(0));
    // Added only once the row is accepted, so a rejected row does not make a later one a repeat.
    if (c.nif) seen.insert(*c.nif);
    out.rows.push_back(std::move(c));
  }
  return out;
}

Parsed<ProductRow> parseProducts(const Sheet& sheet, const std::vector<double>& vatRates) {
  Parsed<ProductRow> out;
  const Table t = tableOf(sheet, kProductColumns);
  out.columns = t.found;
  out.missing = t.missing;
  if (!sheet.empty()) out.headerLine = sheet[t.headerRow].line;
  if (!out.missing.empty()) return out;
  enum { name, code, price, vat, exemption, unit, kind, stock, minStock };
  std::string ratesText;
  // The company's rates joined by ", " for the error message, built once for all rows.
  for (double r : vatRates) ratesText += (ratesText.empty() ? "" : ", ") + numberText(r);
  std::set<std::string> seen;  // codes, upper case
  for (std::size_t r = t.headerRow + 1; r < sheet.size(); ++r) {
    const auto& row = sheet[r];
    auto cell = [&](int column) -> const Cell& { return cellAt(row, t, static_cast<std::size_t>(column)); };
    auto fail = [&](std::string message) { out.errors.push_back({row.line, std::move(message)}); };
    ProductRow p;
    p.line = row.line;
    p.name = cellText(cell(name));
    // Also catches an empty designation, which has 0 code points.
    if (codePoints(p.name) < 2) { fail("Falta a designação."); continue; }
    // Cut to 40 code points before the repeat check, so two codes that differ only after that
    // point collide.
    p.code = firstChars(cellText(cell(code)), 40);
    const std::string codeKey = core::upper(p.code);
    // Repeats are found case-insensitively; rows without a code are never repeats, since they get
    // automatic codes at import.
    if (!p.code.empty() && seen.contains(codeKey)) { fail("Código " + p.code + " repetido no ficheiro."); continue; }
    p.price = parseNumber(cell(price)).value_or(0);
    if (p.price < 0) { fail("Preço negativo."); continue; }
    // An empty or unreadable rate means 14.
    double rate = parseNumber(cell(vat)).value_or(14);
    // A fraction between 0 and 1 is read as a percentage: "0,14" gives 0.14 and then 14, while 1
    // itself stays 1.
    if (rate > 0 && rate < 1) rate = core::jsRound(rate * 100);
    // Compared exactly with the company's rates, so only a listed value passes.
    if (std::none_of(vatRates.begin(), vatRates.end(), [&](double v) { return v == rate; })) {
      fail("Taxa de IVA " + numberText(rate) + "% não existe na empresa (use " + ratesText + ").");
      continue;
    }
    p.vatRate = rate;
    const std::string ex = upperAscii(withoutSpaces(cellText(cell(exemption))));
    // A zero rate needs an exemption code of the form M plus two digits that
    // documents::findExemptionCode also knows; for other rates the column is ignored.
    if (rate == 0) {
      if (ex.empty()) { fail("IVA 0% precisa do motivo de isenção (ex.: M00, M04)."); continue; }
      const bool shape = ex.size() == 3 && ex[0] == 'M' && std::isdigit(static_cast<unsigned char>(ex[1])) &&
                         std::isdigit(static_cast<unsigned char>(ex[2]));
      if (!shape || !documents::findExemptionCode(ex)) {
        fail("Motivo de isenção inválido (" + ex + "): use M00, M04…");
        continue;
      }
      p.exemptionCode = ex;
    }
    p.kind = kindFromText(cellText(cell(kind)));
    const std::string u = cellText(cell(unit));
    // The default unit depends on the kind; given or default, it is cut to 10 code points.
    p.unit = firstChars(u.empty() ? (p.kind == products::ItemKind::service ? "Serv" : "Un") : u, 10);
    if (p.kind == products::ItemKind::product) {
      p.stock = std::max(0.0, parseNumber(cell(stock)).value_or(0));
      p.minStock = std::max(0.0, parseNumber(cell(minStock)).value_or(0));
      // Stock is kept for physical products only: both values, already held at 0 or above, must be
      // whole and at most 1e15, and the first bad one records a single error.
      for (double q : {p.stock, p.minStock}) {
        if (std::floor(q) != q || q > 1e15) {
          fail("Stock inválido (" + numberText(q) + "): use um número inteiro.");
          break;
        }
      }
      // The break only leaves the inner loop, so the row is skipped by checking whether the last
      // error belongs to this row.
      if (!out.errors.empty() && out.errors.back().line == row.line) continue;
    }
    // Recorded only for accepted rows, as in parseCustomers.
    if (!p.code.empty()) seen.insert(codeKey);
    out.rows.push_back(std::move(p));
  }
  return out;
}

}  // namespace nimbora::import
