/*
 * Draws the document editor and answers its round trips. editorContent renders the whole page from
 * the form as typed, using a computable copy with unreadable numbers zeroed for the totals and the
 * preview. editorRefresh recomputes the same regions from a posted form. It sends back, as htmx
 * out-of-band swaps, only the regions whose fingerprint is missing from the list the page posted
 * in its hidden "shown" field. liveView builds those regions and prints for both paths, so a
 * freshly drawn page and its first answer agree on what is shown. All drawing works from an
 * EditorEnv that editorEnv assembles per request.
 */
#include "client/documents/ui/editor_page.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>

#include "client/core/app_error.hpp"
#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/purchase_history.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "client/output/paper.hpp"
#include "client/output/ui/paper_html.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::documents::ui {

using namespace web::html;
using documents::DocumentInput;
using documents::DocumentLine;
using documents::DocumentType;
using nlohmann::json;

namespace {

// Shortest decimal text (a dot, as number inputs take it); empty for NaN.
std::string numText(double v) {
  // NaN and infinities give empty text, so an input whose number did not read is redrawn blank
  // instead of showing "nan".
  if (!std::isfinite(v)) return {};
  char buf[64];
  // Without a precision, std::to_chars writes the shortest text that reads back to the same
  // double, e.g. 0.1 as "0.1".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return {};
  return std::string(buf, end);
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The form with unreadable numbers as 0, for the engine and the preview only.
DocumentInput computable(const DocumentInput& form) {
  // This works on a copy: the form itself keeps its NaNs, so the inputs and the checks still see
  // what was typed.
  DocumentInput c = form;
  // An unreadable exchange rate counts as 1 for the preview, and percentages are clamped to
  // 0..100, so a 150% discount computes as 100.
  c.exchangeRate = finiteOr(c.exchangeRate, 1);
  c.globalDiscountPct = std::clamp(finiteOr(c.globalDiscountPct, 0), 0.0, 100.0);
  c.withholdingRate = std::clamp(finiteOr(c.withholdingRate, 0), 0.0, 100.0);
  if (c.vatWithholdingPct) c.vatWithholdingPct = std::clamp(finiteOr(*c.vatWithholdingPct, 0), 0.0, 100.0);
  for (auto& l : c.lines) {
    // Line amounts that did not read count as 0; the tax rate is only made finite, not clamped.
    l.quantity = finiteOr(l.quantity, 0);
    l.unitPrice = finiteOr(l.unitPrice, 0);
    l.discountPct = std::clamp(finiteOr(l.discountPct, 0), 0.0, 100.0);
    l.taxRate = finiteOr(l.taxRate, 0);
  }
  return c;
}

documents::Totals totalsOf(const DocumentInput& c) {
  // Rounds with RoundingMode::up and treats an absent captivation as 0%.
  return documents::computeTotals(c.lines, c.globalDiscountPct, c.withholdingRate, documents::RoundingMode::up,
                                  c.vatWithholdingPct.value_or(0));
}

bool isForeign(const std::string& currency) { return currency != "AOA"; }

// "FR TV AF": the codes of a set, as the page's show/hide attributes list them.
std::string typeCodes(const documents::TypeSet& types) {
  std::string s;
  // The codes are joined with single spaces in the set's iteration order; an empty set gives empty
  // text.
  for (auto t : types) s += (s.empty() ? "" : " ") + std::string(documents::codeOf(t));
  return s;
}

// Marks the node for an htmx out-of-band swap, which replaces the page's element that has the same
// id.
Node oob(Node n) { return std::move(n.attr("hx-swap-oob", "true")); }

Node hint(std::string id, const std::string& textValue) {
  Node n = p().cls("hint").id(id);
  // The paragraph is drawn even when empty, so the page always has an element with this id for a
  // later swap to fill.
  if (!textValue.empty()) n.add(textValue);
  return n;
}

Node errorSlot(const std::string& field) {
  // data-error-for holds the field name as posted, the same key FieldErrors and the refusal's
  // fields object use, so each message can find its slot.
  return std::move(span().cls("error ed-err").attr("data-error-for", field).attr("aria-live", "polite"));
}

Node field(const std::string& labelText, const std::string& forId, Node control, Node extra = {}) {
  return std::move(div().cls("field")(label(labelText).attr("for", forId), std::move(control), std::move(extra)));
}

// The type's code and the year, joined by "|"; posted back as seriesFor, so editorRefresh can tell
// when the type or the year of the selector changed.
std::string seriesKey(DocumentType type, int year) { return std::string(documents::codeOf(type)) + "|" + std::to_string(year); }

int yearFor(const EditorEnv& env, const std::string& issueDate) {
  // The issue date's year when it reads as yyyy-mm-dd, otherwise today's year.
  return documents::isIsoDate(issueDate) ? documents::yearOfDate(issueDate) : documents::yearOfDate(env.today);
}

// The company's active series of the type and year, as the selector offers them.
std::vector<const documents::DocumentSeries*> seriesChoices(const EditorEnv& env, DocumentType type, int year) {
  // Internal types take internal series and all other types take AGT series; only active series of
  // exactly that type and year are offered.
  const auto wanted = documents::internalTypes.contains(type) ? documents::SeriesSource::internal
                                                              : documents::SeriesSource::agt;
  std::vector<const documents::DocumentSeries*> out;
  for (const auto& s : env.series)
    if (s.active && s.type == type && s.year == year && s.source == wanted) out.push_back(&s);
  return out;
}

const documents::DocumentSeries* findSeries(const EditorEnv& env, DocumentType type, int year, const std::string& code) {
  // Looks only among the offered choices, so an inactive series or a series of another year gives
  // null.
  for (const auto* s : seriesChoices(env, type, year))
    if (s->code == code) return s;
  return nullptr;
}

std::string seriesHint(const documents::DocumentSeries* s, bool none) {
  // The no-series message wins over all others; a contingency series is named before a simulated
  // one, and an ordinary series gets no hint.
  if (none) return "A série é criada automaticamente ao emitir o primeiro documento deste tipo.";
  if (!s) return {};
  if (documents::isContingency(*s)) return "Série de contingência: comunique o documento à AGT quando o serviço voltar.";
  if (s->simulated) return "Série de ensaio, sem validade fiscal: a AGT ainda não a autorizou.";
  return {};
}

// The "Série" field with its selector and hint; redrawn when the type or the year change.
Node seriesField(const EditorEnv& env, DocumentType type, const std::string& issueDate, const std::string& selected) {
  const int year = yearFor(env, issueDate);
  const auto choices = seriesChoices(env, type, year);
  Node sel = select().attr("name", "series").id("ed-series");
  // With no series to choose, the selector is disabled. A disabled select is not submitted, so the
  // form posts no series and readEditorForm reads it as empty.
  if (choices.empty()) {
    sel.flag("disabled");
    sel.add(option("Automática").attr("value", ""));
  } else {
    sel.add(option("Selecionar").attr("value", ""));
    for (const auto* s : choices) {
      std::string labelText = s->code;
      if (documents::isContingency(*s)) labelText += " · contingência";
      if (s->simulated) labelText += " · ensaio";
      // Only an exact code match is selected; an unknown code leaves the "Selecionar" option
      // current.
      sel.add(option(labelText).attr("value", s->code).flag("selected", s->code == selected));
    }
  }
  const auto* current = findSeries(env, type, year, selected);
  // The hidden seriesFor is tied to the editor form by its form attribute, so it posts with the
  // form even after this field is swapped in on its own.
  return std::move(div().cls("field").id("ed-series-field")(
      label("Série").attr("for", "ed-series"), std::move(sel),
      input("hidden", "seriesFor").attr("value", seriesKey(type, year)).attr("form", "editor-form"),
      hint("ed-series-hint", seriesHint(current, choices.empty()))));
}

std::string defaultSeriesCode(const EditorEnv& env, DocumentType type, const std::string& issueDate) {
  // pickSeries chooses the default for the type and for the year the issue date gives.
  const auto* s = documents::pickSeries(env.series, type, yearFor(env, issueDate));
  return s ? s->code : std::string();
}

std::string rateLabel(double rate) { return documents::taxRateLabel(rate); }

Node rateSelect(const EditorEnv& env, const std::string& name, double rate, bool exemptPolicy) {
  Node sel = select().attr("name", name).attr("aria-label", "IVA").attr("data-cell", "rate");
  bool found = false;
  for (const auto& r : env.rates) {
    // Selects the first entry equal to the rate; a NaN rate matches none, so no option is marked
    // selected.
    const bool on = std::isfinite(rate) && r.rate == rate && !found;
    found = found || on;
    sel.add(option(rateLabel(r.rate)).attr("value", numText(r.rate)).flag("selected", on));
  }
  // A finite rate that is not in the company's list still shows as an extra selected option at the
  // end, so the line's own rate is the one posted.
  if (!found && std::isfinite(rate)) sel.add(option(rateLabel(rate)).attr("value", numText(rate)).flag("selected"));
  // Under an exempt policy the select is disabled and so not posted; lineRow adds a hidden taxRate
  // of 0 in its place.
  if (exemptPolicy) {
    sel.flag("disabled").attr("title", "Regime de isenção da empresa: " + std::string(env.policy.code));
  }
  return sel;
}

Node exemptionSelect(const EditorEnv& env, const std::string& name, double rate, const std::string& code) {
  const bool exemptPolicy = env.policy.kind == documents::TaxKind::exempt;
  const bool zero = rate == 0;
  Node sel = select().attr("name", name).attr("aria-label", "Motivo de isenção").attr("data-cell", "exemption");
  // The empty option reads "Escolher" when the rate is 0 and a code is expected, and "—"
  // otherwise.
  sel.add(option(zero ? "Escolher" : "—").attr("value", ""));
  for (const auto& c : documents::exemptionChoices) {
    sel.add(option(documents::exemptionChoiceLabel(c)).attr("value", std::string(c.code)).flag("selected", c.code == code));
  }
  // Editable only for a rate-0 line outside an exempt policy; under that policy lineRow posts the
  // policy's code in a hidden field.
  if (!zero || exemptPolicy) sel.flag("disabled");
  return sel;
}

std::string extraLabel(const documents::ExtraTax& t) {
  // The tax's own label wins; an absent or empty label falls back to the product catalogue's label
  // for it.
  if (t.label && !t.label->empty()) return *t.label;
  return products::extraTaxLabel(t);
}

json extraTaxesJson(const std::optional<std::vector<documents::ExtraTax>>& taxes) {
  json a = json::array();
  if (taxes)
    for (const auto& t : *taxes) {
      json j = documents::toJson(t);
      // The label is added to each tax's JSON, so the page receives the same text the chips show.
      j["label"] = extraLabel(t);
      a.push_back(std::move(j));
    }
  return a;
}

Node chips(const std::optional<std::vector<documents::ExtraTax>>& taxes) {
  Node box = div().cls("ed-chips").attr("data-chips", "");
  if (taxes) {
    int i = 0;
    for (const auto& t : *taxes) {
      // data-chip-remove holds the tax's position in the list, counted from 0.
      const std::string l = extraLabel(t);
      box.add(span().cls("ed-chip")(text("+ " + l), button()
                                                      .cls("ed-chip__x")
                                                      .attr("type", "button")
                                                      .attr("data-chip-remove", i)
                                                      .attr("aria-label", "Retirar " + l + " desta linha")
                                                      .attr("title", "Retirar " + l + " desta linha")(shell::icon("x"))));
      ++i;
    }
  }
  return box;
}

// One row of the lines grid. `n` is the row's number as shown; `lineId` may be a placeholder for
// the template the page clones.
Node lineRow(const EditorEnv& env, const DocumentLine& line, int n, double net) {
  // Every field of the row is named "l.{id}.{field}", the names readEditorForm reads, and the
  // hidden "line" input posts the id in row order.
  const std::string p = "l." + line.id + ".";
  const bool exemptPolicy = env.policy.kind == documents::TaxKind::exempt;
  // An empty or absent list posts as empty text, which readEditorForm reads as no extra taxes.
  const std::string extra = line.extraTaxes && !line.extraTaxes->empty() ? extraTaxesJson(line.extraTaxes).dump() : "";
  // Number cells are text inputs with a decimal keypad; numText leaves them blank for NaN.
  auto num = [&](const std::string& name, double v, const char* cell, const char* aria, const char* step) {
    return std::move(input("text", p + name)
                         .attr("value", numText(v))
                         .attr("inputmode", "decimal")
                         .attr("data-cell", cell)
                         .attr("aria-label", aria)
                         .attr("data-step", step)
                         .attr("autocomplete", "off"));
  };
  // The total cell's span has the id "lt-{line id}", the same element liveView draws, so a round
  // trip can replace one line's total on its own.
  return std::move(
      tr().cls("ed-line").attr("data-line", line.id)(
          td(std::to_string(n)).cls("ed-line__n"),
          td().cls("ed-line__desc")(
              input("hidden", "line").attr("value", line.id),
              input("hidden", p + "itemId").attr("value", line.itemId.value_or("")).attr("data-f", "itemId"),
              input("hidden", p + "code").attr("value", line.code.value_or("")).attr("data-f", "code"),
              input("hidden", p + "kind")
                  .attr("value", line.kind ? std::string(documents::lineKindCode(*line.kind)) : std::string())
                  .attr("data-f", "kind"),
              input("hidden", p + "extraTaxes").attr("value", extra).attr("data-f", "extraTaxes"),
              input("text", p + "description")
                  .attr("value", line.description)
                  .attr("data-cell", "description")
                  .attr("role", "combobox")
                  .attr("aria-autocomplete", "list")
                  .attr("aria-expanded", "false")
                  .attr("aria-controls", "ed-items")
                  .attr("aria-label", "Produto")
                  .attr("placeholder", "Produto ou descrição")
                  .attr("autocomplete", "off"),
              chips(line.extraTaxes), errorSlot(p + "description")),
          td()(num("quantity", line.quantity, "quantity", "Quantidade", "0.001"), errorSlot(p + "quantity")),
          td()(input("text", p + "unit").attr("value", line.unit).attr("data-cell", "unit").attr("aria-label", "Unidade")
                   .attr("autocomplete", "off"),
               errorSlot(p + "unit")),
          td()(num("unitPrice", line.unitPrice, "price", "Preço unitário", "any"), errorSlot(p + "unitPrice")),
          td()(num("discountPct", line.discountPct, "discount", "Desconto (%)", "any"), errorSlot(p + "discountPct")),
          td()(rateSelect(env, p + "taxRate", line.taxRate, exemptPolicy),
               exemptPolicy ? input("hidden", p + "taxRate").attr("value", "0") : Node()),
          td().cls("ed-line__exc")(
              exemptionSelect(env, p + "exemptionCode", line.taxRate, line.exemptionCode.value_or("")),
              exemptPolicy ? input("hidden", p + "exemptionCode").attr("value", std::string(env.policy.code)) : Node(),
              errorSlot(p + "exemptionCode")),
          td()(span(core::formatAmount(net)).id("lt-" + line.id)).cls("num ed-line__total"),
          td()(button()
                   .cls("btn btn--ghost btn--sm ed-line__rm")
                   .attr("type", "button")
                   .attr("data-line-remove", "")
                   .attr("aria-label", "Remover linha")
                   .attr("title", "Remover linha")(shell::icon("trash-2")))));
}

std::string withholdingBaseHint(const DocumentInput& c, const documents::Totals& t,
                                const std::optional<customers::Customer>& customer, const std::string& tenantNif) {
  // With withholding on, shows its base in the document's currency. Otherwise it notes when
  // withholdingAtSource says the customer does not withhold, and it stays empty without a
  // customer.
  if (c.withholdingRate > 0) return "Sobre os serviços: " + core::formatMoney(t.withholdingBase, c.currency) + ".";
  if (customer && !customers::withholdingAtSource(tenantNif, *customer).withholds)
    return "Este cliente não retém na fonte.";
  return {};
}

std::string captivationHint(const std::optional<customers::Customer>& customer) {
  // Shown only when the customer's record holds a captivation above 0.
  if (customer && customer->vatWithholdingPct && *customer->vatWithholdingPct > 0)
    return "Ficha do cliente: cativa " + numText(*customer->vatWithholdingPct) + "% do IVA.";
  return {};
}

std::string issueDateHint(const EditorEnv& env, const std::string& issueDate) {
  // Shown for more than five working days from the issue date to today. For example, from a Monday
  // to the Tuesday of the next week gives Tuesday to Friday 4, Monday 5 and Tuesday 6, so the hint
  // shows. A future date counts 0.
  if (workingDaysBetween(issueDate, env.today) > 5)
    return "A fatura deve ser emitida até ao 5.º dia útil seguinte à operação (Decreto Presidencial 71/25, art. 8.º).";
  return {};
}

Node totalsBar(const DocumentInput& c, const documents::Totals& t) {
  const std::string& cur = c.currency;
  Node items = div().cls("ed-totals__items");
  auto entry = [&](const std::string& l, const std::string& v) {
    items.add(div().cls("ed-totals__item")(span(l).cls("ed-totals__label"), span(v).cls("ed-totals__value")));
  };
  entry("Valor ilíquido", core::formatMoney(t.gross, cur));
  // Line and global discounts are summed and rounded, and the row appears only when the sum is
  // above 0.
  const double discounts = documents::roundMoney(t.lineDiscounts + t.globalDiscount);
  if (discounts > 0) entry("Descontos", "−" + core::formatMoney(discounts, cur));
  entry("Base tributável", core::formatMoney(t.net, cur));
  for (const auto& row : t.taxBreakdown) entry("IVA " + core::formatPercent(row.rate), core::formatMoney(row.tax, cur));
  for (const auto& row : t.otherTaxes) {
    const std::string l = row.label && !row.label->empty() ? *row.label : std::string(products::extraTaxTypeLabel(row.type));
    entry(l, core::formatMoney(row.tax, cur));
  }
  if (c.withholdingRate > 0) {
    // The withholding row shows t.withholding less t.vatWithheld, rounded; the captivated VAT has
    // a row of its own below.
    entry("Retenção " + c.withholdingType.value_or("II") + " " + core::formatPercent(c.withholdingRate),
          "−" + core::formatMoney(documents::roundMoney(t.withholding - t.vatWithheld), cur));
  }
  if (t.vatWithheld > 0) {
    entry("IVA cativo " + core::formatPercent(c.vatWithholdingPct.value_or(0)), "−" + core::formatMoney(t.vatWithheld, cur));
  }
  // With withholding, the headline is the amount payable, otherwise the total; data-total holds
  // the same figure as plain decimal text.
  const bool withholding = c.withholdingRate > 0;
  Node main = div().cls("ed-totals__main")(
      span(withholding ? "Total a pagar" : "Total").cls("ed-totals__label"),
      strong(core::formatMoney(withholding ? t.payable : t.total, cur)).cls("ed-totals__total").attr("data-total", numText(withholding ? t.payable : t.total)));
  if (isForeign(cur)) {
    // For a foreign currency, the kwanza figure is the total (not the payable) times the exchange
    // rate, rounded; a total of 100 at 835 gives 83500 in AOA.
    main.add(span("≈ " + core::formatMoney(documents::roundMoney(t.total * c.exchangeRate), "AOA")).cls("ed-totals__kz"));
  }
  return std::move(section()
                       .cls("ed-totals")
                       .id("editor-totais")
                       .attr("aria-label", "Totais")
                       .attr("aria-live", "polite")(std::move(items), std::move(main)));
}

Node previewRegion(EditorEnv& env, const DocumentInput& c, const std::string& number,
                   const std::optional<customers::Customer>& customer, const std::string& relatedNumber) {
  output::PaperData d;
  d.type = c.type;
  d.fullNumber = number;
  // The paper is drawn as a draft preview carrying the number editorPreviewNumber gives.
  d.status = documents::DocumentStatus::draft;
  // An empty issue date previews as today, and a due date shows only for types that take one.
  d.issueDate = c.issueDate.empty() ? env.today : c.issueDate;
  if (documents::dueDateTypes.contains(c.type) && !c.dueDate.empty()) d.dueDate = c.dueDate;
  // Without a customer, the paper names a placeholder and shows no tax number or address.
  d.customerName = customer ? customer->name : std::string("Cliente por selecionar");
  if (customer) {
    d.customerNif = customer->nif;
    d.customerAddress = output::joinAddress(customer->address, customer->city);
  }
  d.lines = c.lines;
  d.globalDiscountPct = c.globalDiscountPct;
  d.withholdingRate = c.withholdingRate;
  // The withholding type is passed only when the rate is above 0, defaulting to II.
  d.withholdingType = c.withholdingRate > 0 ? std::optional<std::string>(c.withholdingType.value_or("II")) : std::nullopt;
  d.vatWithholdingPct = c.vatWithholdingPct;
  d.currency = c.currency;
  d.exchangeRate = c.exchangeRate;
  d.notes = c.notes;
  d.paymentMethod = c.paymentMethod;
  if (!relatedNumber.empty()) d.relatedNumber = relatedNumber;
  d.preview = true;
  output::PaperOptions options;
  options.mode = output::PaperMode::preview;
  options.deployment = &env.ctx.settings();
  return std::move(div().cls("ed-preview__page").id("editor-previa")(output::ui::documentPaper(env.tenant, d, options)));
}

Node subtitle(const std::string& number) {
  Node s = p().cls("muted ed-subtitle").id("editor-subtitulo");
  // The placeholder number "Rascunho" is not repeated in bold; any other number is, followed by
  // the explanation.
  if (number != "Rascunho") s.add(strong(number).attr("data-preview-number", number)).add(" · ");
  s.add("O número e a assinatura são atribuídos ao emitir");
  return s;
}

bool lockedRelated(const DocumentInput& f) {
  // A credit or debit note tied to a document: its type is locked and no purchase suggestions are
  // drawn.
  return (f.type == DocumentType::NC || f.type == DocumentType::ND) && f.relatedTo.has_value();
}

// ---- Purchase suggestions ("Costuma comprar") ----

Node suggestions(EditorEnv& env, const DocumentInput& form) {
  // The section is returned even when empty, so the page always holds #editor-sugestoes for a
  // later swap.
  Node box = section().cls("ed-suggest").id("editor-sugestoes").attr("data-for", form.customerId);
  if (form.customerId.empty() || lockedRelated(form)) return box;
  auto* itemService = env.ctx.core.services().find<products::ItemService>();
  if (!itemService) return box;
  documents::DocumentFilter filter;
  filter.customerId = form.customerId;
  // Only this customer's revenue-type documents feed the history.
  filter.types.assign(documents::revenueTypes.begin(), documents::revenueTypes.end());
  const auto docs = env.ctx.core.services().get<documents::DocumentService>().list(env.ctx.core, filter);
  std::map<std::string, products::Item> catalogue;
  // Inactive items stay out of the catalogue, so the predicate below answers false for them and
  // for unknown ids.
  for (auto& it : itemService->list(env.ctx.core))
    if (it.active) catalogue.emplace(it.id, std::move(it));
  const auto history = documents::usualPurchases(
      docs, [&](const std::string& id) { return catalogue.count(id) > 0; }, 8);
  if (history.items.empty()) return box;

  std::string heading = "Costuma comprar";
  if (history.paymentMethod) heading += " · paga habitualmente por " + *history.paymentMethod;
  Node list = div().cls("ed-suggest__list");
  for (const auto& u : history.items) {
    const auto& item = catalogue.at(u.itemId);
    const double qty = u.quantity;
    // Each suggestion starts as the item's line, then takes the last price and the history's
    // quantity; data-suggest carries that line as JSON.
    DocumentLine line = lineFromItem(env, item);
    line.unitPrice = u.lastPrice;
    line.quantity = qty;
    json data = {{"itemId", item.id}, {"code", item.code}, {"kind", documents::lineKindCode(item.kind)},
                 {"description", line.description}, {"unit", line.unit}, {"unitPrice", line.unitPrice},
                 {"quantity", line.quantity}, {"taxRate", line.taxRate},
                 {"exemptionCode", line.exemptionCode.value_or("")}, {"extraTaxes", extraTaxesJson(line.extraTaxes)}};
    list.add(button()
                 .cls("btn btn--sm ed-suggest__item")
                 .attr("type", "button")
                 .attr("data-suggest", data.dump())(
                     span(item.name), span(core::formatQuantity(qty) + " × " + core::formatAmount(u.lastPrice)).cls("muted")));
  }
  box.add(h3(heading).cls("ed-suggest__title"));
  box.add(std::move(list));
  return box;
}

// ---- Stock warning ----

Node stockWarning(EditorEnv& env, const DocumentInput& form) {
  Node box = div().id("editor-stock");
  // The warning is drawn only for types that take stock out, with the inventory module on, and for
  // lines tied to items; otherwise the empty box keeps its id for later swaps.
  if (!documents::stockOutTypes.contains(form.type)) return box;
  if (!shell::moduleEnabled(env.ctx, core::module::inventory)) return box;
  std::vector<std::string> ids;
  // Only lines tied to an item are checked.
  for (const auto& l : form.lines)
    if (l.itemId) ids.push_back(*l.itemId);
  if (ids.empty()) return box;
  auto* itemService = env.ctx.core.services().find<products::ItemService>();
  if (!itemService) return box;
  const auto items = itemService->getMany(env.ctx.core, ids);
  const auto shortfalls = products::stockShortfalls(form.lines, items);
  if (shortfalls.empty()) return box;
  const bool mayEnter = shell::can(env.ctx, core::perm::itemsWrite);
  Node list = ul();
  for (const auto& s : shortfalls) {
    Node row = li(s.item->name + ": há " + core::formatQuantity(s.stock) + ", a fatura pede " +
                  core::formatQuantity(s.wanted) + ".");
    // Only users who may write items get the entry button. Its address asks for the shortfall
    // rounded to three decimals, e.g. 5 wanted with 2.5 in stock gives qtd=2.5.
    if (mayEnter) {
      // The inventory screen's dialog, outside the editor's form; the form recomputes on its entry.
      const std::string address = "/inventario/entrada?item=" + web::percentEncode(s.item->id) +
                                  "&qtd=" + core::jsNumberText(std::round((s.wanted - s.stock) * 1000) / 1000);
      row.add(button("Dar entrada").cls("btn btn--sm").attr("type", "button").attr("hx-get", address)
                  .attr("hx-target", "#editor-dialogo").attr("hx-swap", "innerHTML"));
    }
    list.add(std::move(row));
  }
  box.cls("ed-stock").attr("role", "alert");
  box.add(strong("Falta stock para emitir:"));
  box.add(std::move(list));
  // Users without that permission get a note instead of buttons.
  if (!mayEnter) box.add(p("Peça a quem gere os produtos para dar entrada do stock.").cls("small"));
  return box;
}

std::string titleOf(DocumentType t) { return t == DocumentType::FT ? "Emitir fatura" : "Emitir documento"; }

// ---- What a recomputation may change, and what the page already shows ----
//
// Every region a round trip may replace has a fingerprint of its place and its markup. The page
// keeps the fingerprints of what it shows in the form ("shown"); an answer carries only the
// regions whose fingerprint the page lacks, and the new list. The preview's page is split down
// to its blocks and rows, each addressed by its position under #editor-previa; the shape around
// them has a fingerprint of its own, and when it moved the whole preview goes.

// 48 bits of a 64-bit FNV-1a (with a final mix) as 8 characters.
constexpr std::size_t kPrintSize = 8;
// Starts from the 64-bit FNV-1a offset basis and multiplies by its prime after each byte. Place
// and markup are hashed with a NUL between them, so moving characters from the place into the
// markup changes the print.
std::string fingerprint(std::string_view place, std::string_view html) {
  std::uint64_t h = 14695981039346656037ULL;
  auto mix = [&h](std::string_view s) {
    for (unsigned char ch : s) {
      h ^= ch;
      h *= 1099511628211ULL;
    }
  };
  mix(place);
  mix(std::string_view("\0", 1));
  mix(html);
  // The xor-shift and multiply spread the bits before the low 48 are taken, six at a time from the
  // lowest, each as one character of the 64-character alphabet.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out(kPrintSize, 'A');
  for (std::size_t i = 0; i < kPrintSize; ++i) out[i] = digits[(h >> (6 * i)) & 63];
  return out;
}

// The element children of a node, fragments flattened; false when it also holds text or raw
// markup, whose elements a position would not name.
bool elementChildren(const Node& n, std::vector<const Node*>& out) {
  // Fragments have no node of their own in the browser, so their elements count as children of the
  // parent, keeping nth-child positions aligned with the page.
  for (const auto& ch : n.children()) {
    if (ch.kind() == Node::Kind::Element) {
      out.push_back(&ch);
    } else if (ch.kind() != Node::Kind::Fragment || !elementChildren(ch, out)) {
      return false;
    }
  }
  return true;
}

// #editor-previa > scaler > inner > page > block > … : rows and blocks sit at depth 7 at most
// (a table row is never split: its cells change together).
constexpr int kPreviewDepth = 7;

struct PreviewLeaf {
  std::string selector;
  const Node* node;
};

void splitPreview(const Node& n, const std::string& selector, int depth, std::vector<PreviewLeaf>& leaves) {
  std::vector<const Node*> kids;
  // Splitting stops at depth 7, at a table row, when the node holds anything but elements, or when
  // it has no element children; the node then becomes one leaf addressed by its selector.
  if (depth >= kPreviewDepth || n.tag() == "tr" || !elementChildren(n, kids) || kids.empty()) {
    leaves.push_back({selector, &n});
    return;
  }
  for (std::size_t i = 0; i < kids.size(); ++i)
    splitPreview(*kids[i], selector + ">:nth-child(" + std::to_string(i + 1) + ")", depth + 1, leaves);
}

// The regions of the page a recomputation draws, as the page holds them.
struct LiveView {
  std::vector<Node> fixed;  // each with an id of its own
  Node preview;             // #editor-previa
  std::vector<std::string> fixedPrints;
  std::string shapePrint;   // the preview without its leaves
  std::vector<PreviewLeaf> leaves;
  std::vector<std::string> leafPrints;

  // Fixed prints come first, then the shape, then the leaves, each 8 characters long; shownPrints
  // cuts the same text back into 8-character pieces.
  std::string prints() const {
    std::string s;
    s.reserve((fixedPrints.size() + leafPrints.size() + 1) * kPrintSize);
    for (const auto& p : fixedPrints) s += p;
    s += shapePrint;
    for (const auto& p : leafPrints) s += p;
    return s;
  }
};

LiveView liveView(EditorEnv& env, const DocumentInput& form, const DocumentInput& c, const documents::Totals& totals,
                  const std::string& number, const std::optional<customers::Customer>& customer,
                  const std::string& relatedNumber, bool withSeriesHint) {
  LiveView v;
  v.fixed.reserve(c.lines.size() + 8);
  // Each region's print uses its id as the place, so identical markup under two ids prints
  // differently.
  v.fixed.push_back(totalsBar(c, totals));
  v.fixed.push_back(subtitle(number));
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    v.fixed.push_back(span(core::formatAmount(totals.lines[i].net)).id("lt-" + c.lines[i].id));
  v.fixed.push_back(hint("ed-issue-hint", issueDateHint(env, form.issueDate)));
  v.fixed.push_back(hint("ed-wht-hint", withholdingBaseHint(c, totals, customer, env.tenant.identity.nif)));
  v.fixed.push_back(hint("ed-cap-hint", captivationHint(customer)));
  v.fixed.push_back(stockWarning(env, form));
  // editorRefresh asks for no series hint when it sends the whole series field, which carries a
  // hint of its own.
  if (withSeriesHint) {
    const int year = yearFor(env, form.issueDate);
    const auto choices = seriesChoices(env, form.type, year);
    v.fixed.push_back(hint("ed-series-hint", seriesHint(findSeries(env, form.type, year, form.series), choices.empty())));
  }
  std::string html;
  for (const auto& n : v.fixed) {
    html.clear();
    // Each fixed region is rendered on its own and printed with its id, or an empty place when it
    // has none.
    n.render(html);
    const std::string* id = n.getAttr("id");
    v.fixedPrints.push_back(fingerprint(id ? *id : std::string(), html));
  }

  v.preview = previewRegion(env, c, number, customer, relatedNumber);
  const std::string whole = v.preview.str();
  splitPreview(v.preview, "#editor-previa", 0, v.leaves);
  // The shape: the whole preview with each leaf cut out (a mark in its place keeps the count).
  std::string shape;
  std::size_t at = 0;
  // Leaves come in document order, so each search for a leaf's markup starts where the previous
  // leaf ended.
  for (const auto& leaf : v.leaves) {
    html.clear();
    leaf.node->render(html);
    v.leafPrints.push_back(fingerprint(leaf.selector, html));
    const std::size_t found = whole.find(html, at);
    if (found == std::string::npos) {
      // Cannot happen with a deterministic renderer; were it to, no print matches an empty one
      // and the preview always goes whole.
      return v;
    }
    shape.append(whole, at, found - at);
    // Each leaf becomes one \x01 mark, so the shape print changes when leaves are added, removed
    // or moved, but not when a leaf only changes its content.
    shape += '\x01';
    at = found + html.size();
  }
  shape.append(whole, at);
  v.shapePrint = fingerprint("#editor-previa", shape);
  return v;
}

// The fingerprints a page posted, to look up.
std::vector<std::string_view> shownPrints(std::string_view shown) {
  std::vector<std::string_view> out;
  // A trailing piece shorter than 8 characters is ignored; the sort lets editorRefresh test
  // membership with a binary search.
  for (std::size_t i = 0; i + kPrintSize <= shown.size(); i += kPrintSize) out.push_back(shown.substr(i, kPrintSize));
  std::sort(out.begin(), out.end());
  return out;
}

Node shownField(const std::string& prints) {
  return std::move(input("hidden", "shown").id("ed-shown").attr("value", prints));
}

}  // namespace

std::string relatedNumberOf(shell::RequestContext& ctx, const std::optional<std::string>& relatedTo) {
  if (!relatedTo) return {};
  try {
    return ctx.core.services().get<documents::DocumentService>().get(ctx.core, *relatedTo).fullNumber;
  } catch (const core::AppError& e) {
    // A source draft deleted since: the banner and the preview go without its number.
    if (e.code() == core::codes::notFound) return {};
    // Any error other than a missing document propagates to the caller.
    throw;
  }
}

std::optional<customers::Customer> formCustomer(shell::RequestContext& ctx, const std::string& id) {
  if (id.empty()) return std::nullopt;
  auto* service = ctx.core.services().find<customers::CustomerService>();
  // Without the customer service, the form has no customer record even when an id is set.
  if (!service) return std::nullopt;
  try {
    return service->get(ctx.core, id);
  } catch (const core::AppError& e) {
    // A draft may name a customer removed since: the form shows none and saving asks for one.
    if (e.code() == core::codes::notFound) return std::nullopt;
    throw;
  }
}

EditorEnv editorEnv(shell::RequestContext& ctx) {
  const companies::Company* tenant = ctx.tenant();
  // Without a company record the editor still draws, with a record's defaults.
  static const companies::Company none;
  // Today is the date in Angola from the core's clock; the policy, rates and series are filled in
  // below.
  EditorEnv env{ctx, tenant ? *tenant : none, {}, {}, {}, core::angolaDate(ctx.core.now())};
  env.policy = documents::companyTaxPolicy(env.tenant.tax);
  env.rates = env.tenant.tax.taxRates;
  // A company with no rates of its own gets the default rate list.
  if (env.rates.empty()) env.rates = documents::defaultTaxRates();
  // Without the series service, the series list stays empty, so the selector offers none and shows
  // the automatic message.
  if (auto* s = ctx.core.services().find<documents::SeriesService>()) env.series = s->listSeries(ctx.core);
  return env;
}

DocumentLine newLine(const EditorEnv& env, std::string id) {
  DocumentLine l;
  l.id = std::move(id);
  l.quantity = 1;
  l.unit = "Un";
  l.unitPrice = 0;
  // Under an exempt policy, a new line takes rate 0 and the policy's exemption code; otherwise it
  // takes the policy's rate and an empty code.
  if (env.policy.kind == documents::TaxKind::exempt) {
    l.taxRate = 0;
    l.exemptionCode = std::string(env.policy.code);
  } else {
    l.taxRate = env.policy.rate;
    l.exemptionCode = std::string();
  }
  return l;
}

DocumentLine lineFromItem(const EditorEnv& env, const products::Item& item) {
  DocumentLine l;
  l.description = item.name;
  l.itemId = item.id;
  l.code = item.code;
  l.kind = item.kind;
  l.extraTaxes = item.extraTaxes;
  // An item without a unit gets "Un", as a new line does.
  l.unit = item.unit.empty() ? "Un" : item.unit;
  l.unitPrice = item.price;
  l.quantity = 1;
  if (env.policy.kind == documents::TaxKind::exempt) {
    l.taxRate = 0;
    l.exemptionCode = std::string(env.policy.code);
    return l;
  }
  // rateOfEntry maps the item's rate id onto the company's rates, and the item's exemption code is
  // kept only when that rate is 0.
  l.taxRate = documents::rateOfEntry(env.rates, item.taxRateId);
  l.exemptionCode = l.taxRate == 0 ? item.exemptionCode.value_or("") : std::string();
  return l;
}

std::string editorPreviewNumber(EditorEnv& env, const DocumentInput& form) {
  // An issue date that does not read previews with today's date.
  const std::string date = documents::isIsoDate(form.issueDate) ? form.issueDate : env.today;
  return env.ctx.core.services().get<documents::DocumentService>().previewNumber(env.ctx.core, form.type, form.series,
                                                                                 date);
}

Node editorContent(EditorEnv& env, const DocumentInput& form, const EditorOpening& opening) {
  // form feeds the inputs as typed, while c, with its NaNs zeroed, feeds the totals, the preview
  // and the hints.
  const DocumentInput c = computable(form);
  const auto totals = totalsOf(c);
  const std::string number = editorPreviewNumber(env, form);
  const bool locked = lockedRelated(form);
  const bool exemptPolicy = env.policy.kind == documents::TaxKind::exempt;
  const std::string& tenantNif = env.tenant.identity.nif;
  // A company tax number makes II the withholding type the checkbox carries; any other tax number
  // makes it IRT.
  const std::string companyWithholdingType = customers::isCompanyNif(tenantNif) ? "II" : "IRT";

  // Header.
  Node head = header().cls("page__header ed-head")(
      div()(h1(opening.draft ? "Editar rascunho" : "Novo documento"), subtitle(number)),
      div().cls("ed-actions")(
          a("/documentos").cls("btn").attr("data-editor-cancel", "").attr("hx-boost", "false").text("Cancelar"),
          button("Guardar rascunho")
              .cls("btn")
              .id("ed-save")
              .attr("type", "button")
              .attr("hx-post", "/documentos/editor/guardar")
              .attr("hx-include", "#editor-form")
              .attr("hx-encoding", "multipart/form-data")
              .attr("hx-swap", "none")
              .attr("hx-disabled-elt", "this")
              .attr("aria-keyshortcuts", "Control+S"),
          button("Emitir")
              .cls("btn btn--primary")
              .id("ed-issue")
              .attr("type", "button")
              .attr("hx-post", "/documentos/editor/emitir")
              .attr("hx-include", "#editor-form")
              .attr("hx-encoding", "multipart/form-data")
              .attr("hx-target", "#editor-dialogo")
              .attr("hx-disabled-elt", "this")
              .attr("aria-keyshortcuts", "Control+Enter")));

  Node banners = div().cls("ed-banners");
  if (form.corrects) {
    banners.add(div().cls("banner banner--warning ed-banner").attr("role", "note")(
        shell::icon("triangle-alert"),
        span("Correção de um documento rejeitado pela AGT. Reveja os dados e emita: leva novo número, é comunicado "
             "com o estado «C» e o documento rejeitado fica anulado. Mantenha o mesmo tipo de documento.")));
  }
  if (locked) {
    banners.add(div().cls("banner banner--info ed-banner").attr("role", "note")(
        shell::icon("info"), span("Este documento retifica um documento já emitido. O original mantém-se inalterado.")));
  }

  // Hidden state carried by the form.
  Node hiddenState = fragment(
      form.id ? input("hidden", "id").attr("value", *form.id) : Node(),
      input("hidden", "customerId").attr("value", form.customerId).id("ed-customer-id"),
      input("hidden", "openedCustomerId").attr("value", form.customerId),
      input("hidden", "relatedTo").attr("value", form.relatedTo.value_or("")),
      input("hidden", "corrects").attr("value", form.corrects.value_or("")),
      input("hidden", "customerTerms")
          .id("ed-customer-terms")
          .attr("value", opening.customer ? std::to_string(opening.customer->paymentTermsDays) : std::string()),
      input("hidden", "suggestionsFor").id("ed-suggestions-for").attr("value", form.customerId),
      input("hidden", "chave").attr("value", opening.issueKey),
      opening.orderId.empty() ? Node() : input("hidden", "pedido").attr("value", opening.orderId),
      shownField(liveView(env, form, c, totals, number, opening.customer, opening.relatedNumber, true).prints()));

  // Customer picker.
  Node customerPicker = div().cls("field ed-customer")(
      span("Cliente").cls("ed-label").id("ed-customer-label"),
      button()
          .cls("btn ed-customer__btn")
          .id("ed-customer")
          .attr("type", "button")
          .attr("aria-haspopup", "dialog")
          .attr("aria-labelledby", "ed-customer-label ed-customer-name")
          .attr("data-customer-open", "")(
              span(opening.customerName.empty() ? "Selecionar cliente" : opening.customerName).id("ed-customer-name"),
              shell::icon("chevron-down")),
      div().cls("ed-popover").id("ed-customer-pop").flag("hidden")(
          input("search", "")
              .id("ed-customer-q")
              .attr("placeholder", "Nome, NIF ou cidade")
              .attr("aria-label", "Procurar cliente")
              .attr("role", "combobox")
              .attr("aria-expanded", "true")
              .attr("aria-controls", "ed-customer-list")
              .attr("aria-autocomplete", "list")
              .attr("autocomplete", "off")
              .attr("data-no-recalc", ""),
          ul().cls("ed-options").id("ed-customer-list").attr("role", "listbox").attr("aria-label", "Clientes")),
      errorSlot("customerId"));

  // Type.
  Node typeSel = select().attr("name", "type").id("ed-type");
  // The type list holds the editor's types in catalogue order, with the current one selected.
  for (auto t : documents::inCatalogueOrder(documents::editorTypes)) {
    typeSel.add(option(std::string(documents::codeOf(t)) + " · " + std::string(documents::typeInfo(t).pt))
                    .attr("value", std::string(documents::codeOf(t)))
                    .flag("selected", t == form.type));
  }
  // A locked type is a disabled select, which does not post, so a hidden input posts the type in
  // its place.
  Node typeField = locked ? field("Tipo de documento", "ed-type", std::move(typeSel.flag("disabled")),
                                  input("hidden", "type").attr("value", std::string(documents::codeOf(form.type))))
                          : field("Tipo de documento", "ed-type", std::move(typeSel));

  // The show/hide attributes list these codes, so the page can show the due-date and payment
  // fields by type.
  const std::string dueTypes = typeCodes(documents::dueDateTypes);
  const std::string paidTypes = typeCodes(documents::paidOnIssueTypes);

  Node paySel = select().attr("name", "paymentMethod").id("ed-payment");
  paySel.add(option("Selecionar").attr("value", ""));
  for (auto m : paymentMethods)
    paySel.add(option(std::string(m)).attr("value", std::string(m)).flag("selected", form.paymentMethod && *form.paymentMethod == m));

  Node curSel = select().attr("name", "currency").id("ed-currency");
  for (const auto& cur : currencyOptions)
    curSel.add(option(std::string(cur.label)).attr("value", std::string(cur.code)).flag("selected", cur.code == form.currency));

  Node whtSel = select().attr("name", "withholdingType").id("ed-wht-type");
  // An absent withholding type selects II.
  for (const auto& w : documents::withholdingTypes)
    whtSel.add(option(std::string(w.label)).attr("value", std::string(w.value))
                   .flag("selected", form.withholdingType.value_or("II") == w.value));

  Node capSel = select().attr("name", "vatWithholdingPct").id("ed-captivation");
  const double cap = form.vatWithholdingPct.value_or(0);
  // Only 0, 50 and 100 are offered; any other captivation leaves no option selected.
  capSel.add(option("Sem cativação").attr("value", "0").flag("selected", cap == 0));
  capSel.add(option("50% do IVA").attr("value", "50").flag("selected", cap == 50));
  capSel.add(option("100% do IVA").attr("value", "100").flag("selected", cap == 100));

  const bool withholding = c.withholdingRate > 0;
  Node whtRate = input("text", "withholdingRate")
                     .id("ed-wht-rate")
                     .attr("inputmode", "decimal")
                     .attr("value", numText(form.withholdingRate));
  // A disabled rate input does not post, so readEditorForm reads 0 and formToInput drops the
  // withholding type.
  if (!withholding) whtRate.flag("disabled");

  const bool due = documents::dueDateTypes.contains(form.type);
  const bool paid = documents::paidOnIssueTypes.contains(form.type);
  const bool foreign = isForeign(form.currency);

  Node fields = section().cls("panel ed-section").attr("aria-labelledby", "ed-data-h")(
      h2("Dados do documento").id("ed-data-h"),
      div().cls("ed-grid")(
          std::move(customerPicker), std::move(typeField), seriesField(env, form.type, form.issueDate, form.series),
          field("Data de emissão", "ed-issue-date",
                input("date", "issueDate").id("ed-issue-date").attr("value", form.issueDate),
                fragment(hint("ed-issue-hint", issueDateHint(env, form.issueDate)), errorSlot("issueDate"))),
          div().cls("field").attr("data-show-types", dueTypes).flag("hidden", !due)(
              label("Vencimento").attr("for", "ed-due-date"),
              input("date", "dueDate").id("ed-due-date").attr("value", form.dueDate), errorSlot("dueDate")),
          div().cls("field").attr("data-show-types", paidTypes).flag("hidden", !paid)(
              label("Forma de pagamento").attr("for", "ed-payment"), std::move(paySel.attr("aria-required", "true")),
              errorSlot("paymentMethod")),
          field("Moeda", "ed-currency", std::move(curSel), errorSlot("currency")),
          div().cls("field").attr("data-show-foreign", "").flag("hidden", !foreign)(
              label("Câmbio (Kz por " + form.currency + ")").attr("for", "ed-rate").id("ed-rate-label"),
              input("text", "exchangeRate").id("ed-rate").attr("inputmode", "decimal").attr("value", numText(form.exchangeRate)),
              p("Vem o da última fatura nesta moeda. Confirme o câmbio do dia.").cls("hint"), errorSlot("exchangeRate")),
          field("Desconto global (%)", "ed-discount",
                input("text", "globalDiscountPct").id("ed-discount").attr("inputmode", "decimal")
                    .attr("value", numText(form.globalDiscountPct)),
                errorSlot("globalDiscountPct")),
          div().cls("field ed-wht")(
              label("Retenção (%)").attr("for", "ed-wht-rate"),
              std::move(whtRate),
              label().cls("ed-check")(input("checkbox", "").id("ed-wht-on").attr("data-no-recalc", "")
                                          .attr("data-company-type", companyWithholdingType)
                                          .flag("checked", withholding),
                                      text("Aplicar retenção na fonte")),
              hint("ed-wht-hint", withholdingBaseHint(c, totals, opening.customer, tenantNif)),
              errorSlot("withholdingRate")),
          div().cls("field").attr("data-show-withholding", "").flag("hidden", !withholding)(
              label("Imposto retido").attr("for", "ed-wht-type"), std::move(whtSel), errorSlot("withholdingType")),
          field("IVA cativo", "ed-captivation", std::move(capSel),
                fragment(hint("ed-cap-hint", captivationHint(opening.customer)), errorSlot("vatWithholdingPct")))));

  // Lines grid.
  const bool anyZero = std::any_of(c.lines.begin(), c.lines.end(), [](const DocumentLine& l) { return l.taxRate == 0; });
  // When no line has rate 0, the table gets the ed-lines--no-exc class.
  Node body = tbody().id("ed-lines");
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    // Each row shows the typed line with the net total of the matching computable line; both
    // vectors keep the same order.
    body.add(lineRow(env, form.lines[i], static_cast<int>(i + 1), totals.lines[i].net));
  }
  Node grid = section().cls("panel ed-section").attr("aria-labelledby", "ed-lines-h")(
      h2("Linhas").id("ed-lines-h"),
      div().cls("table-wrap ed-grid-wrap")(
          table().cls("data ed-lines").id("ed-lines-table").clsIf(!anyZero, "ed-lines--no-exc")(
              thead()(tr()(th("#").attr("scope", "col"), th("Produto").attr("scope", "col"), th("Qtd.").attr("scope", "col"),
                           th("Un.").attr("scope", "col"), th("Preço unit.").attr("scope", "col"),
                           th("Desc.%").attr("scope", "col"), th("IVA").attr("scope", "col"),
                           th("Motivo de isenção").cls("ed-line__exc").attr("scope", "col"),
                           th("Total").cls("num").attr("scope", "col"), th()(span("Remover").cls("sr-only")))),
              std::move(body))),
      ul().cls("ed-options ed-items").id("ed-items").attr("role", "listbox").attr("aria-label", "Produtos").flag("hidden"),
      div().cls("ed-lines-foot")(
          button().cls("btn btn--sm").attr("type", "button").attr("data-line-add", "")(shell::icon("plus"), text("Adicionar linha")),
          span("Tab avança · Enter na última linha adiciona · Ctrl+Delete remove a linha").cls("small muted")),
      errorSlot("lines"), stockWarning(env, form));

