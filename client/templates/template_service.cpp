/*
 * Applies the template rules to the stored company. Each public action reads the company anew
 * through current() and takes its list from templatesOf, which adds the built-in template when the
 * record lacks it. It then edits a local copy of that list and writes it back in a single
 * tenants_.update call. Every refusal is thrown as an AppError before that call, so nothing is
 * half written. activate, and save for the template in use, also copy the template's settings into
 * the company's print through printFor.
 */
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/text.hpp"
#include "client/templates/templates.hpp"

namespace nimbora::templates {

using core::AppError;

namespace {

constexpr const char* kNotFound = "Template não encontrado.";

// Returns a reference into `templates`, so callers read it before the vector grows or shrinks
// through push_back or erase.
const PrintTemplate& existing(const std::vector<PrintTemplate>& templates, const std::string& id) {
  const PrintTemplate* t = findTemplate(templates, id);
  if (!t) throw AppError(kNotFound, core::codes::notFound);
  return *t;
}

// The company's `print` becomes the template's settings. The message sent with shared documents
// is set in company settings, not in a template, so it stays.
PrintSettings printFor(const PrintTemplate& t, const Company& company) {
  PrintSettings print = t.print;
  print.sendMessage = company.print.sendMessage;
  return print;
}

// Ids come from the clock in milliseconds. When "tpl-N" is taken the loop tries "tpl-N+1" and so
// on, so two templates made in the same millisecond still get distinct ids.
std::string newId(const std::vector<PrintTemplate>& templates, core::TimePoint now) {
  long long ms = core::epochMs(now);
  std::string id = "tpl-" + std::to_string(ms);
  while (findTemplate(templates, id)) id = "tpl-" + std::to_string(++ms);
  return id;
}

// Texts a template prints: bounded, and valid UTF-8 (the page escapes them, the PDF draws them).
void checkTexts(const PrintSettings& s) {
  // Validity is checked first, so utf8Length only ever counts well-formed text.
  if (!core::validUtf8(s.footer) || !core::validUtf8(s.legalNotes))
    throw AppError("O texto tem caracteres inválidos.", core::codes::validation);
  // Limits count characters, not bytes: a footer of 200 letters like "ç" takes 400 bytes and still
  // passes.
  if (core::utf8Length(s.footer) > kMaxFooterLength)
    throw AppError("O rodapé não pode ter mais de " + std::to_string(kMaxFooterLength) + " caracteres.",
                   core::codes::validation);
  if (core::utf8Length(s.legalNotes) > kMaxLegalNotesLength)
    throw AppError("As notas legais não podem ter mais de " + std::to_string(kMaxLegalNotesLength) + " caracteres.",
                   core::codes::validation);
}

}  // namespace

Company TemplateService::current(core::Context& ctx) const { return tenants_.get(ctx, ctx.requireCompany()); }

PrintTemplate TemplateService::activate(core::Context& ctx, const std::string& id) const {
  const Company company = current(ctx);
  const auto list = templatesOf(company);
  const PrintTemplate& t = existing(list, id);
  // Writing the list as well stores the built-in template that templatesOf may have added for an
  // old record.
  tenants_.update(ctx, company.id, {.print = printFor(t, company), .templates = list, .activeTemplateId = t.id});
  return t;
}

PrintTemplate TemplateService::duplicate(core::Context& ctx, const std::string& id) const {
  const Company company = current(ctx);
  auto list = templatesOf(company);
  // A copy of the built-in template is allowed; clearing system below makes the copy editable and
  // removable.
  PrintTemplate copy = existing(list, id);
  copy.id = newId(list, ctx.now());
  // For example "Moderno" becomes "Moderno (cópia)", or "Moderno (cópia) 2" when that name is
  // taken.
  copy.name = copyName(list, copy.name);
  copy.system = false;
  copy.updatedAt = core::isoTimestamp(ctx.now());
  list.push_back(copy);
  // Only the list changes here; the template in use and the company's print stay as they were.
  tenants_.update(ctx, company.id, {.templates = list});
  return copy;
}

void TemplateService::remove(core::Context& ctx, const std::string& id) const {
  const Company company = current(ctx);
  auto list = templatesOf(company);
  const PrintTemplate& t = existing(list, id);
  // Both refusals come before the erase, so a refused call writes nothing.
  if (t.system) throw AppError("O template padrão do sistema não se elimina.", core::codes::invalidState);
  if (t.id == company.activeTemplateId)
    throw AppError("O template em uso não se elimina. Use outro template primeiro.", core::codes::invalidState);
  std::erase_if(list, [&](const PrintTemplate& x) { return x.id == id; });
  tenants_.update(ctx, company.id, {.templates = list});
}

PrintTemplate TemplateService::save(core::Context& ctx, const SaveRequest& request) const {
  const Company company = current(ctx);
  auto list = templatesOf(company);
  // An id that names no template throws notFound rather than creating a new template.
  const PrintTemplate* before = request.id ? &existing(list, *request.id) : nullptr;
  if (before && before->system) throw AppError("O template padrão do sistema não se edita.", core::codes::invalidState);

  PrintTemplate t;
  // An edit keeps its id and only a new template draws one. That id is passed to nameError, so the
  // template's own name is not counted as taken.
  t.id = before ? before->id : newId(list, ctx.now());
  if (auto error = nameError(list, request.name, t.id)) throw AppError(*error, core::codes::validation);
  t.name = core::jsTrim(request.name);
  t.print = request.settings;
  if (t.print.accent) {
    const auto accent = checkAccent(*t.print.accent);
    // The colour is stored in the hex form that checkAccent returns, and only when it reaches AA.
    if (!accent || !accent->accepted()) throw AppError(std::string(kAccentRefused), core::codes::validation);
    t.print.accent = accent->hex;
  }
  checkTexts(t.print);
  t.updatedAt = core::isoTimestamp(ctx.now());

  if (before) {
    for (auto& x : list)
      if (x.id == t.id) x = t;
  } else {
    list.push_back(t);
  }
  // Saving the template already in use counts as using it, so its edits reach the company's print
  // at once.
  const bool inUse = request.use || t.id == company.activeTemplateId;
  // The list is always written; print and activeTemplateId only when the template is in use.
  companies::CompanyChanges changes{.templates = list};
  if (inUse) {
    changes.print = printFor(t, company);
    changes.activeTemplateId = t.id;
  }
  tenants_.update(ctx, company.id, changes);
  return t;
}

}  // namespace nimbora::templates
