// The product form: values, defaults, checks and rendering.
#include "client/products/ui/items_form.hpp"

#include <algorithm>
#include <span>
#include <cmath>

#include "client/shell/forms.hpp"
#include "client/core/permissions.hpp"
#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/products/items_local.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::products::ui {

using namespace web::html;

namespace {

struct Rate {
  std::string id, label;
  double rate = 0;
};

// Empty when the request has no company.
std::vector<Rate> companyRates(shell::RequestContext& ctx) {
  std::vector<Rate> out;
  if (const auto* t = ctx.tenant()) {
    for (const auto& r : t->tax.taxRates) out.push_back({r.id, r.label, r.rate});
  }
  return out;
}

std::string companyTaxCode(shell::RequestContext& ctx) {
  const auto* t = ctx.tenant();
  // Without a company, the tax code of a default-constructed Company is used.
  return t ? t->tax.taxCode : companies::Company().tax.taxCode;
}

using core::parseNumber;

std::string numberText(double v) { return core::jsNumberText(v); }

// An empty or unknown kind code is treated as a physical product.
ItemKind kindOf(const std::string& code) { return documents::lineKindFromCode(code).value_or(ItemKind::product); }

bool inventoryOn(shell::RequestContext& ctx) { return shell::moduleEnabled(ctx, core::module::inventory); }

// The tax entry as the form holds it, read into the record (rate and amount of IS and IEC come
// from the tables, never from the page).
ExtraTax entryOf(const TaxEntryValues& v) {
  ExtraTax t;
  // An unknown type code becomes IS.
  t.type = documents::extraTaxTypeFromCode(v.type).value_or(ExtraTaxType::IS);
  if (t.type == ExtraTaxType::IS) {
    // A stamp-duty code that is unknown or not choosable leaves the code, rate and amount unset.
    // That entry then fails extraTaxComplete unless it has an exemption.
    if (const auto* row = findStampDuty(v.code); row && row->choosable()) t = withStampDuty(t, *row);
  } else if (t.type == ExtraTaxType::IEC) {
    if (const auto* row = findIecTariff(v.code)) t = withIecTariff(t, *row);
  } else {
    // Only a CEOC entry takes its rate from the page. Text that does not parse leaves the rate
    // unset, and the entry is then incomplete.
    t.rate = parseNumber(v.rate);
  }
  if (t.type != ExtraTaxType::CEOC && !v.exemption.empty()) {
    const auto& list = t.type == ExtraTaxType::IS ? std::span<const TaxExemption>(stampDutyExemptions)
                                                  : std::span<const TaxExemption>(iecExemptions);
    // The exemption is kept only if it is in the list for this type, so a code sent for the other
    // type, or for CEOC, is dropped.
    for (const auto& e : list)
      if (e.code == v.exemption) t.exemptionCode = std::string(e.code);
  }
  return t;
}

std::string ratePart(const StampDutyRow& r) {
  // A stamp-duty row without a rate is shown by its fixed amount.
  return r.rate ? documents::percentText(*r.rate) : core::formatAmount(*r.amount) + " Kz";
}

Node hxRefresh(Node n) {
  // Any change posts the whole form to /produtos/formulario and swaps the returned form in for the
  // old one, so the server rebuilds every dependent field.
  return std::move(n.attr("hx-post", "/produtos/formulario").attr("hx-target", "#produto-form")
                       .attr("hx-swap", "outerHTML").attr("hx-trigger", "change"));
}

Node selectOf(std::string_view name, std::string_view idText) {
  return std::move(select().attr("name", name).id(idText));
}

// A search box that narrows a long picker's options as one types (code or description).
Node pickerFilter(const std::string& selectId, const std::string& placeholder) {
  return std::move(input("search", "").attr("placeholder", placeholder).attr("aria-label", placeholder)
                       .attr("aria-controls", selectId).attr("data-picker-filter", selectId)
                       .attr("autocomplete", "off").cls("item-tax__filter"));
}

Node taxEntry(std::size_t i, const TaxEntryValues& v) {
  // The zero-based index names the fields (tax_type_0, tax_code_0 and so on) that
  // itemValuesFromRequest reads back. The visible legend counts from 1.
  const std::string n = std::to_string(i);
  const ExtraTax entry = entryOf(v);
  Node box = fieldset().cls("item-tax").attr("data-item-tax", n);
  box.add(legend("Imposto " + std::to_string(i + 1)).cls("sr-only"));
  // The type as rendered travels back beside the chosen type, so refreshItemValues can tell that
  // the user switched it.
  box.add(input("hidden", "tax_prev_" + n).attr("value", v.type));

  Node type = hxRefresh(selectOf("tax_type_" + n, "tax_type_" + n));
  for (auto t : {ExtraTaxType::IS, ExtraTaxType::IEC, ExtraTaxType::CEOC}) {
    const std::string code(documents::extraTaxTypeCode(t));
    type.add(option(std::string(extraTaxTypeChoiceLabel(t))).attr("value", code).flag("selected", code == v.type));
  }
  // The remove button posts acao=remover with this entry's zero-based index, the pair
  // refreshItemValues reads.
  box.add(div().cls("item-tax__head")(
      shell::field("tax_type_" + n, "Tipo de imposto", std::move(type)),
      button()(shell::icon("trash-2"), span("Remover imposto").cls("sr-only")).cls("icon-button")
          .attr("type", "button").attr("title", "Remover imposto").attr("hx-post", "/produtos/formulario")
          .attr("hx-target", "#produto-form").attr("hx-swap", "outerHTML")
          .attr("hx-vals", R"({"acao":"remover","indice":")" + n + "\"}")));