  // The row the page clones for a new line.
  Node tmpl = el("template").id("ed-line-template")(table()(tbody()(lineRow(env, newLine(env, "__ID__"), 0, 0))));

  // The notes rule hint is drawn for NC and hidden otherwise; its data-show-types names NC for the
  // page's show/hide.
  const bool nc = form.type == DocumentType::NC;
  Node notes = section().cls("panel ed-section")(
      div().cls("field")(label("Observações").attr("for", "ed-notes"),
                         textarea(form.notes.value_or(""))
                             .attr("name", "notes")
                             .id("ed-notes")
                             .attr("rows", "3")
                             .attr("placeholder", "Texto livre impresso no documento"),
                         p("Obrigatório: «anulação» ou «retificação» e o motivo (Decreto Presidencial 71/25, art. 8.º).")
                             .cls("hint")
                             .attr("data-show-types", "NC")
                             .flag("hidden", !nc),
                         errorSlot("notes"), errorSlot("relatedTo")));

  // data-exempt-policy is "1" under an exempt policy and empty otherwise; data-today holds the
  // date in Angola.
  Node formNode = el("form")
                      .id("editor-form")
                      .cls("ed-form")
                      .attr("autocomplete", "off")
                      .attr("novalidate", "")
                      .attr("hx-post", "/documentos/editor/previa")
                      // A long document outgrows the server's limit for url-encoded bodies.
                      .attr("hx-encoding", "multipart/form-data")
                      // A burst of input events (paste, key repeat, a pick filling a row) goes in
                      // one request. Typing is paced by hx-sync: keys typed while an answer is on
                      // its way wait for it and then leave together, so the page shows every
                      // answer and reads the form (and what it shows) after the last one.
                      .attr("hx-trigger", "input changed delay:10ms, change, editor-recalc")
                      .attr("hx-swap", "none")
                      .attr("hx-sync", "this:queue last")
                      .attr("data-exempt-policy", exemptPolicy ? "1" : "")
                      .attr("data-today", env.today)(std::move(hiddenState), std::move(fields),
                                                        suggestions(env, form), std::move(grid), std::move(notes));

