/*
 * Builds and adjusts company records. tradeNameFor derives the short name by stripping one
 * trailing legal form. newCompany fills a record from sign-up input with the default tax rates,
 * print settings and a single built-in template. applyChanges replaces only the parts a change
 * sets. companySummary condenses a record for lists. Module switches are reached by key through
 * one lookup shared by the read and the write.
 */
#include "client/companies/company.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "client/core/text.hpp"

namespace nimbora::companies {

namespace {

// Compares only the last suffix.size() characters, case-insensitively. The casts to unsigned char
// keep tolower defined for bytes above 127.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::string tradeNameFor(std::string_view legalName) {
  const std::string legal = core::jsTrim(legalName);
  // Longest forms first, so "S.A." is not read as "S.A" followed by a stray stop.
  static constexpr std::array<std::string_view, 8> kForms = {"limitada", "lda.", "lda", "s.a.", "s.a",
                                                              "e.p.",     "e.p",  "s.u."};
  // Each form is tried in order. A form that matches but is glued to a word (as in "Alimitada") is
  // skipped, and the next form is tried.
  for (auto form : kForms) {
    if (!endsWithNoCase(legal, form)) continue;
    std::string_view rest(legal.data(), legal.size() - form.size());
    // The form must stand on its own: after a space or a comma (or be the whole name).
    if (!rest.empty() && rest.back() != ' ' && rest.back() != ',' && rest.back() != '\t') continue;
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == ',') rest.remove_suffix(1);
    const std::string trade = core::jsTrim(rest);
    // A name that is only a form, such as "Lda.", leaves nothing behind, so the trimmed legal name
    // is kept.
    return trade.empty() ? legal : trade;
  }
  return legal;
}

std::vector<TaxRate> defaultTaxRates() {
  return {{"iva14", "IVA 14%", 14, std::nullopt},
          {"iva7", "IVA 7%", 7, std::nullopt},
          {"iva5", "IVA 5%", 5, std::nullopt},
          {"iva0", "Isento", 0, std::nullopt}};
}

namespace {

// The member holding a key's switch (const or not, as the record).
template <class M>
auto moduleSwitch(M& m, std::string_view key) -> decltype(&m.invoicing) {
  // Returns a pointer with the same constness as the record, so the const enabled and the
  // non-const set share this lookup. An unknown key yields nullptr.
  if (key == "invoicing") return &m.invoicing;
  if (key == "inventory") return &m.inventory;
  if (key == "purchases") return &m.purchases;
  if (key == "treasury") return &m.treasury;
  if (key == "saft") return &m.saft;
  if (key == "accounting") return &m.accounting;
  return nullptr;
}

}  // namespace

bool Modules::enabled(std::string_view key) const {
  const bool* on = moduleSwitch(*this, key);
  // An unknown key reads as switched on, matching the rule that a module is on unless switched
  // off.
  return !on || *on;
}

bool Modules::set(std::string_view key, bool on) {
  bool* slot = moduleSwitch(*this, key);
  // An unknown key changes nothing and reports false.
  if (!slot) return false;
  *slot = on;
  return true;
}

Company newCompany(const NewCompany& input, core::TimePoint now) {
  Company c;
  c.id = input.id;
  // The trade name is derived from the legal name. City and province are left empty because the
  // input has no such fields.
  c.identity.tradeName = tradeNameFor(input.legalName);
  c.identity.legalName = input.legalName;
  c.identity.nif = input.nif;
  c.identity.address = input.address;
  c.identity.phone = input.phone;
  c.identity.email = input.email;
  c.tax.taxRates = defaultTaxRates();
  // print is set before the template list so the built-in template copies these defaults.
  // activeTemplateId already defaults to kSystemTemplateId, so the new template is the one in use.
  c.print = defaultPrintSettings();
  c.templates = {{kSystemTemplateId, "Padrão Nimbora+", true, c.print, core::isoTimestamp(now)}};
  return c;
}

// Takes the record by value and returns the changed copy. Each part that is set replaces the
// stored part whole. id, verified and suspended are never touched here.
Company applyChanges(Company c, const CompanyChanges& ch) {
  if (ch.identity) c.identity = *ch.identity;
  // logoUrl is an optional of an optional: a set-but-empty value clears the logo, while an unset
  // one leaves it.
  if (ch.logoUrl) c.logoUrl = *ch.logoUrl;
  if (ch.brand) c.brand = *ch.brand;
  if (ch.taxCode) c.tax.taxCode = *ch.taxCode;
  if (ch.cashVat) c.tax.cashVat = *ch.cashVat;
  if (ch.regime) c.tax.regime = *ch.regime;
  if (ch.taxRates) c.tax.taxRates = *ch.taxRates;
  if (ch.withholdingRate) c.tax.withholdingRate = *ch.withholdingRate;
  if (ch.withholdingType) c.tax.withholdingType = *ch.withholdingType;
  if (ch.currency) c.currency = *ch.currency;
  if (ch.documentLanguage) c.documentLanguage = *ch.documentLanguage;
  if (ch.modules) c.modules = *ch.modules;
  if (ch.bank) c.bank = *ch.bank;
  if (ch.print) c.print = *ch.print;
  if (ch.templates) c.templates = *ch.templates;
  if (ch.activeTemplateId) c.activeTemplateId = *ch.activeTemplateId;
  if (ch.establishments) c.establishments = *ch.establishments;
  if (ch.agt) c.agt = *ch.agt;
  return c;
}

CompanySummary companySummary(const Company& company, std::string_view role) {
  return {company.id,
          std::string(role),
          company.identity.tradeName,
          company.identity.legalName,
          company.identity.nif,
          company.identity.city,
          company.brand.primary.empty() ? std::string(kDefaultPrimary) : company.brand.primary};
}

}  // namespace nimbora::companies