  if (entry.type == ExtraTaxType::IS) {
    Node pick = hxRefresh(selectOf("tax_code_" + n, "tax_code_" + n));
    pick.add(option("Escolher verba").attr("value", ""));
    for (const auto& r : stampDutyTable) {
      if (!r.choosable()) continue;
      const bool on = entry.code && *entry.code == r.code;
      // The selected option leads with the code, so the closed picker shows which row is chosen.
      // The other options lead with the rate and description, for browsing.
      const std::string label = on ? "Verba " + std::string(r.code) + " · " + ratePart(r)
                                   : ratePart(r) + " · " + std::string(r.description);
      pick.add(option(label).attr("value", std::string(r.code)).flag("selected", on));
    }
    box.add(shell::field("tax_code_" + n, "Verba do Imposto de Selo", std::move(pick)));
    box.add(pickerFilter("tax_code_" + n, "Pesquisar verba"));
  } else if (entry.type == ExtraTaxType::IEC) {
    Node pick = hxRefresh(selectOf("tax_code_" + n, "tax_code_" + n));
    pick.add(option("Escolher produto da tabela").attr("value", ""));
    for (const auto& r : iecTariff) {
      const bool on = entry.code && *entry.code == r.code;
      const std::string part = documents::percentText(r.rate);
      const std::string label = on ? std::string(r.code) + " · " + part : part + " · " + std::string(r.description);
      pick.add(option(label).attr("value", std::string(r.code)).flag("selected", on));
    }
    box.add(shell::field("tax_code_" + n, "Classificação pautal (IEC)", std::move(pick)));
    box.add(pickerFilter("tax_code_" + n, "Pesquisar na pauta"));
  } else {
    Node rate = hxRefresh(shell::textInput("number", "tax_rate_" + n, v.rate));
    rate.attr("min", "0").attr("max", "100").attr("step", "0.01").attr("inputmode", "decimal");
    box.add(shell::field("tax_rate_" + n, "Taxa (%)", std::move(rate)));
  }
  // CEOC gets no exemption picker, matching entryOf, which never keeps an exemption for CEOC.
  if (entry.type != ExtraTaxType::CEOC) {
    Node ex = hxRefresh(selectOf("tax_exemption_" + n, "tax_exemption_" + n));
    ex.add(option("Não isento").attr("value", ""));
    const auto& list = entry.type == ExtraTaxType::IS ? std::span<const TaxExemption>(stampDutyExemptions)
                                                      : std::span<const TaxExemption>(iecExemptions);
    for (const auto& e : list) {
      ex.add(option(std::string(e.code) + " · " + std::string(e.mention))
                 .attr("value", std::string(e.code))
                 .flag("selected", entry.exemptionCode && *entry.exemptionCode == e.code));
    }
    box.add(shell::field("tax_exemption_" + n, "Isenção", std::move(ex)));
  }
  // The summary is built from entryOf's record, so it shows what will actually be stored rather
  // than the raw page values.
  box.add(p(extraTaxLabel(entry)).cls("item-tax__label muted small").attr("data-tax-label", ""));
  return box;
}

}  // namespace