  // The receipt80 print layout gives the preview column its slip class.
  const bool receipt = env.tenant.print.layout == output::PaperLayout::receipt80;
  const std::optional<customers::Customer>& customer = opening.customer;
  Node previewCol = aside().cls("ed-preview").clsIf(receipt, "ed-preview--slip").id("ed-preview-col")
                        .attr("aria-label", "Pré-visualização")(
                            previewRegion(env, c, number, customer, opening.relatedNumber));

  Node tabs = div().cls("tabs ed-tabs").attr("role", "tablist")(
      button("Edição").cls("tab").attr("type", "button").attr("role", "tab").attr("aria-selected", "true")
          .attr("data-ed-tab", "form"),
      button("Pré-visualização").cls("tab").attr("type", "button").attr("role", "tab").attr("aria-selected", "false")
          .attr("data-ed-tab", "preview"));

  // The quick-customer dialog's body starts empty.
  Node quickCustomer = el("dialog").id("ed-new-customer").attr("aria-labelledby", "ed-new-customer-h")(
      div().cls("dialog__header")(div()(h2("Novo cliente").id("ed-new-customer-h"),
                                        p("Criação rápida. Pode completar a ficha mais tarde.").cls("small muted")),
                                  button().cls("btn btn--ghost btn--sm").attr("type", "button").attr("data-dialog-close", "")
                                      .attr("aria-label", "Fechar")(shell::icon("x"))),
      div().cls("dialog__body").id("ed-new-customer-body"));

