#pragma once
// The shared list table: one sort column, page sizes 10/25/50/100 ("Linhas por página",
// "{n} / pág."), optional selection, column visibility kept per table under "vendra.cols." +
// key, and cards instead of rows on narrow windows when the screen gives a card renderer.
// Paging happens on the server (the screen passes one page and the exact total) or on the
// client side of the service (core::pageRows) — the table only renders one page.
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

struct TableColumn {
  std::string id;
  std::string label;
  bool numeric = false;
  bool sortable = false;
  bool hideable = true;        // can be hidden in "Colunas"
  bool visibleByDefault = true;
  std::string menuLabel;  // the name in "Colunas" when the header is an abbreviation
};

struct TableRow {
  std::string id;                       // for selection
  std::string href;                     // the row opens this address when set
  std::map<std::string, web::html::Node> cells;  // by column id
};

// Page, size and sort as the address gives them: ?pagina=1&linhas=25&ordem=data&dir=desc.
struct TableState {
  long page = 0;  // from 0 (the address counts from 1)
  long pageSize = 25;
  std::string sort;
  bool descending = false;
};
TableState tableState(const web::Request& req, std::string_view defaultSort = {}, bool defaultDescending = false);
inline constexpr long kPageSizes[] = {10, 25, 50, 100};

struct DataTable {
  std::string key;      // "vendra.cols." + key; also the element id "tabela-" + key
  std::string caption;  // for screen readers
  std::vector<TableColumn> columns;
  std::vector<TableRow> rows;  // the current page
  long total = 0;
  TableState state;
  // Address that renders this table again (the screen's own route); the table adds the
  // paging and sort parameters to it and swaps itself in.
  std::string url;
  bool selectable = false;
  std::function<web::html::Node(const TableRow&)> card;
  web::html::Node empty;  // shown when there are no rows
};

// Column ids the profile chose to show (all defaults when nothing valid is stored).
std::vector<const TableColumn*> visibleColumns(RequestContext& ctx, const DataTable& table);
web::html::Node renderDataTable(RequestContext& ctx, const DataTable& table);

// A list's own address: `path` with those of the request's query parameters named in `keys`
// that are set, in that order (a panel's parameters stay out).
std::string listAddress(std::string_view path, const web::Request& req, std::initializer_list<const char*> keys);
// `address` with one more parameter ("key=value", already encoded).
std::string withParam(const std::string& address, const std::string& param);

}  // namespace nimbora::shell
