// The template designer: a private copy of one template's settings edited in a form, with the
// printed page beside it. Every change posts the whole form; the answer refreshes, out of band,
// the preview, the contrast check, the name's error and the save buttons, and redraws the style,
// colour and composition panels only when the change reshaped them (hidden fields carry what
// they were drawn from). Nothing is stored before "Guardar" or "Guardar e usar".
#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/brand_colors.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/shell/forms.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/templates/ui/pages.hpp"
#include "client/templates/ui/templates_ui.hpp"
#include "client/web/http.hpp"

namespace nimbora::templates::ui {

using namespace web::html;

namespace {

// The save buttons sit in the page header outside the form, so they pull the form's fields in
// through hx-include with this id.
constexpr const char* kFormId = "designer-form";
// Values of the "origem" radios and of the hidden "origem_atual" field; readDraft compares the two
// to spot a switch of colour source.
constexpr const char* kBrandSource = "marca";
constexpr const char* kCustomSource = "personalizada";

// What one form post describes. While editing, settings holds everything but the accent, and
// settingsOf derives the accent from custom and colour.
struct Draft {
  std::optional<std::string> id;  // none: a new template
  std::string name;
  PrintSettings settings;
  bool custom = false;  // "Personalizada": the accent is the typed colour
  std::string colour;   // as typed
};

// A pointer to member lets one table both draw each checkbox and write its value back into
// PrintFields.
struct FieldFlag {
  const char* key;
  const char* label;
  bool companies::PrintFields::*flag;
};
// Each key is the checkbox's form name, and the table order is the order on screen.
constexpr FieldFlag kFieldFlags[] = {
    {"logo", "Logótipo", &companies::PrintFields::logo},
    {"customerNif", "NIF do cliente (nos documentos fiscais aparece sempre)", &companies::PrintFields::customerNif},
    {"customerAddress", "Morada do cliente", &companies::PrintFields::customerAddress},
    {"itemCode", "Código dos produtos", &companies::PrintFields::itemCode},
    {"discountColumn", "Coluna de desconto", &companies::PrintFields::discountColumn},
    {"taxColumn", "Coluna de IVA", &companies::PrintFields::taxColumn},
    {"bankDetails", "Dados bancários e IBAN", &companies::PrintFields::bankDetails},
    {"paymentTerms", "Data de vencimento", &companies::PrintFields::paymentTerms},
};

// A code counts as known only when turning it into a layout and back gives the same text, so codes
// that do not round-trip are treated as unknown.
bool knownLayout(const std::string& code) { return companies::layoutCode(companies::layoutFromCode(code)) == code; }

std::vector<companies::PrintBlock> blocksOf(const PrintSettings& s) {
  return s.blocks ? *s.blocks : companies::defaultPrintBlocks();
}

// The settings a new template starts from: the template in use, else the company's print.
PrintSettings startingSettings(const Company& company) {
  const auto list = templatesOf(company);
  if (const PrintTemplate* t = findTemplate(list, company.activeTemplateId)) return t->print;
  return company.print;
}

std::optional<AccentCheck> accentCheck(const Draft& d) { return d.custom ? checkAccent(d.colour) : std::nullopt; }
// Refused in the same cases as TemplateService::save: a custom colour that does not parse or falls
// below AA. The brand colour is never refused here.
bool colourRefused(const Draft& d) {
  if (!d.custom) return false;
  const auto c = checkAccent(d.colour);
  return !c || !c->accepted();
}

// The draft's own id is excluded, so an edited template may keep its name.
std::optional<std::string> nameProblem(const Company& company, const Draft& d) {
  return nameError(templatesOf(company), d.name, d.id.value_or(""));
}

PrintSettings settingsOf(const Draft& d) {
  PrintSettings s = d.settings;
  // The typed colour goes in trimmed; the service later stores the hex form that checkAccent
  // gives.
  if (d.custom) s.accent = core::jsTrim(d.colour);
  else s.accent.reset();
  return s;
}

// ---- Panels ----

Node oobIf(Node n, bool oob) {
  if (oob) n.attr("hx-swap-oob", "true");
  return n;
}

Node saveButtons(const Company& company, const Draft& d, bool oob) {
  // The buttons are disabled while the name or the colour would be refused; save still checks both
  // and answers with a toast.
  const bool blocked = nameProblem(company, d).has_value() || colourRefused(d);
  Node save = button("Guardar").cls("btn").attr("type", "button").attr("hx-post", "/templates/designer/guardar")
                  .attr("hx-include", std::string("#") + kFormId).attr("hx-swap", "none");
  // Both buttons post to the same handler; "usar" = "1" in hx-vals is what makes this one put the
  // template in use. hx-swap none leaves the page alone, since the answer is either a redirect or
  // a toast.
  Node use = button("Guardar e usar").cls("btn btn--primary").attr("type", "button")
                 .attr("hx-post", "/templates/designer/guardar").attr("hx-include", std::string("#") + kFormId)
                 .attr("hx-vals", R"({"usar":"1"})").attr("hx-swap", "none");
  save.flag("disabled", blocked);
  use.flag("disabled", blocked);
  // The id lets designerState replace the whole action bar.
  return oobIf(div().cls("actions").id("designer-acoes")(a("/templates").cls("btn btn--ghost")("Cancelar"),
                                                        std::move(save), std::move(use)),
               oob);
}

Node panel(const std::string& id, const std::string& title, Node body) {
  // The heading id is derived from the panel id, so aria-labelledby points at it.
  return section().cls("panel tpl-panel").id(id).attr("aria-labelledby", id + "-titulo")(
      div().cls("panel__header")(h2(title).id(id + "-titulo")), div().cls("panel__body")(std::move(body)));
}

Node nameField(const Company& company, const Draft& d) {
  const auto problem = nameProblem(company, d);
  Node in = shell::textInput("text", "nome", d.name).attr("maxlength", "120").attr("autocomplete", "off").flag("required");
  // The name's error is drawn on the first page too, not only after a change.
  return shell::field("nome", "Nome do template", std::move(in), {.error = problem.value_or(""), .required = true});
}

Node styleSection(const Draft& d, bool oob) {
  Node choice = select().attr("name", "estilo").id("estilo");
  for (const auto& e : layoutCatalogue) {
    Node o = option(std::string(e.label)).attr("value", std::string(companies::layoutCode(e.layout)));
    o.flag("selected", e.layout == d.settings.layout);
    choice.add(std::move(o));
  }
  // estilo_atual keeps the layout the panels were drawn for; readDraft treats a select value that
  // differs from it as a style change.
  Node body = fragment(
      input("hidden", "estilo_atual").attr("value", std::string(companies::layoutCode(d.settings.layout))),
      div().cls("field")(label("Estilo base").attr("for", "estilo"), std::move(choice),
                         p(std::string(layoutEntry(d.settings.layout).description)).cls("hint")));
  // The select's own label titles this panel.
  return oobIf(div().cls("panel tpl-panel").id("designer-estilo")(div().cls("panel__body")(std::move(body))), oob);
}

std::string ratioText(double ratio) {
  // Two decimals with a decimal comma: a ratio of 4.5 reads "4,50".
  std::string t = core::jsToFixed(ratio, 2);
  std::replace(t.begin(), t.end(), '.', ',');
  return t;
}

// What the contrast box shows, in short: an answer leaves the box alone while this stays the
// same, so a click on its button is not lost to a redraw caused by the field losing focus.
std::string contrastKey(const Draft& d) {
  if (!d.custom) return "marca";
  const auto c = accentCheck(d);
  return c ? ratioText(c->ratio) + (c->accepted() ? ":aa" : ":recusada") : "invalida";
}

Node contrastBox(const Draft& d, bool oob) {
  Node box = div().id("designer-contraste").cls("tpl-contrast").attr("aria-live", "polite")(
      input("hidden", "contraste").attr("value", contrastKey(d)));
  if (d.custom) {
    if (const auto c = accentCheck(d)) {
      // The badge text and its tone class follow the three contrast levels.
      const char* badge = c->level == ContrastLevel::aa ? "AA" : c->level == ContrastLevel::largeOnly ? "Só texto grande" : "Falha";
      const char* tone = c->level == ContrastLevel::aa ? "badge tone-success"
                         : c->level == ContrastLevel::largeOnly ? "badge tone-warning" : "badge tone-danger";
      box.add(p()(text("Contraste do texto sobre a cor: " + ratioText(c->ratio) + ":1 "), span(badge).cls(tone)));
    }
    if (colourRefused(d)) {
      // Posts acao "escurecer". The button sits inside the form, so its post carries the form's
      // fields, and readDraft darkens the colour.
      Node darken = button("Escurecer automaticamente").cls("btn btn--sm").attr("type", "button")
                        .attr("hx-post", "/templates/designer/estado").attr("hx-vals", R"({"acao":"escurecer"})");
      // Darkening needs a colour to work from, so the button stays disabled while the typed text
      // does not parse.
      darken.flag("disabled", !checkAccent(d.colour));
      box.add(div().cls("notice notice--danger").attr("role", "alert")(span(std::string(kAccentRefused) + " "),
                                                                       std::move(darken)));
    }
  }
  return oobIf(std::move(box), oob);
}

Node colourSection(const Draft& d, bool oob) {
  auto radio = [&](const char* value, const char* labelText, bool on) {
    Node in = input("radio", "origem").attr("value", value);
    in.flag("checked", on);
    return label().cls("check")(std::move(in), span(labelText));
  };
  // origem_atual records the source this panel was drawn for, as estilo_atual does for the style.
  Node body = fragment(input("hidden", "origem_atual").attr("value", d.custom ? kCustomSource : kBrandSource),
                       fieldset().cls("tpl-source")(legend("Origem da cor"), radio(kBrandSource, "Cor da marca", !d.custom),
                                                    radio(kCustomSource, "Personalizada", d.custom)));
  if (d.custom) {
    const auto hex = core::parseColor(d.colour);
    // When the typed text does not parse, the picker shows #000000, since a colour input needs a
    // valid value.
    Node picker = input("color", "").attr("value", hex ? core::toHex(*hex) : std::string("#000000"))
                      .attr("aria-label", "Seletor de cor de destaque").attr("data-color-for", "cor")
                      .cls("color-field__picker");
    Node hexIn = shell::textInput("text", "cor", d.colour).attr("aria-label", "Cor de destaque em hexadecimal")
                     .attr("maxlength", "9").attr("spellcheck", "false").attr("autocomplete", "off");
    body.add(div().cls("color-field tpl-colour")(std::move(picker), std::move(hexIn)));
  }
  // Drawn inline, so redrawing this panel also replaces the contrast box.
  body.add(contrastBox(d, false));
  return oobIf(panel("designer-cor", "Cor de destaque", std::move(body)), oob);
}

Node compositionSection(const Draft& d, bool oob) {
  // The wrapper is drawn even when it is empty, so an out-of-band swap has a target when the style
  // moves to or from blank.
  Node box = div().id("designer-composicao");
  if (d.settings.layout == PaperLayout::blank) {
    const auto blocks = blocksOf(d.settings);
    Node list = ol().cls("tpl-blocks");
    // Each row posts its key in a hidden "bloco" field, so the order on the page is the order
    // readDraft rebuilds; only checked boxes post "bloco_visivel".
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto& b = blocks[i];
      // Falls back to the raw key when the block has no label.
      const std::string labelText(companies::printBlockLabel(b.key).value_or(b.key));
      Node show = input("checkbox", "bloco_visivel").attr("value", b.key).attr("aria-label", "Mostrar " + labelText);
      show.flag("checked", b.visible);
      auto move = [&](const char* verb, const char* icon, const char* action, bool disabled) {
        Node btn = button()(shell::icon(icon)).cls("icon-button").attr("type", "button")
                       .attr("aria-label", std::string(verb) + " " + labelText).attr("title", verb)
                       .attr("hx-post", "/templates/designer/estado")
                       .attr("hx-vals", nlohmann::json{{"acao", std::string(action) + ":" + b.key}}.dump());
        btn.flag("disabled", disabled);
        return btn;
      };
      list.add(li().cls("tpl-blocks__row")(input("hidden", "bloco").attr("value", b.key), std::move(show),
                                           span(labelText).cls("tpl-blocks__label"),
                                           move("Subir", "arrow-up", "subir", i == 0),
                                           move("Descer", "arrow-down", "descer", i + 1 == blocks.size())));
    }
    box.add(panel("designer-composicao-painel", "Composição",
                  fragment(p("Escolha os blocos e a ordem em que aparecem.").cls("small muted"), std::move(list))));
  }
  return oobIf(std::move(box), oob);
}

Node fieldsSection(const Draft& d) {
  Node list = div().cls("tpl-fields");
  for (const auto& f : kFieldFlags) {
    Node in = input("checkbox", f.key).attr("value", "1");
    // Unchecked boxes are not posted at all, which readDraft reads as false through hasForm.
    in.flag("checked", d.settings.fields.*(f.flag));
    list.add(label().cls("check")(std::move(in), span(f.label)));
  }
  return panel("designer-campos", "Campos visíveis", std::move(list));
}

Node footerSection(const Draft& d) {
  Node notes = textarea(d.settings.legalNotes).attr("name", "notas").id("notas").attr("rows", "3")
                   .attr("maxlength", std::to_string(kMaxLegalNotesLength));
  return panel("designer-rodape", "Rodapé e notas legais",
               fragment(shell::field("rodape", "Rodapé",
                                     shell::textInput("text", "rodape", d.settings.footer)
                                         .attr("maxlength", std::to_string(kMaxFooterLength))),
                        shell::field("notas", "Notas legais", std::move(notes)),
                        p("O texto de certificação da AGT, a assinatura e os totais não são editáveis.").cls("small muted")));
}

Node previewPanel(shell::RequestContext& ctx, const Company& company, const Draft& d, bool oob) {
  // Drawn from settingsOf, so the preview shows the accent the draft would be saved with.
  const PrintSettings s = settingsOf(d);
  Node box = div().id("designer-previa").cls("tpl-live");
  box.clsIf(s.layout == PaperLayout::receipt80, "tpl-live--receipt80");
  box.add(templatePage(ctx, company, s));
  return oobIf(std::move(box), oob);
}

web::Response designerPage(shell::RequestContext& ctx, const Company& company, const Draft& d) {
  const std::string heading = d.id ? "Editar template" : "Novo template";
  // Every edit posts the whole form to the state handler: input events are debounced by 250 ms,
  // change events post at once, and hx-sync this:replace aborts a request still in flight so only
  // the latest answer lands.
  Node form = el("form").id(kFormId).cls("tpl-designer__form").attr("novalidate", "")
                  .attr("hx-post", "/templates/designer/estado").attr("hx-trigger", "input changed delay:250ms, change")
                  .attr("hx-swap", "none").attr("hx-sync", "this:replace")(
                      input("hidden", "id").attr("value", d.id.value_or("")),
                      panel("designer-nome", "Nome", nameField(company, d)), styleSection(d, false),
                      colourSection(d, false), compositionSection(d, false), fieldsSection(d), footerSection(d));
  Node page = div().cls("page tpl-designer")(
      header().cls("page-header tpl-header")(
          div()(a("/templates").cls("tpl-back")(shell::icon("chevron-left"), text(" Templates")), h1(heading)),
          saveButtons(company, d, false)),
      div().cls("tpl-designer__layout")(
          std::move(form),
          aside().cls("tpl-designer__preview").attr("aria-labelledby", "previa-titulo")(
              h2("Pré-visualização ao vivo").id("previa-titulo"), previewPanel(ctx, company, d, false))));
  return shell::layoutPage(ctx, {.title = heading + " · Nimbora+"}, std::move(page));
}

// ---- Reading the form ----

// The draft the form describes, with the change it asks for applied: a new style resets what
// applyLayout resets, switching to a custom colour starts from the brand's, and the buttons
// move a block or darken the colour. `reshaped` says whether the panels drawn from it changed.
Draft readDraft(const web::Request& req, const Company& company, bool& reshaped) {
  Draft d;
  if (const std::string id = req.formValue("id"); !id.empty()) d.id = id;
  d.name = req.formValue("nome");
  d.settings = startingSettings(company);
  if (d.id) {
    const auto list = templatesOf(company);
    if (const PrintTemplate* t = findTemplate(list, *d.id)) d.settings = t->print;
  }
  auto& s = d.settings;
  // The layout comes from estilo_atual, the one drawn, so a new choice in the select is handled
  // below as a change.
  s.layout = companies::layoutFromCode(req.formValue("estilo_atual"));
  for (const auto& f : kFieldFlags) s.fields.*(f.flag) = req.hasForm(f.key);
  s.footer = req.formValue("rodape");
  s.legalNotes = req.formValue("notas");
  if (s.layout == PaperLayout::blank) {
    std::set<std::string> visible;
    // Visibility is collected first, then applied while walking the "bloco" fields in their posted
    // order.
    for (auto [it, end] = req.form.equal_range("bloco_visivel"); it != end; ++it) visible.insert(it->second);
    std::vector<companies::PrintBlock> blocks;
    for (auto [it, end] = req.form.equal_range("bloco"); it != end; ++it) {
      const std::string& key = it->second;
      // Keys without a label and repeated keys are skipped; if none survive, the base blocks are
      // kept.
      if (!companies::printBlockLabel(key)) continue;
      if (std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) { return b.key == key; })) continue;
      blocks.push_back({key, visible.contains(key)});
    }
    if (!blocks.empty()) s.blocks = std::move(blocks);
  }
  const bool wasCustom = req.formValue("origem_atual") == kCustomSource;
  d.custom = req.formValue("origem") == kCustomSource;
  d.colour = req.formValue("cor");

  reshaped = false;
  const std::string chosen = req.formValue("estilo");
  // A style change wins over a colour-source switch in the same post. For example, estilo_atual
  // "classic" with estilo "modern" applies the modern layout, clears the accent and returns to the
  // brand colour.
  if (knownLayout(chosen) && companies::layoutFromCode(chosen) != s.layout) {
    s = applyLayout(companies::layoutFromCode(chosen), std::move(s));
    d.custom = false;
    reshaped = true;
  } else if (d.custom != wasCustom) {
    // Switching to a custom colour seeds the field with the brand's primary colour, or with the
    // default primary when the brand has none.
    if (d.custom) d.colour = company.brand.primary.empty() ? std::string(companies::kDefaultPrimary) : company.brand.primary;
    reshaped = true;
  }
  // With the brand source no typed colour is carried, so settingsOf drops the accent.
  if (!d.custom) d.colour.clear();

  const std::string action = req.formValue("acao");
  // Darkening applies only to a custom colour that parses.
  if (action == "escurecer" && d.custom && core::parseColor(d.colour)) {
    d.colour = core::darkenForWhiteText(d.colour);
    reshaped = true;
  } else if (const auto colon = action.find(':'); colon != std::string::npos && s.blocks) {
    const std::string verb = action.substr(0, colon), key = action.substr(colon + 1);
    auto& blocks = *s.blocks;
    const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.key == key; });
    if (it != blocks.end()) {
      const auto i = static_cast<std::size_t>(it - blocks.begin());
      if (verb == "subir" && i > 0) std::swap(blocks[i], blocks[i - 1]);
      if (verb == "descer" && i + 1 < blocks.size()) std::swap(blocks[i], blocks[i + 1]);
      reshaped = true;
    }
  }
  return d;
}