  // The totals bar sits outside the form and is drawn once here, with the same markup liveView
  // printed.
  return std::move(div().cls("page editor").id("editor").attr("data-view", "form")(
      std::move(head), std::move(banners), std::move(tabs),
      div().cls("editor__body")(div().cls("editor__form")(std::move(formNode)), std::move(previewCol)),
      totalsBar(c, totals), std::move(tmpl), div().id("editor-dialogo"), std::move(quickCustomer)));
}

Node editorRefresh(EditorEnv& env, const DocumentInput& typed, const std::string& seriesFor,
                   const std::string& suggestionsFor, const std::string& shown) {
  // When the type or the year moved on, the series sent is the old one's: the number, the
  // preview and the selector all take the series the lookup finds for the new type and year.
  const bool seriesMoved = seriesFor != seriesKey(typed.type, yearFor(env, typed.issueDate));
  DocumentInput form = typed;
  if (seriesMoved) form.series = defaultSeriesCode(env, form.type, form.issueDate);
  const DocumentInput c = computable(form);
  const auto totals = totalsOf(c);
  const std::string number = editorPreviewNumber(env, form);
  // The customer is looked up again on each round trip; a missing record gives none.
  const auto customer = formCustomer(env.ctx, form.customerId);
  // The series hint is printed only when the series did not move; otherwise the whole field sent
  // below carries it.
  LiveView view = liveView(env, form, c, totals, number, customer, relatedNumberOf(env.ctx, form.relatedTo), !seriesMoved);

  // Only what the page does not show yet.
  const auto had = shownPrints(shown);
  auto shows = [&had](const std::string& print) { return std::binary_search(had.begin(), had.end(), print); };
  Node out = fragment();
  for (std::size_t i = 0; i < view.fixed.size(); ++i)
    if (!shows(view.fixedPrints[i])) out.add(oob(std::move(view.fixed[i])));
  // A new shape means the preview's structure changed, so the whole #editor-previa goes and no
  // leaf is sent alone.
  if (!shows(view.shapePrint)) {
    out.add(oob(std::move(view.preview)));
  } else {
    for (std::size_t i = 0; i < view.leaves.size(); ++i) {
      if (shows(view.leafPrints[i])) continue;
      Node part = *view.leaves[i].node;
      // A leaf has no id of its own, so its swap names it by its nth-child selector.
      part.attr("hx-swap-oob", "outerHTML:" + view.leaves[i].selector);
      // In a template any element parses where it stands, a table row among them.
      out.add(el("template")(std::move(part)));
    }
  }
  // A moved series sends the whole field, with the default series selected.
  if (seriesMoved) out.add(oob(seriesField(env, form.type, form.issueDate, form.series)));
  // A changed customer brings new suggestions, plus the hidden fields naming the customer they
  // were drawn for and its payment terms.
  if (suggestionsFor != form.customerId) {
    out.add(oob(suggestions(env, form)));
    out.add(oob(input("hidden", "suggestionsFor").id("ed-suggestions-for").attr("value", form.customerId)));
    out.add(oob(input("hidden", "customerTerms")
                    .id("ed-customer-terms")
                    .attr("value", customer ? std::to_string(customer->paymentTermsDays) : std::string())));
  }
  // Nothing moved: an empty answer, the page stays as it is.
  const std::string prints = view.prints();
  // The shown field is replaced only when the list of prints changed.
  if (prints != shown) out.add(oob(shownField(prints)));
  return out;
}

