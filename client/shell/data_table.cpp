/*
 * Renders the shared list table and reads its state from the request. tableState turns ?pagina,
 * linhas, ordem and dir into a TableState, falling back when values are invalid. renderDataTable
 * builds the toolbar, the header, the rows or cards and the pager. Each sort, size and page
 * control gets htmx attributes that fetch the table's url with new parameters and swap only
 * "#tabela-<key>". visibleColumns reads the profile's stored choice, and the chooser, header and
 * cells all use the pointers it returns, which stay valid only while the DataTable lives.
 */
#include "client/shell/data_table.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "client/shell/icons.hpp"

namespace nimbora::shell {

using namespace web::html;

namespace {

// The whole text must parse: "", "3x" and "9999999999999999999999" all give the fallback.
long number(const std::string& text, long fallback) {
  long v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && ptr == text.data() + text.size() ? v : fallback;
}

// The table's address with its own parameters replaced, other parameters kept.
std::string withParams(const std::string& url, const TableState& s) {
  // Any existing query is split off and re-encoded, and the table's own four parameters are
  // dropped so they appear once, from s.
  std::string base = url;
  std::string query;
  if (auto q = base.find('?'); q != std::string::npos) {
    query = base.substr(q + 1);
    base.resize(q);
  }
  web::Params kept;
  web::parseUrlEncoded(query, kept);
  std::string out = base + "?";
  for (const auto& [k, v] : kept) {
    if (k == "pagina" || k == "linhas" || k == "ordem" || k == "dir") continue;
    out += web::percentEncode(k) + "=" + web::percentEncode(v) + "&";
  }
  // The page goes back into the address counting from 1, so s.page 0 becomes pagina=1.
  out += "pagina=" + std::to_string(s.page + 1) + "&linhas=" + std::to_string(s.pageSize);
  if (!s.sort.empty()) out += "&ordem=" + web::percentEncode(s.sort) + "&dir=" + (s.descending ? "desc" : "asc");
  return out;
}

Node swapAttrs(Node n, const DataTable& t, const TableState& s) {
  n.attr("hx-get", withParams(t.url, s)).attr("hx-target", "#tabela-" + t.key).attr("hx-select", "#tabela-" + t.key);
  n.attr("hx-swap", "outerHTML").attr("hx-push-url", "true");
  return n;
}

// Example: 1234567 becomes "1 234 567", with a space inserted before every third digit counted
// from the right.
std::string fmtCount(long n) {
  // Plain digits with a space every three, as the screens group thousands.
  std::string d = std::to_string(n);
  std::string out;
  int c = 0;
  for (auto it = d.rbegin(); it != d.rend(); ++it) {
    if (c && c % 3 == 0) out.insert(out.begin(), ' ');
    out.insert(out.begin(), *it);
    ++c;
  }
  return out;
}

}  // namespace

TableState tableState(const web::Request& req, std::string_view defaultSort, bool defaultDescending) {
  TableState s;
  // A missing or invalid pagina gives page 1, which is index 0, and pagina=0 or a negative value
  // is clamped to 0.
  s.page = std::max(0L, number(req.queryParam("pagina"), 1) - 1);
  const long size = number(req.queryParam("linhas"), 25);
  // Only sizes in kPageSizes are accepted, so linhas=30 falls back to 25.
  s.pageSize = std::find(std::begin(kPageSizes), std::end(kPageSizes), size) != std::end(kPageSizes) ? size : 25;
  s.sort = req.queryParam("ordem");
  if (s.sort.empty()) {
    s.sort = std::string(defaultSort);
    s.descending = defaultDescending;
  } else {
    // When the address names a sort, only dir=desc means descending. The default direction applies
    // only when the default sort is used.
    s.descending = req.queryParam("dir") == "desc";
  }
  return s;
}

std::vector<const TableColumn*> visibleColumns(RequestContext& ctx, const DataTable& table) {
  nlohmann::json stored;
  if (auto text = ctx.core.profile().get("vendra.cols." + table.key)) {
    // Parsing without exceptions turns bad stored text into a discarded value rather than an
    // object, so every column falls back to its default.
    stored = nlohmann::json::parse(*text, nullptr, false);
  }
  std::vector<const TableColumn*> out;
  for (const auto& c : table.columns) {
    bool visible = c.visibleByDefault;
    if (c.hideable && stored.is_object()) {
      auto it = stored.find(c.id);
      if (it != stored.end() && it->is_boolean()) visible = it->get<bool>();
    }
    // Columns that cannot be hidden are always shown, even when the default or the stored value
    // says otherwise.
    if (!c.hideable) visible = true;
    if (visible) out.push_back(&c);
  }
  return out;
}

Node renderDataTable(RequestContext& ctx, const DataTable& t) {
  const auto columns = visibleColumns(ctx, t);
  Node wrap = div().cls("table-wrap").id("tabela-" + t.key).attr("data-table", t.key);
  wrap.clsIf(static_cast<bool>(t.card), "table-wrap--cards");

  // Column chooser.
  Node chooser = div().cls("menu__panel").attr("role", "group").attr("aria-label", "Colunas visíveis");
  for (const auto& c : t.columns) {
    if (!c.hideable) continue;
    const bool on = std::find(columns.begin(), columns.end(), &c) != columns.end();
    chooser.add(label().cls("menu__item check")(
        input("checkbox", "").attr("data-column", c.id).flag("checked", on),
        text(c.menuLabel.empty() ? c.label : c.menuLabel)));
  }
  Node toolbar = div().cls("table-toolbar")(
      span(fmtCount(t.total) + (t.total == 1 ? " registo" : " registos")).cls("muted small"),
      el("details").cls("menu")(el("summary").cls("btn btn--ghost btn--sm")(icon("columns-3"), text("Colunas")), std::move(chooser)));
  wrap.add(std::move(toolbar));

  // With no rows, the toolbar is still shown, so the count reads "0 registos" and columns can
  // still be chosen, but the header and pager are left out.
  if (t.rows.empty()) {
    wrap.add(div().cls("table-empty")(Node(t.empty)));
    return wrap;
  }

  Node headRow = tr();
  if (t.selectable) {
    headRow.add(th()(input("checkbox", "").attr("aria-label", "Selecionar todos").attr("data-select-all", "")).cls("select-col"));
  }
  for (const auto* c : columns) {
    Node cell = th().attr("scope", "col");
    cell.clsIf(c->numeric, "num");
    if (c->sortable) {
      const bool active = t.state.sort == c->id;
      TableState next = t.state;
      next.page = 0;
      next.sort = c->id;
      // Clicking the active column flips its direction, and clicking another column starts
      // ascending. Both go back to the first page.
      next.descending = active ? !t.state.descending : false;
      cell.attr("aria-sort", active ? (t.state.descending ? "descending" : "ascending") : "none");
      Node b = swapAttrs(button().cls("sort-button").attr("type", "button"), t, next);
      b(text(c->label), icon(active ? (t.state.descending ? "arrow-down" : "arrow-up") : "chevrons-up-down", "icon--sm"));
      cell.add(std::move(b));
    } else {
      cell.add(c->label);
    }
    headRow.add(std::move(cell));
  }

  Node body = tbody();
  Node cards = div().cls("cards");
  for (const auto& row : t.rows) {
    Node r = tr();
    if (!row.href.empty()) r.attr("data-href", row.href).cls("row--link");
    if (t.selectable) {
      r.add(td()(input("checkbox", "selecionados").attr("value", row.id).attr("aria-label", "Selecionar")).cls("select-col"));
    }
    for (const auto* c : columns) {
      Node cell = td();
      cell.clsIf(c->numeric, "num");
      // A row with no entry for a visible column still gets an empty cell, so the columns stay
      // aligned.
      if (auto it = row.cells.find(c->id); it != row.cells.end()) cell.add(Node(it->second));
      r.add(std::move(cell));
    }
    body.add(std::move(r));
    if (t.card) cards.add(t.card(row));
  }

  wrap.add(div().cls("table-scroll")(table().cls("data")(caption(t.caption).cls("sr-only"), thead()(std::move(headRow)), std::move(body))));
  if (t.card) wrap.add(std::move(cards));

  // Footer: rows per page and the pager.
  const long pages = std::max(1L, (t.total + t.state.pageSize - 1) / t.state.pageSize);
  Node sizes = select().attr("name", "linhas").attr("aria-label", "Linhas por página");
  for (long n : kPageSizes) {
    sizes.add(option(std::to_string(n) + " / pág.").attr("value", std::to_string(n)).flag("selected", n == t.state.pageSize));
  }
  TableState firstPage = t.state;
  firstPage.page = 0;
  std::string sizeUrl = withParams(t.url, firstPage);
  // The select replaces "linhas" through hx-include; drop the fixed one from the address.
  if (auto p = sizeUrl.find("&linhas="); p != std::string::npos) {
    // Example: "/x?pagina=1&linhas=25&ordem=d&dir=asc" becomes "/x?pagina=1&ordem=d&dir=asc", and
    // the selected size comes from hx-include instead.
    auto e = sizeUrl.find('&', p + 1);
    sizeUrl.erase(p, e == std::string::npos ? std::string::npos : e - p);
  }
  sizes.attr("hx-get", sizeUrl).attr("hx-target", "#tabela-" + t.key).attr("hx-select", "#tabela-" + t.key)
      .attr("hx-swap", "outerHTML").attr("hx-push-url", "true").attr("hx-trigger", "change");

  TableState prev = t.state, next = t.state;
  // pages is at least 1: a total of 0 gives 1, and 51 rows at 25 per page give 3. next is clamped
  // to pages-1, so on the last page it points at itself and is disabled.
  prev.page = std::max(0L, t.state.page - 1);
  next.page = std::min(pages - 1, t.state.page + 1);
  Node prevButton = swapAttrs(button()(icon("chevron-left")).cls("icon-button").attr("type", "button").attr("aria-label", "Página anterior"), t, prev);
  prevButton.flag("disabled", t.state.page == 0);
  Node nextButton = swapAttrs(button()(icon("chevron-right")).cls("icon-button").attr("type", "button").attr("aria-label", "Página seguinte"), t, next);
  nextButton.flag("disabled", t.state.page >= pages - 1);
  wrap.add(div().cls("table-footer")(
      label().cls("pager")(span("Linhas por página"), std::move(sizes)),
      div().cls("pager")(span("Página " + std::to_string(t.state.page + 1) + " de " + std::to_string(pages)),
                         std::move(prevButton), std::move(nextButton))));
  return wrap;
}

// Empty values are skipped, and "?" is used only before the first kept key. With no set keys, the
// result is the bare path.
std::string listAddress(std::string_view path, const web::Request& req, std::initializer_list<const char*> keys) {
  std::string out(path);
  std::string sep = "?";
  for (const char* key : keys) {
    const std::string v = req.queryParam(key);
    if (v.empty()) continue;
    out += sep + key + "=" + web::percentEncode(v);
    sep = "&";
  }
  return out;
}

// Adds "?" or "&" depending on whether the address already has a query, and does not check for
// duplicates.
std::string withParam(const std::string& address, const std::string& param) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") + param;
}

}  // namespace nimbora::shell