// A null tenant makes each handler answer with the not-found page.
const Company* companyOf(shell::RequestContext& ctx) { return ctx.tenant(); }

}  // namespace

web::Response designerNew(shell::RequestContext& ctx) {
  const Company* company = companyOf(ctx);
  if (!company) return shell::notFoundInLayout(ctx);
  // Without ?estilo the draft starts on classic; an unknown code still gets a layout from
  // layoutFromCode, but with the neutral name.
  const std::string estilo = ctx.req.queryParam("estilo").empty() ? "classic" : ctx.req.queryParam("estilo");
  const PaperLayout layout = companies::layoutFromCode(estilo);
  Draft d;
  d.name = knownLayout(estilo) ? std::string(layoutLabel(layout)) + " personalizado" : "Novo personalizado";
  // applyLayout clears the accent, so a new draft always starts on the brand colour and custom
  // stays false.
  d.settings = applyLayout(layout, startingSettings(*company));
  d.custom = d.settings.accent.has_value();
  d.colour = d.settings.accent.value_or("");
  return designerPage(ctx, *company, d);
}

web::Response designerEdit(shell::RequestContext& ctx) {
  const Company* company = companyOf(ctx);
  if (!company) return shell::notFoundInLayout(ctx);
  const auto list = templatesOf(*company);
  const PrintTemplate* t = findTemplate(list, ctx.req.param("id"));
  // An unknown id gets its own 404 page with a link back to the list.
  if (!t) {
    Node body = div().cls("page")(div().cls("guard-panel")(
        shell::icon("circle-alert"), h1("Template não encontrado"), p("O template foi eliminado ou não existe.").cls("muted"),
        a("/templates").cls("btn btn--primary")("Voltar aos templates")));
    return shell::layoutPage(ctx, {.title = "Template não encontrado · Nimbora+"}, std::move(body), 404);
  }
  // The built-in template is not edited (save refuses it too), so its link sends the user back to
  // the list.
  if (t->system) return shell::redirect(ctx, "/templates");
  Draft d;
  d.id = t->id;
  d.name = t->name;
  d.settings = t->print;
  d.custom = t->print.accent.has_value();
  d.colour = t->print.accent.value_or("");
  return designerPage(ctx, *company, d);
}