Node customerOptions(EditorEnv& env, const std::string& query) {
  Node list = fragment();
  auto* service = env.ctx.core.services().find<customers::CustomerService>();
  std::vector<customers::Customer> all;
  if (service) all = service->list(env.ctx.core);
  // Matching is a lower-cased substring test over name, tax number and city; an empty query
  // matches every customer.
  const std::string q = documents::lowerText(core::jsTrim(query));
  const std::string& tenantNif = env.tenant.identity.nif;
  int shown = 0;
  for (const auto& cu : all) {
    const std::string hay = documents::lowerText(cu.name + " " + cu.nif.value_or("") + " " + cu.city);
    if (!q.empty() && hay.find(q) == std::string::npos) continue;
    // At most 30 customers are listed; the 31st match stops the loop.
    if (shown++ >= 30) break;
    const auto wht = customers::withholdingAtSource(tenantNif, cu);
    // data-customer carries as JSON the customer's terms, its captivation, and the withholding
    // rate and type withholdingAtSource gives for this company and customer.
    json data = {{"id", cu.id},
                 {"name", core::consumerName(cu.name)},
                 {"terms", cu.paymentTermsDays},
                 {"vatWithholdingPct", cu.vatWithholdingPct.value_or(0)},
                 {"withholdingRate", wht.rate},
                 {"withholdingType", wht.type}};
    std::string detail = cu.nif ? "NIF " + *cu.nif : std::string();
    if (!cu.city.empty()) detail += (detail.empty() ? "" : " · ") + cu.city;
    list.add(li()
                 .cls("ed-option")
                 .attr("role", "option")
                 .attr("id", "ed-c-" + cu.id)
                 .attr("aria-selected", "false")
                 .attr("data-customer", data.dump())(span(core::consumerName(cu.name)), small(detail).cls("muted")));
  }
  // With no match, or without the customer service, a disabled empty entry shows.
  if (shown == 0) list.add(li("Nenhum cliente encontrado.").cls("ed-option ed-option--empty").attr("aria-disabled", "true"));
  const std::string trimmed = core::jsTrim(query);
  std::string createLabel = "Criar novo cliente";
  if (!trimmed.empty()) createLabel += " \"" + trimmed + "\"";
  // The create option is offered only to users who may write customers, and it carries the trimmed
  // query.
  if (shell::can(env.ctx, core::perm::customersWrite)) {
    list.add(li(createLabel)
                 .cls("ed-option ed-option--create")
                 .attr("role", "option")
                 .attr("id", "ed-c-new")
                 .attr("aria-selected", "false")
                 .attr("data-customer-create", trimmed));
  }
  return list;
}

