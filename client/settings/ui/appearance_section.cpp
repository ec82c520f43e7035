// "Aparência": the brand colours with their derived palette, the WCAG contrast checks and a live
// preview. While both colours parse, the whole interface takes them at once (a style element in
// the section, so leaving the section brings the stored colours back); a primary colour on which
// text would not be readable cannot be saved.
#include "client/shell/forms.hpp"
#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/brand_colors.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/settings/ui/invoice_preview.hpp"
#include "client/settings/ui/sections.hpp"

namespace nimbora::settings::ui {

using namespace web::html;

namespace {

constexpr const char* kFormId = "aparencia-form";
// readable and warned both split on this ratio for text on the primary colour. When the primary
// yields a palette and the accent parses, exactly one of the two holds; otherwise neither does.
constexpr double kMinimum = 4.5;

// Holds the colours exactly as posted, untrimmed and unnormalised. hexOf normalises them where a
// colour is needed, and dirty trims them before comparing.
struct Brand {
  std::string primary;  // as typed
  std::string accent;
};

Brand storedBrand(const companies::Company& tenant) { return {tenant.brand.primary, tenant.brand.accent}; }

// Returns empty when the text does not parse as a colour. Otherwise it returns the parsed colour
// rewritten by toHex, and that form is what gets stored and put into styles.
std::optional<std::string> hexOf(const std::string& text) {
  auto c = core::parseColor(text);
  if (!c) return std::nullopt;
  return core::toHex(*c);
}

// Gates both the save bar and "guardar". The primary must yield a palette, the accent must parse,
// and text on the primary must reach kMinimum.
bool readable(const Brand& b) {
  auto p = core::brandPalette(b.primary, false);
  return p && hexOf(b.accent) && p->onRatio >= kMinimum;
}

// The comparison is on trimmed text, not on colours. " #112233" against a stored "#112233" is not
// a change, but two spellings of one colour are.
bool dirty(const Brand& b, const companies::Company& tenant) {
  const Brand s = storedBrand(tenant);
  return core::jsTrim(b.primary) != s.primary || core::jsTrim(b.accent) != s.accent;
}

// Only the text box carries the field name, so only it is posted; the picker is tied to it through
// data-color-for. The picker falls back to black and the error slot shows the format message when
// the text does not parse. oob marks the whole field for an out-of-band swap.
Node colorField(const char* name, const std::string& labelText, const std::string& value, bool readOnly, bool oob) {
  const auto hex = hexOf(value);
  Node picker = input("color", "").attr("value", hex.value_or("#000000")).attr("aria-label", labelText + ", seletor")
                    .attr("data-color-for", name).cls("color-field__picker");
  Node textIn = shell::textInput("text", name, value).attr("spellcheck", "false").attr("autocomplete", "off").attr("maxlength", "9");
  if (readOnly) {
    picker.flag("disabled");
    textIn.flag("readonly");
  }
  Node f = div().cls("field").id(std::string("campo-") + name)(
      label(labelText).attr("for", name), div().cls("color-field")(std::move(picker), std::move(textIn)),
      shell::errorSlot(name, hex ? "" : "Use o formato #RRGGBB."));
  if (oob) f.attr("hx-swap-oob", "true");
  return f;
}

// The style element is always emitted with its id, even when empty. That way an out-of-band swap
// also clears the live theme once a colour stops parsing, and the stored colours apply again.
Node previewStyle(const Brand& b, bool oob) {
  Node style = el("style").id("marca-previa");
  if (hexOf(b.primary) && hexOf(b.accent)) {
    // Built from parsed colours only (toHex), never from the typed text.
    const std::string p = *hexOf(b.primary), a = *hexOf(b.accent);
    style.add(raw(":root{" + core::themeVariables(p, a, false) + "}:root[data-theme=\"dark\"]{" +
                  core::themeVariables(p, a, true) + "}"));
  }
  if (oob) style.attr("hx-swap-oob", "true");
  return style;
}

bool warned(const Brand& b) {
  auto p = core::brandPalette(b.primary, false);
  return p && hexOf(b.accent) && p->onRatio < kMinimum;
}

Node warning(const Brand& b, bool readOnly, bool oob) {
  // The hidden "aviso" records whether the page shows the warning. refresh compares the posted
  // value with warned and re-sends this box only when they differ.
  Node box = div().id("aparencia-alerta")(input("hidden", "aviso").attr("value", warned(b) ? "1" : "0"));
  if (warned(b)) {
    // The button includes the whole form, so the server darkens the primary currently typed.
    // hx-swap none is used because the answer only carries out-of-band parts.
    Node darken = button("Escurecer automaticamente").cls("btn btn--sm").attr("type", "button")
                      .attr("hx-post", "/definicoes/aparencia/escurecer").attr("hx-include", std::string("#") + kFormId)
                      .attr("hx-swap", "none");
    if (readOnly) darken.flag("disabled");
    box.add(div().cls("notice notice--danger").attr("role", "alert")(
        span("A cor primária não cumpre AA com texto sobre ela. Não é possível guardar."), std::move(darken)));
  }
  if (oob) box.attr("hx-swap-oob", "true");
  return box;
}

Node swatch(const std::string& labelText, const std::string& color) {
  return li().cls("swatch")(span().cls("swatch__chip").attr("style", "background:" + color), span(labelText).cls("swatch__label"),
                            code(color).cls("swatch__value"));
}

// Builds ten swatches per mode, primary then accent, for light and then dark. The dereferences
// rely on both colours parsing, which is checked just before.
Node variations(const Brand& b, bool oob) {
  Node box = div().id("aparencia-variacoes");
  if (hexOf(b.primary) && hexOf(b.accent)) {
    for (const bool dark : {false, true}) {
      const auto p = *core::brandPalette(b.primary, dark);
      const auto a = *core::brandPalette(b.accent, dark);
      box.add(ul().cls(dark ? "swatches mode-dark" : "swatches mode-light")(
          swatch("Primária", p.base), swatch("Hover", p.hover), swatch("Fundo suave", p.soft), swatch("Borda suave", p.border),
          swatch("Texto sobre primária", p.on), swatch("Destaque", a.base), swatch("Hover", a.hover), swatch("Fundo suave", a.soft),
          swatch("Borda suave", a.border), swatch("Texto sobre destaque", a.on)));
    }
  }
  Node panel = sectionPanel("Variações geradas", "Calculadas automaticamente a partir das duas cores.", std::move(box), {},
                            "painel-variacoes");
  // The panel stays in the page but hidden when a colour fails to parse, so the next out-of-band
  // swap still finds its id.
  if (!(hexOf(b.primary) && hexOf(b.accent))) panel.attr("hidden", "");
  if (oob) panel.attr("hx-swap-oob", "true");
  return panel;
}

// The ratio gets two decimals and a decimal comma, so 4.5 becomes "4,50:1". AAA and AA map to
// success, AA-large to warning ("Só texto grande"), and anything else to danger. "fail" is shown
// as "Falha".
Node rating(double ratio, std::string_view level) {
  std::string textValue = core::jsToFixed(ratio, 2);
  for (auto& c : textValue) {
    if (c == '.') c = ',';
  }
  const char* tone = level == "AAA" || level == "AA" ? "tone-success" : level == "AA-large" ? "tone-warning" : "tone-danger";
  const std::string shown = level == "AA-large" ? "Só texto grande" : level == "fail" ? "Falha" : std::string(level);
  return fragment(td(textValue + ":1").cls("num"), td()(span(shown).cls(std::string("badge ") + tone)));
}

Node contrast(const Brand& b, bool oob) {
  Node box = div().id("aparencia-contraste");
  if (hexOf(b.primary) && hexOf(b.accent)) {
    for (const bool dark : {false, true}) {
      const std::string bg(dark ? core::kDarkBackground : core::kLightBackground);
      const auto p = *core::brandPalette(b.primary, dark);
      const auto a = *core::brandPalette(b.accent, dark);
      const auto bgColor = *core::parseColor(bg);
      // Measures the primary after ensureContrast against this mode's background, which is the
      // colour as it would be drawn as text.
      const double asText = core::contrast(*core::parseColor(core::ensureContrast(p.base, bg)), bgColor);
      // Measures the primary unchanged against the background. It passes at 3:1, the rule the
      // panel states for graphic elements.
      const double graphic = core::contrast(*core::parseColor(p.base), bgColor);
      box.add(table().cls(dark ? "data data--compact contrast-table mode-dark" : "data data--compact contrast-table mode-light")(tbody()(
          tr()(td("Texto sobre a cor primária"), rating(p.onRatio, p.onLevel)),
          tr()(td(std::string("Cor primária como texto no fundo ") + (dark ? "escuro" : "claro")),
               rating(asText, core::rating(asText))),
          tr()(td("Texto sobre a cor de destaque"), rating(a.onRatio, a.onLevel)),
          tr()(td("Cor primária contra o fundo (elementos gráficos)"), rating(graphic, graphic >= 3 ? "AA" : "fail")))));
    }
  }
  Node panel = sectionPanel("Contraste (WCAG AA)", "Texto normal exige 4,5:1. Elementos gráficos exigem 3:1.", std::move(box), {},
                            "painel-contraste");
  if (!(hexOf(b.primary) && hexOf(b.accent))) panel.attr("hidden", "");
  if (oob) panel.attr("hx-swap-oob", "true");
  return panel;
}

// Works on a copy of the tenant, so the record passed in is untouched. The brand is replaced only
// when both colours parse; otherwise the invoice preview keeps the stored colours. The sample
// controls are inert, so they are display only.
Node preview(shell::RequestContext& ctx, const companies::Company& tenant, const Brand& b, bool oob) {
  companies::Company t = tenant;
  if (hexOf(b.primary) && hexOf(b.accent)) t.brand = {*hexOf(b.primary), *hexOf(b.accent)};
  Node box = section().cls("panel appearance-preview").id("aparencia-previa").attr("aria-label", "Pré-visualização")(
      div().cls("panel__header")(h2("Pré-visualização")),
      div().cls("panel__body")(
          div().cls("appearance-preview__controls").attr("inert", "")(
              span("Emitir").cls("btn btn--primary"), span("Novo").cls("btn btn--accent"), span("Cancelar").cls("btn"),
              span("Selecionado").cls("badge tone-brand")),
          invoicePreview(ctx, t)));
  if (oob) box.attr("hx-swap-oob", "true");
  return box;
}

Node content(SectionView& v, const Brand& b) {
  const bool ro = v.readOnly;
  Node form = el("form").id(kFormId).attr("novalidate", "")(
      div().cls("form-grid")(colorField("primary", "Cor primária", b.primary, ro, false),
                             colorField("accent", "Cor de destaque", b.accent, ro, false)),
      warning(b, ro, false));
  // Read-only views get a form that never posts. Editable forms post the draft 150 ms after typing
  // and on change, and each new post replaces one still in flight. hx-include adds the save bar's
  // element (#barra-aparencia-form) to every post.
  if (!ro) {
    form.attr("hx-post", "/definicoes/aparencia/rascunho").attr("hx-trigger", "input delay:150ms, change").attr("hx-swap", "none")
        .attr("hx-sync", "this:replace").attr("hx-disinherit", "hx-sync").attr("hx-include", std::string("#barra-") + kFormId).attr("hx-indicator", std::string("#estado-") + kFormId);
  }
  return div().cls("appearance")(
      previewStyle(b, false),
      div().cls("appearance__main")(
          sectionPanel("Cores da marca", "Aplicadas na aplicação e nos documentos desta empresa.", std::move(form),
                       saveBar("aparencia", kFormId, {dirty(b, v.tenant), readable(b), ro})),
          variations(b, false), contrast(b, false)),
      div().cls("appearance__side")(preview(v.ctx, v.tenant, b, false)));
}

// The panels that only show things always; the warning (with its button) and the save bar only
// when they change.
Node refresh(SectionView& v, const Brand& b, bool forceWarning = false) {
  // The warning is re-sent when the page's "aviso" disagrees with warned, or when "escurecer"
  // forces it. The preview, panels, save bar update and both error slots go out on every draft
  // post.
  const bool warningChanged = forceWarning || v.ctx.req.formValue("aviso") != (warned(b) ? "1" : "0");
  return fragment(previewStyle(b, true), warningChanged ? warning(b, v.readOnly, true) : Node(), variations(b, true),
                  contrast(b, true), preview(v.ctx, v.tenant, b, true),
                  saveBarUpdate("aparencia", kFormId, {dirty(b, v.tenant), readable(b), v.readOnly}, v.ctx.req),
                  shell::errorSlot("primary", hexOf(b.primary) ? "" : "Use o formato #RRGGBB.", {}, true),
                  shell::errorSlot("accent", hexOf(b.accent) ? "" : "Use o formato #RRGGBB.", {}, true));
}

// "repor" is answered before requireManage, so a read-only view can also reset. It re-renders the
// section from the stored colours as plain HTML. All other actions need manage rights.
web::Response post(SectionView& v, const std::string& action) {
  if (action == "repor") return web::Response::html(content(v, storedBrand(v.tenant)).str());
  requireManage(v);
  Brand b{v.ctx.req.formValue("primary"), v.ctx.req.formValue("accent")};
  if (action == "rascunho") return shell::oobAnswer(refresh(v, b));
  if (action == "escurecer") {
    // Only a primary that parses is darkened. The primary field is then swapped out of band,
    // because its value changed on the server rather than in the browser.
    if (hexOf(b.primary)) b.primary = core::darkenForWhiteText(b.primary);
    Node out = refresh(v, b, true);
    // Passing false for readOnly is sound here because requireManage has already passed for this
    // request.
    out.add(colorField("primary", "Cor primária", b.primary, false, true));
    return shell::oobAnswer(std::move(out));
  }
  if (action == "guardar") {
    // The server repeats the save bar's checks: format first, then readability. It stores the
    // toHex forms, not the typed text.
    if (!hexOf(b.primary) || !hexOf(b.accent)) return failure("Use o formato #RRGGBB.");
    if (!readable(b)) return failure("A cor primária não cumpre AA com texto sobre ela. Não é possível guardar.");
    try {
      v.ctx.core.services().get<companies::TenantService>().update(
          v.ctx.core, v.ctx.core.requireCompany(), {.brand = companies::Brand{*hexOf(b.primary), *hexOf(b.accent)}});
    } catch (const core::AppError& e) {
      // An AppError with an empty message falls back to a generic failure text.
      return failure(e.message().empty() ? "Não foi possível guardar." : e.message());
    }
    return savedAndReload(v);
  }
  // Any action not handled above is reported as not found.
  throw core::AppError("Ação desconhecida.", core::codes::notFound);
}

}  // namespace

// Order 40 places this section after Empresa (10), Logotipo (20) and Banco (30). Each render
// starts from the stored colours, so typed colours do not survive leaving the section.
Section appearanceSection() {
  return {.path = "aparencia",
          .label = "Aparência",
          .order = 40,
          .render = [](SectionView& v) { return content(v, storedBrand(v.tenant)); },
          .post = post};
}

}  // namespace nimbora::settings::ui