ItemFormValues newItemValues(shell::RequestContext& ctx) {
  ItemFormValues v;
  const auto rates = companyRates(ctx);
  const std::string taxCode = companyTaxCode(ctx);
  const auto policy = documents::companyTaxPolicy(taxCode);
  auto firstWith = [&](double rate) -> const Rate* {
    for (const auto& r : rates)
      if (r.rate == rate) return &r;
    return nullptr;
  };
  // For an exempt company the first 0 % rate is picked; otherwise the first rate equal to the
  // policy's rate. For example, with rates [0 %, 14 %] and a 14 % policy, the 14 % rate is chosen.
  // If none matches, the first rate is used, and with no rates the id is "iva14".
  const Rate* chosen = policy.kind == documents::TaxKind::exempt ? firstWith(0) : firstWith(policy.rate);
  if (!chosen && !rates.empty()) chosen = &rates.front();
  v.taxRateId = chosen ? chosen->id : "iva14";
  if (policy.kind == documents::TaxKind::exempt) v.exemptionCode = std::string(policy.code);
  return v;
}

ItemFormValues itemValues(const Item& item) {
  ItemFormValues v;
  v.id = item.id;
  v.code = item.code;
  v.kind = std::string(documents::lineKindCode(item.kind));
  v.name = item.name;
  v.unit = item.unit;
  v.price = numberText(item.price);
  v.taxRateId = item.taxRateId;
  v.exemptionCode = item.exemptionCode.value_or("");
  // Unset stock and minimum stock are shown as "0".
  v.stock = numberText(item.stock.value_or(0));
  v.minStock = numberText(item.minStock.value_or(0));
  v.active = item.active;
  if (item.extraTaxes) {
    for (const auto& t : *item.extraTaxes) {
      TaxEntryValues e;
      // previousType equals type here, so the first refresh does not take the stored entry for a
      // type change and clear it.
      e.type = e.previousType = std::string(documents::extraTaxTypeCode(t.type));
      e.code = t.code.value_or("");
      e.rate = t.rate ? numberText(*t.rate) : "";
      e.exemption = t.exemptionCode.value_or("");
      v.taxes.push_back(std::move(e));
    }
  }
  return v;
}

ItemFormValues itemValuesFromRequest(const web::Request& req) {
  ItemFormValues v;
  if (const auto id = req.formValue("id"); !id.empty()) v.id = id;
  v.code = req.formValue("code");
  v.autoCode = req.formValue("autoCode");
  // "digital" and "service" pass through as typed; anything else, including empty, becomes
  // "product".
  v.kind = kindOf(req.formValue("kind")) == ItemKind::product ? "product" : req.formValue("kind");
  v.name = req.formValue("name");
  v.unit = req.formValue("unit");
  v.price = req.formValue("price");
  v.taxRateId = req.formValue("taxRateId");
  v.exemptionCode = req.formValue("exemptionCode");
  // Fields the form did not show (a service's stock) come back at their defaults.
  v.stock = req.formValue("stock");
  v.minStock = req.formValue("minStock");
  if (v.stock.empty()) v.stock = "0";
  if (v.minStock.empty()) v.minStock = "0";
  // An unchecked checkbox sends nothing, which reads as inactive.
  v.active = req.formValue("active") == "1";
  // returnTo is kept only when it starts with /produtos; any other value is dropped.
  if (const auto back = req.formValue("returnTo"); back.starts_with("/produtos")) v.returnTo = back;
  // Reading stops at the first index without a type, so the entries run from 0 with no gaps. At
  // most kMaxExtraTaxes + 1 entries are read.
  for (std::size_t i = 0; i < kMaxExtraTaxes + 1; ++i) {
    const std::string n = std::to_string(i);
    const std::string type = req.formValue("tax_type_" + n);
    if (type.empty()) break;
    TaxEntryValues e;
    // A type code that is not known is replaced by "IS".
    e.type = documents::extraTaxTypeFromCode(type) ? type : "IS";
    e.previousType = req.formValue("tax_prev_" + n);
    e.code = req.formValue("tax_code_" + n);
    e.rate = req.formValue("tax_rate_" + n);
    e.exemption = req.formValue("tax_exemption_" + n);
    v.taxes.push_back(std::move(e));
  }
  return v;
}

