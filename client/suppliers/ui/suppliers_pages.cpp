// The suppliers screen: the list (searched and sorted here, paged by the shared table), the
// inactive switch, the side panel "Novo fornecedor" / "Editar fornecedor" and the form's
// duplicate-NIF notice.
#include "client/suppliers/ui/suppliers_pages.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "client/core/app_error.hpp"
#include "client/core/paging.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/customers/customers.hpp"
#include "client/shell/data_table.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/suppliers/suppliers.hpp"
#include "client/web/html.hpp"

namespace nimbora::suppliers::ui {

using namespace web::html;

namespace {

// Shown under the NIF field whatever the country.
constexpr const char* kNifHint = "Fornecedor estrangeiro: a identificação fiscal do país dele.";

// Every handler here reaches the data through the registered SupplierService, never through the
// store functions directly.
SupplierService& service(shell::RequestContext& ctx) { return ctx.core.services().get<SupplierService>(); }

// The list's address with its own parameters, without the panel's.
std::string listAddress(const web::Request& req) {
  // The kept names are the search, the inactive switch, the page, the rows and the sort. novo,
  // editar and aviso are not among them, so a saved form returns to the same view without
  // reopening the panel.
  return shell::listAddress("/fornecedores", req, {"q", "inativos", "pagina", "linhas", "ordem", "dir"});
}

using shell::withParam;

// ---- Form ----

struct FormValues {
  // Kept as the raw posted text, payment terms included, so a rejected form shows back exactly
  // what was typed.
  std::string id, name, country = "AO", nif, phone, email, city, address, paymentTermsDays = "30", notes;
  bool active = true;
  // Where the browser goes after a save; it defaults to the bare list.
  std::string returnTo = "/fornecedores";
};

// errors maps a field name to its message and is filled by checkForm; saveError holds the
// service's refusal, shown at the top of the form.
struct FormState {
  FormValues values;
  std::map<std::string, std::string> errors;
  std::string saveError;
};

// Fills the edit panel; absent notes become an empty textarea and the country is shown as its
// code.
FormValues valuesOf(const Supplier& s) {
  FormValues v;
  v.id = s.id;
  v.name = s.name;
  v.country = customers::normalizeCountry(s.country);
  v.nif = s.nif;
  v.phone = s.phone;
  v.email = s.email;
  v.city = s.city;
  v.address = s.address;
  v.paymentTermsDays = std::to_string(s.paymentTermsDays);
  v.notes = s.notes.value_or("");
  v.active = s.active;
  return v;
}

// A new supplier's city starts as the company's own city, or "Luanda" when there is no tenant or
// its city is blank.
FormValues newValues(shell::RequestContext& ctx) {
  FormValues v;
  std::string city;
  if (const auto* t = ctx.tenant()) city = core::jsTrim(t->identity.city);
  v.city = city.empty() ? "Luanda" : city;
  return v;
}

FormValues valuesFromRequest(const web::Request& req) {
  FormValues v;
  v.id = req.formValue("id");
  v.name = req.formValue("name");
  // A missing country field means "AO"; an unchecked checkbox is not posted, so active is simply
  // whether the field is present.
  v.country = req.hasForm("country") ? req.formValue("country") : "AO";
  v.nif = req.formValue("nif");
  v.phone = req.formValue("phone");
  v.email = req.formValue("email");
  v.city = req.formValue("city");
  v.address = req.formValue("address");
  v.paymentTermsDays = req.formValue("paymentTermsDays");
  v.notes = req.formValue("notes");
  v.active = req.hasForm("active");
  const std::string back = req.formValue("returnTo");
  // Only the list's own address: a posted value never sends the browser elsewhere.
  if (back.rfind("/fornecedores", 0) == 0 && back.find("//") == std::string::npos) v.returnTo = back;
  return v;
}

// Builds a Supplier from the form, normalises it and runs the same rules the service runs, so bad
// input is caught before any service call; it returns nothing when any field fails.
std::optional<Supplier> checkForm(const FormValues& v, std::map<std::string, std::string>& errors) {
  Supplier s;
  s.name = v.name;
  s.country = customers::normalizeCountry(v.country);
  // The NIF is normalised with the country that was just normalised.
  s.nif = customers::normalizeNif(v.nif, s.country);
  s.phone = v.phone;
  s.email = v.email;
  s.city = v.city;
  s.address = v.address;
  s.notes = v.notes;
  s.active = v.active;
  const auto terms = core::parseNumber(v.paymentTermsDays);
  // Anything that is not a whole number from 0 to 365 becomes -1, which supplierProblems then
  // rejects with the terms message: "30" gives 30, while "30.5" and "400" give -1.
  s.paymentTermsDays = terms && *terms == std::floor(*terms) && *terms >= 0 && *terms <= 365 ? static_cast<int>(*terms) : -1;
  s = normalized(std::move(s));
  // try_emplace keeps the first message for each field.
  for (const auto& p : supplierProblems(s)) errors.try_emplace(p.field, p.message);
  if (!errors.empty()) return std::nullopt;
  return s;
}

// Wires the label, the control and the error paragraph through the id "sf-" + name. The error
// paragraph is always rendered, empty when the field is valid, so its polite live region exists
// before any message appears.
Node fieldBlock(const FormState& s, const std::string& name, const std::string& labelText, Node control,
                Node hint = {}) {
  const std::string id = "sf-" + name;
  const bool bad = s.errors.count(name) > 0;
  control.attr("id", id).attr("aria-describedby", id + "-erro");
  if (bad) control.attr("aria-invalid", "true");
  Node error = p().cls("error").id(id + "-erro").attr("aria-live", "polite");
  if (name == "nif") error.attr("data-nif-error", "");
  if (bad) error.add(s.errors.at(name));
  Node f = div().cls("field")(label(labelText).attr("for", id), std::move(control), std::move(hint), std::move(error));
  f.clsIf(bad, "field--error");
  return f;
}

Node textInput(const std::string& name, const std::string& value, const char* type = "text") {
  return std::move(input(type, name).attr("value", value).attr("autocomplete", "off"));
}

// One markup serves both create and edit: a hidden id, present only when editing, is what makes
// savePost call update instead of create. The htmx post swaps the whole form with savePost's
// answer, so a rejected save redraws it in place with its messages.
Node supplierForm(shell::RequestContext& ctx, const FormState& s) {
  const FormValues& v = s.values;
  Node f = form().cls("customer-form").attr("method", "post").attr("action", "/fornecedores/guardar");
  f.attr("hx-post", "/fornecedores/guardar").attr("hx-target", "this").attr("hx-swap", "outerHTML");
  f.attr("novalidate", "").attr("data-supplier-form", "");
  f.add(input("hidden", "_csrf").attr("value", ctx.csrfToken));
  f.add(input("hidden", "returnTo").attr("value", v.returnTo));
  if (!v.id.empty()) f.add(input("hidden", "id").attr("value", v.id));

  Node body = div().cls("sheet__body customer-form__body");
  if (!s.saveError.empty()) {
    body.add(div().cls("notice notice--danger").attr("role", "alert")(shell::icon("circle-alert", "icon--sm"),
                                                                         span(s.saveError)));
  }
  body.add(fieldBlock(s, "name", "Nome ou denominação social *", textInput("name", v.name).attr("required", "")));

  // The country options come from the customers' list, with the current code preselected.
  const std::string code = customers::normalizeCountry(v.country);
  Node country = select().attr("name", "country").attr("data-country", "");
  for (const auto& c : customers::countries()) {
    country.add(option(std::string(c.name)).attr("value", std::string(c.code)).flag("selected", c.code == code));
  }
  Node nif = textInput("nif", v.nif).attr("required", "").attr("spellcheck", "false").attr("data-nif", "");
  // Each change of the NIF, after 350 ms of quiet, asks duplicateNotice. Including the closest
  // form also sends country and id, which the notice needs to normalise the NIF and skip the
  // supplier being edited; a newer request replaces one still running.
  nif.attr("hx-get", "/fornecedores/nif-duplicado").attr("hx-trigger", "input changed delay:350ms, change")
      .attr("hx-target", "#sf-nif-duplicado").attr("hx-swap", "innerHTML").attr("hx-select", "unset")
      .attr("hx-include", "closest form").attr("hx-sync", "this:replace");
  Node nifField = fieldBlock(s, "nif", "NIF ou identificação fiscal *", std::move(nif), p(kNifHint).cls("hint"));
  // Target of that request; the empty HTML from duplicateNotice clears it.
  nifField.add(div().id("sf-nif-duplicado").attr("aria-live", "polite"));
  body.add(div().cls("form-grid")(fieldBlock(s, "country", "País", std::move(country)), std::move(nifField)));
  body.add(div().cls("form-grid")(fieldBlock(s, "phone", "Telefone", textInput("phone", v.phone, "tel")),
                                  fieldBlock(s, "email", "Email", textInput("email", v.email, "email"))));
  body.add(div().cls("form-grid")(fieldBlock(s, "city", "Cidade *", textInput("city", v.city).attr("required", "")),
                                  fieldBlock(s, "address", "Morada", textInput("address", v.address))));
  body.add(fieldBlock(s, "paymentTermsDays", "Prazo de pagamento (dias)",
                      textInput("paymentTermsDays", v.paymentTermsDays, "number")
                          .attr("min", "0").attr("max", "365").attr("step", "1")));
  // An unchecked switch posts nothing, which valuesFromRequest reads as inactive.
  Node active = input("checkbox", "active").id("sf-active").attr("value", "1").attr("role", "switch");
  active.flag("checked", v.active);
  body.add(div().cls("field field--switch")(label().attr("for", "sf-active")(std::move(active), text("Fornecedor ativo"))));
  body.add(fieldBlock(s, "notes", "Notas internas", textarea(v.notes).attr("name", "notes").attr("rows", "3")));
  f.add(std::move(body));

  Node save = button("Guardar fornecedor").cls("btn btn--primary").attr("type", "submit");
  save.attr("data-loading-text", "A guardar…");
  f.add(div().cls("sheet__footer")(
      button("Cancelar").cls("btn btn--ghost").attr("type", "button").attr("data-dialog-close", ""), std::move(save)));
  return f;
}

// Wraps the form in the dialog that its header title labels; the close button and the form's
// Cancel both carry data-dialog-close.
Node sheet(const std::string& titleText, Node formNode) {
  Node d = el("dialog").id("fornecedor-painel").cls("sheet").attr("aria-labelledby", "fornecedor-painel-titulo");
  // The customers' panel behaviour: opened on load, the address cleaned on close.
  d.attr("data-customer-sheet", "").attr("data-autoopen", "");
  d(div().cls("sheet__header")(h2(titleText).id("fornecedor-painel-titulo"),
                               button()(shell::icon("x")).cls("icon-button").attr("type", "button")
                                   .attr("aria-label", "Fechar").attr("data-dialog-close", "")),
    std::move(formNode));
  return d;
}

// ---- List ----

bool lessBy(const Supplier& a, const Supplier& b, const std::string& sort) {
  // Case-blind, as people read names.
  auto lower = [](const std::string& s) { return core::upper(s); };
  // Unknown sort keys fall back to name. active sorts false before true, so inactive suppliers
  // come first when ascending; NIF and phone compare byte by byte, while city, e-mail and name
  // compare through core::upper.
  if (sort == "paymentTermsDays") return a.paymentTermsDays < b.paymentTermsDays;
  if (sort == "active") return a.active < b.active;
  if (sort == "nif") return a.nif < b.nif;
  if (sort == "city") return lower(a.city) < lower(b.city);
  if (sort == "phone") return a.phone < b.phone;
  if (sort == "email") return lower(a.email) < lower(b.email);
  return lower(a.name) < lower(b.name);
}

// Two empty states: a company with no suppliers at all gets the create invitation, its button
// shown to writers only, while a search or hidden inactives that leave nothing get a hint to widen
// the filter.
Node listRegion(shell::RequestContext& ctx, const std::vector<Supplier>& all) {
  const std::string q = ctx.req.queryParam("q");
  const bool showInactive = ctx.req.queryParam("inativos") == "1";
  const bool writer = shell::can(ctx, core::perm::customersWrite);
  Node region = div().id("fornecedores-lista");
  if (all.empty()) {
    Node empty = div().cls("empty-state")(shell::icon("truck", "icon--lg"), h2("Sem fornecedores ainda"),
                                          p("Crie o primeiro fornecedor para começar a registar compras."));
    if (writer) {
      empty.add(a(withParam(listAddress(ctx.req), "novo=1")).cls("btn btn--primary")(shell::icon("plus"),
                                                                                    text("Criar fornecedor")));
    }
    region.add(div().cls("panel")(std::move(empty)));
    return region;
  }
  std::vector<Supplier> shown;
  for (const auto& s : all) {
    // Inactive suppliers are skipped unless inativos=1; the search runs here, before sorting and
    // paging.
    if ((showInactive || s.active) && matchesSearch(s, q)) shown.push_back(s);
  }
  if (shown.empty()) {
    region.add(div().cls("panel")(div().cls("empty-state")(
        h2("Nenhum fornecedor encontrado"), p("Altere a pesquisa ou mostre também os inativos."))));
    return region;
  }
  shell::DataTable t;
  t.key = "suppliers";
  t.caption = "Fornecedores";
  // Sort, direction, page and page size come from the request, with name as the default sort.
  t.state = shell::tableState(ctx.req, "name");
  t.url = listAddress(ctx.req);
  t.columns = {{"name", "Nome", false, true, false},
               {"nif", "NIF", false, true},
               {"city", "Cidade", false, true},
               {"phone", "Telefone", false, true},
               {"email", "Email", false, true, true, false},
               {"paymentTermsDays", "Prazo", false, true, true, true, "Prazo de pagamento"},
               {"active", "Estado", false, true}};
  const std::string sort = t.state.sort;
  const bool desc = t.state.descending;
  // Descending swaps the arguments instead of negating the result, which keeps the comparison a
  // strict weak ordering. pageRows sorts, takes the requested page and reports the filtered total.
  auto page = core::pageRows<Supplier>(std::move(shown), {t.state.page, t.state.pageSize},
                                       [&](const Supplier& a, const Supplier& b) {
                                         return desc ? lessBy(b, a, sort) : lessBy(a, b, sort);
                                       });
  t.total = static_cast<long>(page.total);
  for (const auto& s : page.rows) {
    shell::TableRow row;
    row.id = s.id;
    // Only writers get a row link, which opens the edit panel through editar=; other users see the
    // name in bold.
    if (writer) row.href = withParam(listAddress(ctx.req), "editar=" + web::percentEncode(s.id));
    row.cells["name"] = writer ? a(row.href).text(s.name) : strong(s.name);
    row.cells["nif"] = text(s.nif);
    row.cells["city"] = text(s.city);
    row.cells["phone"] = text(s.phone.empty() ? "—" : s.phone);
    row.cells["email"] = text(s.email.empty() ? "—" : s.email);
    row.cells["paymentTermsDays"] = text(paymentTermsText(s.paymentTermsDays));
    row.cells["active"] = s.active ? span("Ativo").cls("badge tone-success") : span("Inativo").cls("badge tone-neutral");
    Node top = div().cls("customer-card__top")(strong(s.name));
    if (!s.active) top.add(span("Inativo").cls("badge tone-neutral"));
    row.cells["_card"] = fragment(std::move(top), div(s.nif + " · " + s.city).cls("muted small"));
    t.rows.push_back(std::move(row));
  }
  // _card is not a table column: it holds the compact content filled above, and this renders it as
  // a card, wrapped in a link when the row has an href.
  t.card = [](const shell::TableRow& row) {
    Node card = row.href.empty() ? div() : a(row.href);
    card.cls("data-card customer-card");
    card.add(Node(row.cells.at("_card")));
    return card;
  };
  region.add(shell::renderDataTable(ctx, t));
  return region;
}

// Answers the htmx post with just the form, which replaces the one on the page.
web::Response formAgain(shell::RequestContext& ctx, const FormState& s) {
  return web::Response::html(supplierForm(ctx, s).str());
}

}  // namespace

// A failing list call is shown as an alert with a retry link instead of the table, with the count
// at 0. The panel for novo=1 or editar=id is drawn on the same page, and only for writers.
web::Response listPage(shell::RequestContext& ctx) {
  auto& svc = service(ctx);
  const bool writer = shell::can(ctx, core::perm::customersWrite);
  const std::string q = ctx.req.queryParam("q");
  const bool showInactive = ctx.req.queryParam("inativos") == "1";
  std::vector<Supplier> all;
  std::optional<std::string> failure;
  try {
    all = svc.list(ctx.core);
  } catch (const core::AppError& e) {
    failure = e.message();
  }
  // The header counts active suppliers over the whole list, not the filtered view.
  const auto activeCount = std::count_if(all.begin(), all.end(), [](const Supplier& s) { return s.active; });

  Node actions = div().cls("actions")(a("/compras").cls("btn").text("Compras"));
  if (writer) {
    actions.add(a(withParam(listAddress(ctx.req), "novo=1")).cls("btn btn--primary").attr("data-new-supplier", "")(
        shell::icon("plus"), text("Novo fornecedor")));
  }
  Node page = div().cls("page customers suppliers");
  page.add(header().cls("customers__header")(
      div()(h1("Fornecedores"),
            p(std::to_string(activeCount) + (activeCount == 1 ? " ativo" : " ativos")).cls("muted").attr("data-active-count", "")),
      std::move(actions)));

  // Keeps the search, flips the switch and drops paging and sort: with q "ab" and inactives hidden
  // it gives /fornecedores?q=ab&inativos=1, and with them shown it gives /fornecedores?q=ab.
  const std::string toggleTarget = [&] {
    std::string out = "/fornecedores";
    std::string sep = "?";
    if (!q.empty()) {
      out += sep + "q=" + web::percentEncode(q);
      sep = "&";
    }
    if (!showInactive) out += sep + "inativos=1";
    return out;
  }();
  Node search = input("search", "q").id("fornecedores-pesquisa").attr("value", q)
                    .attr("placeholder", "Pesquisar por nome, NIF ou email")
                    .attr("aria-label", "Pesquisar por nome, NIF ou email").attr("autocomplete", "off");
  // Typing refetches the whole page after 300 ms but swaps in only #fornecedores-lista and pushes
  // the address to history. It includes the hidden inativos input, so the switch survives a
  // search.
  search.attr("hx-get", "/fornecedores").attr("hx-trigger", "input changed delay:300ms, search")
      .attr("hx-target", "#fornecedores-lista").attr("hx-select", "#fornecedores-lista").attr("hx-swap", "outerHTML")
      .attr("hx-push-url", "true").attr("hx-include", "#fornecedores-inativos").attr("hx-sync", "this:replace");
  Node toolbar = div().cls("customers__toolbar")(
      label().cls("search-box")(shell::icon("search"), std::move(search)),
      input("hidden", "inativos").id("fornecedores-inativos").attr("value", showInactive ? "1" : ""),
      a(toggleTarget).cls("btn btn--sm").attr("aria-pressed", showInactive ? "true" : "false")
          .attr("data-toggle-inactive", "")(shell::icon(showInactive ? "eye-off" : "eye"),
                                             text(showInactive ? "Ocultar inativos" : "Mostrar inativos")));
  page.add(std::move(toolbar));

  if (failure) {
    page.add(div().id("fornecedores-lista")(div().cls("panel").attr("role", "alert")(
        shell::icon("circle-alert"), p(*failure),
        a(listAddress(ctx.req)).cls("btn")(shell::icon("refresh-cw"), text("Tentar de novo")))));
  } else {
    page.add(listRegion(ctx, all));
  }

  // Set by savePost's redirect; a hidden element carries the message for the page's flash.
  if (ctx.req.queryParam("aviso") == "guardado") page.add(div().attr("hidden", "").attr("data-customer-flash", "Fornecedor guardado."));
  if (writer && ctx.req.queryParam("novo") == "1") {
    FormState s;
    s.values = newValues(ctx);
    s.values.returnTo = listAddress(ctx.req);
    page.add(sheet("Novo fornecedor", supplierForm(ctx, s)));
  } else if (const std::string id = ctx.req.queryParam("editar"); writer && !id.empty()) {
    for (const auto& sup : all) {
      if (sup.id != id) continue;
      FormState s;
      s.values = valuesOf(sup);
      s.values.returnTo = listAddress(ctx.req);
      page.add(sheet("Editar fornecedor", supplierForm(ctx, s)));
    }
  }
  return shell::layoutPage(ctx, {.title = "Fornecedores · Nimbora+"}, std::move(page));
}

// Form errors and service refusals both answer with the form again, with a refusal shown as
// saveError. Only a stored supplier redirects, back to returnTo with aviso=guardado, so the list
// shows the flash.
web::Response savePost(shell::RequestContext& ctx) {
  FormState s;
  s.values = valuesFromRequest(ctx.req);
  auto supplier = checkForm(s.values, s.errors);
  if (!supplier) return formAgain(ctx, s);
  try {
    if (s.values.id.empty()) {
      service(ctx).create(ctx.core, *supplier);
    } else {
      service(ctx).update(ctx.core, s.values.id, *supplier);
    }
  } catch (const core::AppError& e) {
    s.saveError = e.message();
    return formAgain(ctx, s);
  }
  return shell::redirect(ctx, withParam(s.values.returnTo, "aviso=guardado"));
}

// "Já existe o fornecedor {name} com este NIF." while another supplier has it (never blocks).
web::Response duplicateNotice(shell::RequestContext& ctx) {
  // Reads country, nif and id from the query that the NIF field's request includes; an empty
  // normalised country is treated as "AO".
  const std::string country = customers::normalizeCountry(ctx.req.queryParam("country"));
  const std::string nif = customers::normalizeNif(ctx.req.queryParam("nif"), country.empty() ? "AO" : country);
  // The supplier being edited is excluded by id, and NIFs under 9 characters find nothing, so the
  // notice stays empty while typing starts.
  auto other = findDuplicateNif(service(ctx).list(ctx.core), nif, ctx.req.queryParam("id"));
  // An empty body clears the notice target.
  if (!other) return web::Response::html("");
  Node n = p().cls("notice notice--warning customer-duplicate").attr("role", "status")(
      shell::icon("triangle-alert", "icon--sm"),
      span()(text("Já existe o fornecedor "), strong(other->name), text(" com este NIF.")));
  return web::Response::html(n.str());
}

}  // namespace nimbora::suppliers::ui
