#pragma once
// From the rows of a spreadsheet to the customers or products it holds: the header normalised
// and matched to the fields by their titles in Portuguese or English, numbers read in either
// style, and every row checked, with the line and the message of the first rule it breaks.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/import/spreadsheet.hpp"
#include "client/products/items.hpp"

namespace nimbora::import {

enum class Kind { customers, products };
// "clientes", "produtos": the word the dialog's texts use.
std::string_view kindWord(Kind kind);
std::optional<Kind> kindFromWord(std::string_view word);

struct Column {
  std::string_view field;  // "name", "nif", ...
  std::string_view label;  // "Nome", "NIF", ...
  std::vector<std::string_view> aliases;
  bool required = false;
};
// In definition order.
std::span<const Column> columnsOf(Kind kind);

// Accents dropped, lower case, every run of characters other than a-z and 0-9 one space,
// trimmed: "Nº Contribuinte" -> "n contribuinte".
std::string normalizeHeader(std::string_view header);

// For each column of `columns` (same order), the index of the header it reads, or -1: the first
// header equal to the field's key, label or an alias; failing that the first that starts with one
// longer than 3 characters; a header an earlier field took is not taken again.
std::vector<int> matchColumns(const std::vector<std::string>& headers, std::span<const Column> columns);

// A number as spreadsheets hold them: a number cell as it is; a text without spaces, "%" and
// "kz", in Portuguese ("1.234,50") or English ("1,234.50") style. Nothing for an empty cell or
// what is not a finite number.
std::optional<double> parseNumber(const Cell& cell);
std::optional<double> parseNumberText(std::string_view text);

struct RowError {
  long line = 0;
  std::string message;
  bool operator==(const RowError&) const = default;
};

struct CustomerRow {
  long line = 0;
  std::string name;
  std::optional<std::string> nif;  // none: final consumer
  std::string email, phone, address, city;
  int paymentTermsDays = 30;
  double creditLimit = 0;
};

struct ProductRow {
  long line = 0;
  std::string code;  // empty: automatic
  std::string name;
  double price = 0;
  double vatRate = 14;
  std::optional<std::string> exemptionCode;  // only with a rate of 0
  std::string unit;
  products::ItemKind kind = products::ItemKind::product;
  double stock = 0, minStock = 0;  // 0 for kinds other than product
};

template <class Row>
struct Parsed {
  std::vector<Row> rows;
  std::vector<RowError> errors;
  std::vector<std::string> columns;  // labels of the columns found, in definition order
  std::vector<std::string> missing;  // labels of required columns not found
  long headerLine = 0;
};

// The header is the first row, unless one of the next nine has the required column and more
// recognised titles (a title above the table); the rows below the header are checked.
Parsed<CustomerRow> parseCustomers(const Sheet& sheet);
// `vatRates`: the values of the company's VAT rates, in its order.
Parsed<ProductRow> parseProducts(const Sheet& sheet, const std::vector<double>& vatRates);

// "produto", "fisico", "mercadoria", "product" -> product; "servico", "service" -> service;
// "digital" -> digital; anything else product.
products::ItemKind kindFromText(std::string_view text);

}  // namespace nimbora::import