void refreshItemValues(shell::RequestContext& ctx, ItemFormValues& v, const std::vector<std::string>& codes) {
  const std::string action = ctx.req.formValue("acao");
  // A new type forgets the entry's choices; CEOC starts at 0 %.
  for (auto& e : v.taxes) {
    // Type changes are handled before the action, so an entry that just changed type is cleared
    // before any entry is added or removed.
    if (e.type != e.previousType) {
      e.code.clear();
      e.exemption.clear();
      e.rate = e.type == "CEOC" ? "0" : "";
      e.previousType = e.type;
    }
  }
  if (action == "adicionar" && v.taxes.size() < kMaxExtraTaxes) {
    v.taxes.push_back({});
  } else if (action == "remover") {
    const auto i = parseNumber(ctx.req.formValue("indice"));
    // An index that is missing, does not parse, or is out of range removes nothing.
    if (i && *i >= 0 && *i < static_cast<double>(v.taxes.size()))
      v.taxes.erase(v.taxes.begin() + static_cast<std::ptrdiff_t>(*i));
  } else if (action == "sugestao") {
    v.taxRateId = ctx.req.formValue("s_taxRateId");
    v.kind = std::string(documents::lineKindCode(kindOf(ctx.req.formValue("s_kind"))));
    v.unit = ctx.req.formValue("s_unit");
    v.exemptionCode = ctx.req.formValue("s_exemptionCode");
  }
  // Only a new product gets an automatic code, and only while the code field is empty or still
  // holds the last code given. For example, with codes ["P0003", "S0010"], switching to service
  // while the field still shows the automatic "P0004" gives "S0011". A code the user typed is
  // kept.
  if (!v.id) {
    // The automatic code follows the kind until the user types one of their own.
    const std::string typed = core::jsTrim(v.code);
    if (typed.empty() || typed == v.autoCode) {
      v.code = nextItemCode(kindOf(v.kind), codes);
      v.autoCode = v.code;
    }
  }
}

std::optional<Item> checkItemForm(shell::RequestContext& ctx, const ItemFormValues& v,
                                  std::map<std::string, std::string>& errors) {
  Item item;
  item.code = core::jsTrim(v.code);
  item.kind = kindOf(v.kind);
  item.name = core::jsTrim(v.name);
  item.unit = core::jsTrim(v.unit);
  item.taxRateId = v.taxRateId;
  item.active = v.active;
  if (item.code.empty()) errors["code"] = "Indique o código.";
  // Characters are counted as UTF-8 code points by skipping continuation bytes. For example "Ár"
  // is 3 bytes but 2 characters, so it passes.
  std::size_t chars = 0;
  for (char c : item.name)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  if (chars < 2) errors["name"] = "Indique a designação.";
  if (item.unit.empty()) errors["unit"] = "Indique a unidade.";
  const auto price = parseNumber(v.price);
  if (!price || *price < 0) errors["price"] = "Preço inválido.";
  else item.price = *price;

  if (item.kind == ItemKind::product) {
    auto whole = [&](const std::string& text, const char* fieldName) -> std::optional<double> {
      // An empty field counts as 0. "2.5" and "-1" are both rejected.
      const auto n = parseNumber(text.empty() ? "0" : text);
      if (!n || *n < 0 || std::floor(*n) != *n) {
        errors[fieldName] = "Indique um número inteiro igual ou superior a 0.";
        return std::nullopt;
      }
      return n;
    };
    // Editing never writes stock (it moves only through stock movements).
    if (!v.id && inventoryOn(ctx)) item.stock = whole(v.stock, "stock");
    if (inventoryOn(ctx)) item.minStock = whole(v.minStock, "minStock");
  }
  // The fields first; then the further taxes; then the exemption reason, each alone.
  if (!errors.empty()) return std::nullopt;

  std::vector<ExtraTax> taxes;
  for (const auto& e : v.taxes) taxes.push_back(entryOf(e));
  const bool incomplete = std::any_of(taxes.begin(), taxes.end(), [](const ExtraTax& t) { return !extraTaxComplete(t); });
  const bool badRate = std::any_of(taxes.begin(), taxes.end(), [](const ExtraTax& t) {
    // Only CEOC carries a typed rate; the rates of IS and IEC come from the tables.
    return t.type == ExtraTaxType::CEOC && t.rate && (*t.rate < 0 || *t.rate > 100);
  });
  if (incomplete) errors["taxes"] = "Escolha a verba ou o produto da tabela de cada imposto, ou indique a isenção.";
  else if (badRate) errors["taxes"] = "Taxa inválida.";
  if (!errors.empty()) return std::nullopt;
  if (!taxes.empty()) item.extraTaxes = std::move(taxes);

  // The exemption reason is needed only when the chosen VAT rate is 0 (an unknown rate id counts
  // as 14 %). At a positive rate, the submitted reason is not copied into the item, so it is
  // dropped.
  if (vatRateOf(ctx.tenant(), v.taxRateId) == 0) {
    if (v.exemptionCode.empty()) errors["exemptionCode"] = "Escolha o motivo de isenção.";
    else item.exemptionCode = v.exemptionCode;
  }
  if (!errors.empty()) return std::nullopt;
  return item;
}