Node itemOptions(EditorEnv& env, const std::string& query) {
  Node list = fragment();
  auto* service = env.ctx.core.services().find<products::ItemService>();
  // Without the item service the list is empty.
  if (!service) return list;
  const std::string q = documents::lowerText(core::jsTrim(query));
  int shown = 0;
  for (const auto& item : service->list(env.ctx.core)) {
    if (!item.active) continue;
    // Inactive items are skipped, the query matches code and name, and at most 8 items are listed.
    if (!q.empty() && documents::lowerText(item.code + " " + item.name).find(q) == std::string::npos) continue;
    if (shown++ >= 8) break;
    // The option data holds the line lineFromItem builds, so a pick brings the rate, exemption and
    // extra taxes a line built from the item would have.
    const DocumentLine l = lineFromItem(env, item);
    json data = {{"itemId", item.id}, {"code", item.code}, {"kind", documents::lineKindCode(item.kind)},
                 {"description", l.description}, {"unit", l.unit}, {"unitPrice", l.unitPrice},
                 {"taxRate", l.taxRate}, {"exemptionCode", l.exemptionCode.value_or("")},
                 {"extraTaxes", extraTaxesJson(l.extraTaxes)}};
    list.add(li()
                 .cls("ed-option")
                 .attr("role", "option")
                 .attr("id", "ed-i-" + item.id)
                 .attr("aria-selected", "false")
                 .attr("data-item", data.dump())(small(item.code).cls("muted"), span(item.name),
                                                 span(core::formatAmount(item.price)).cls("num")));
  }
  return list;
}