web::Response designerState(shell::RequestContext& ctx) {
  const Company* company = companyOf(ctx);
  if (!company) return shell::notFoundInLayout(ctx);
  bool reshaped = false;
  const Draft d = readDraft(ctx.req, *company, reshaped);
  // Every answer replaces the preview, the save buttons and the name's error slot.
  Node out = fragment(previewPanel(ctx, *company, d, true), saveButtons(*company, d, true),
                      shell::errorSlot("nome", nameProblem(*company, d).value_or(""), {}, true));
  // The panels are redrawn only when reshaped; otherwise the contrast box is sent only when its
  // key has changed.
  if (reshaped) {
    out.add(styleSection(d, true));
    out.add(colourSection(d, true));
    out.add(compositionSection(d, true));
  } else if (ctx.req.formValue("contraste") != contrastKey(d)) {
    out.add(contrastBox(d, true));
  }
  return shell::oobAnswer(std::move(out));
}

web::Response designerSave(shell::RequestContext& ctx) {
  const Company* company = companyOf(ctx);
  if (!company) return shell::notFoundInLayout(ctx);
  bool reshaped = false;
  const Draft d = readDraft(ctx.req, *company, reshaped);
  // readDraft has already applied any acao; usar comes only from the "Guardar e usar" button.
  const bool use = ctx.req.formValue("usar") == "1";
  try {
    const auto saved = service(ctx).save(ctx.core, {d.id, d.name, settingsOf(d), use});
    // The same rule as in the service, repeated here to pick which notice the list shows.
    const bool inUse = use || saved.id == company->activeTemplateId;
    return shell::redirect(ctx, inUse ? "/templates?guardado=uso" : "/templates?guardado=1");
  } catch (const core::AppError& e) {
    // A refusal answers with an empty body and a toast event; with hx-swap none the form stays as
    // typed.
    web::Response r = web::Response::html("");
    r.hxTrigger("toast", shell::toastDetail(e.message().empty() ? "Não foi possível guardar." : e.message(), "danger"));
    return r;
  }
}

}  // namespace nimbora::templates::ui