Node suggestionSlot(shell::RequestContext& ctx, const ItemFormValues& v) {
  Node slot = div().id("produto-sugestao").cls("item-suggestion").attr("aria-live", "polite");
  // No suggestion is shown while editing, or when no suggestion service is registered.
  if (v.id) return slot;
  const std::string typed = core::jsTrim(v.name);
  auto* service = ctx.core.services().find<SuggestionService>();
  if (!service) return slot;
  const std::vector<ItemSuggestion> found = service->items(ctx.core, typed);
  const std::string typedLower = documents::lowerText(typed);
  for (const auto& s : found) {
    // A suggestion whose name equals the typed name (trimmed, case ignored) is skipped.
    if (documents::lowerText(core::jsTrim(s.name)) == typedLower) continue;
    const std::string kind(documents::lineKindCode(s.kind));
    // Only the first remaining suggestion is looked at. If the form already holds its rate, kind
    // and unit, the slot stays empty and nothing is offered.
    if (s.taxRateId == v.taxRateId && kind == v.kind && s.unit == core::jsTrim(v.unit)) return slot;
    std::string rateLabel = s.taxRateId;
    for (const auto& r : companyRates(ctx))
      if (r.id == s.taxRateId) rateLabel = r.label;
    if (s.exemptionCode) rateLabel += " (" + *s.exemptionCode + ")";
    nlohmann::json vals = {{"acao", "sugestao"},
                           {"s_taxRateId", s.taxRateId},
                           {"s_kind", kind},
                           {"s_unit", s.unit},
                           {"s_exemptionCode", s.exemptionCode.value_or("")}};
    slot.add(div().cls("notice notice--info item-suggestion__offer")(
        shell::icon("info"),
        span("Parecido com " + s.name + ": " + rateLabel + " · " + s.unit + " · " + std::string(itemKindLabel(s.kind)) + "."),
        button("Usar estes valores").cls("btn btn--sm").attr("type", "button")
            .attr("hx-post", "/produtos/formulario").attr("hx-target", "#produto-form").attr("hx-swap", "outerHTML")
            .attr("hx-vals", vals.dump())));
    return slot;
  }
  return slot;
}