Node issueDialog(const DocumentInput& form, const std::string& previewNumber) {
  // The confirm button posts the same form again with confirmar=1, which editorIssue saves as
  // issued; "Voltar a editar" only closes the dialog.
  return std::move(el("dialog").id("ed-confirm").attr("aria-labelledby", "ed-confirm-h").attr("data-open-on-load", "")(
      div().cls("dialog__header")(h2(titleOf(form.type)).id("ed-confirm-h")),
      div().cls("dialog__body")(
          p("Ao emitir, o documento recebe o número " + previewNumber + " e a assinatura digital."),
          div().cls("banner banner--warning ed-confirm-warning")(
              shell::icon("triangle-alert"),
              span("Depois de emitido não pode ser editado nem apagado. Só pode ser anulado, com motivo, ou corrigido "
                   "com uma Nota de Crédito ou de Débito."))),
      div().cls("dialog__footer")(
          button("Voltar a editar").cls("btn").attr("type", "button").attr("data-dialog-close", ""),
          button("Emitir documento")
              .cls("btn btn--primary")
              .attr("type", "button")
              .attr("hx-post", "/documentos/editor/emitir?confirmar=1")
              .attr("hx-include", "#editor-form")
              .attr("hx-encoding", "multipart/form-data")
              .attr("hx-swap", "none")
              .attr("hx-disabled-elt", "this"))));
}

}  // namespace nimbora::documents::ui