Node itemForm(shell::RequestContext& ctx, const ItemFormState& state) {
  const auto& v = state.values;
  const bool editing = v.id.has_value();
  const auto rates = companyRates(ctx);
  const double rate = vatRateOf(ctx.tenant(), v.taxRateId);
  const ItemKind kind = kindOf(v.kind);
  auto err = [&](const char* name) {
    auto it = state.errors.find(name);
    return it == state.errors.end() ? std::string() : it->second;
  };

  Node f = form().id("produto-form").cls("item-form").attr("data-item-form", "").attr("novalidate", "")
               .attr("hx-post", "/produtos/guardar").attr("hx-target", "this").attr("hx-swap", "outerHTML")
               .attr("data-rate", numberText(rate));
  f.add(shell::csrfField(ctx));
  if (editing) f.add(input("hidden", "id").attr("value", *v.id));
  // Sending back the last automatic code lets refreshItemValues tell it apart from a code the user
  // typed.
  f.add(input("hidden", "autoCode").attr("value", v.autoCode));
  f.add(input("hidden", "returnTo").attr("value", v.returnTo));

  Node body = div().cls("sheet__body item-form__body");
  if (!state.saveError.empty()) body.add(shell::notice("danger", text(state.saveError), "produto-erro"));

  // Code and kind side by side.
  Node kindSelect = hxRefresh(selectOf("kind", "kind"));
  for (auto k : {ItemKind::product, ItemKind::digital, ItemKind::service}) {
    const std::string code(documents::lineKindCode(k));
    kindSelect.add(option(std::string(itemKindLabel(k))).attr("value", code).flag("selected", code == v.kind));
  }
  Node code = shell::textInput("text", "code", v.code);
  code.attr("autocomplete", "off").attr("maxlength", "60");
  // The hint is shown only while the field still holds the last automatic code and that code has
  // the automatic shape.
  const bool autoHint = !editing && !v.autoCode.empty() && core::jsTrim(v.code) == v.autoCode && isAutomaticCode(v.code);
  body.add(div().cls("item-form__row")(
      shell::field("code", "Código", std::move(code),
                {.hint = autoHint ? "Automático. Pode alterar." : "", .error = err("code"), .required = true}),
      shell::field("kind", "Tipo", std::move(kindSelect))));

  Node name = shell::textInput("text", "name", v.name);
  name.attr("autocomplete", "off").attr("maxlength", "200");
  // Only a new product asks for suggestions, 400 ms after the name stops changing, and the answer
  // replaces only the suggestion slot.
  if (!editing) {
    name.attr("hx-post", "/produtos/sugestao").attr("hx-trigger", "input changed delay:400ms")
        .attr("hx-target", "#produto-sugestao").attr("hx-swap", "outerHTML");
  }
  body.add(shell::field("name", "Designação", std::move(name), {.error = err("name"), .required = true}));
  if (!editing) body.add(suggestionSlot(ctx, v));

  Node unit = shell::textInput("text", "unit", v.unit);
  unit.attr("maxlength", "20");
  Node price = shell::textInput("number", "price", v.price);
  price.attr("min", "0").attr("step", "0.01").attr("inputmode", "decimal").attr("data-price", "");
  body.add(div().cls("item-form__row")(
      shell::field("unit", "Unidade", std::move(unit), {.error = err("unit"), .required = true}),
      shell::field("price", "Preço sem IVA (Kz)", std::move(price), {.error = err("price")})));

  Node rateSelect = hxRefresh(selectOf("taxRateId", "taxRateId"));
  bool found = false;
  for (const auto& r : rates) {
    found = found || r.id == v.taxRateId;
    rateSelect.add(option(r.label).attr("value", r.id).flag("selected", r.id == v.taxRateId));
  }
  // A stored rate id the company no longer has stays as a selected option, so saving does not
  // silently switch to the first rate.
  if (!found && !v.taxRateId.empty()) rateSelect.add(option(v.taxRateId).attr("value", v.taxRateId).flag("selected"));
  std::string rateHint;
  const std::string taxCode = companyTaxCode(ctx);
  // For an exempt company, the hint says that invoices charge 0 % under the company's code
  // whatever rate is picked here.
  if (documents::companyTaxPolicy(taxCode).kind == documents::TaxKind::exempt) {
    const auto* choice = documents::findTaxChoice(taxCode);
    rateHint = "A empresa está em " + (choice ? std::string(choice->label) : taxCode) +
               ": nas faturas o IVA sai a 0% com o código " + taxCode + ", seja qual for a taxa aqui.";
  }
  Node vatRow = div().cls("item-form__row");
  vatRow.add(shell::field("taxRateId", "Taxa de IVA", std::move(rateSelect), {.hint = rateHint}));
  // The price-with-VAT field is shown only for a positive rate, filled from the net price through
  // priceWithVat. For example 1000 at 14 % shows 1140.
  if (rate > 0) {
    const auto p = parseNumber(v.price);
    Node gross = shell::textInput("number", "priceVat", p ? numberText(priceWithVat(*p, rate)) : "");
    gross.attr("min", "0").attr("step", "0.01").attr("inputmode", "decimal").attr("data-price-vat", "");
    vatRow.add(shell::field("priceVat", "Preço com IVA " + documents::percentText(rate) + " (Kz)",
                         std::move(gross),
                         {.hint = "Escreva o preço de venda ao público: o preço sem IVA é calculado."}));
  }
  body.add(std::move(vatRow));
  // The reason picker appears under the same rate-0 condition that checkItemForm uses to require a
  // reason.
  if (rate == 0) {
    Node ex = selectOf("exemptionCode", "exemptionCode");
    ex.add(option("Escolher motivo").attr("value", ""));
    for (const auto& c : documents::exemptionChoices) {
      ex.add(option(std::string(c.code) + " " + std::string(c.description)).attr("value", std::string(c.code))
                 .flag("selected", c.code == v.exemptionCode));
    }
    body.add(shell::field("exemptionCode", "Motivo de isenção", std::move(ex),
                       {.error = err("exemptionCode"), .required = true}));
  }

  if (kind == ItemKind::product && inventoryOn(ctx)) {
    Node stock = shell::textInput("number", "stock", v.stock);
    stock.attr("min", "0").attr("step", "1").attr("inputmode", "numeric");
    std::string stockHint;
    if (editing) {
      // When editing, the stock field is disabled, so the browser does not send it. It then comes
      // back as "0", but checkItemForm ignores stock for an existing product anyway.
      stock.flag("readonly").flag("disabled");
      stockHint = "Para corrigir use Stock → Ajustar.";
    } else {
      const auto n = parseNumber(v.stock);
      stockHint = n && *n > 0 ? "Unidades que tem agora."
                              : "Com 0 não pode faturar este produto até dar entrada (compra ou Stock → Ajustar).";
    }
    Node minStock = shell::textInput("number", "minStock", v.minStock);
    minStock.attr("min", "0").attr("step", "1").attr("inputmode", "numeric");
    body.add(div().cls("item-form__row")(
        shell::field("stock", "Quantidade em stock", std::move(stock), {.hint = stockHint, .error = err("stock")}),
        shell::field("minStock", "Stock mínimo", std::move(minStock),
                  {.hint = "Abaixo deste valor aparece o alerta.", .error = err("minStock")})));
  }

  // Further taxes.
  Node taxes = section().cls("item-taxes").id("campo-taxes").attr("aria-labelledby", "impostos-titulo");
  taxes.add(h3("Outros impostos (opcional)").id("impostos-titulo"));
  taxes.add(p("Imposto de Selo, IEC (bebidas, tabaco, combustíveis…) ou CEOC que este produto leva além do IVA. "
              "Passam para as faturas automaticamente.")
                .cls("hint"));
  for (std::size_t i = 0; i < v.taxes.size(); ++i) taxes.add(taxEntry(i, v.taxes[i]));
  Node addTax = button()(shell::icon("plus"), text("Adicionar imposto")).cls("btn btn--sm").attr("type", "button")
                    .attr("hx-post", "/produtos/formulario").attr("hx-target", "#produto-form")
                    .attr("hx-swap", "outerHTML").attr("hx-vals", R"({"acao":"adicionar"})");
  // Adding is disabled at kMaxExtraTaxes, the same limit refreshItemValues keeps.
  addTax.flag("disabled", v.taxes.size() >= kMaxExtraTaxes);
  taxes.add(addTax);
  taxes.add(shell::errorSlot("taxes", err("taxes")));
  body.add(std::move(taxes));

  Node active = input("checkbox", "active").id("active").cls("switch").attr("value", "1").flag("checked", v.active);
  body.add(div().cls("field item-form__switch")(label().cls("check").attr("for", "active")(
      std::move(active), span("Ativo (disponível nos documentos)"))));

  f.add(std::move(body));
  f.add(div().cls("sheet__footer")(
      button("Cancelar").cls("btn").attr("type", "button").attr("data-dialog-close", ""),
      button("Guardar").cls("btn btn--primary").attr("type", "submit")));
  return f;
}

}  // namespace nimbora::products::ui
