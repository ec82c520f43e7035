#pragma once
// The company record: what a company is called and where it is, its colours, tax policy,
// currency and document language, module switches, bank, print settings and templates, AGT
// establishments and e-invoicing, and the platform's verification and suspension. A
// default-constructed Company reads as an old record that lacks every optional part (the
// table's defaults); newCompany gives a new company everything it starts with. The record
// travels as this type everywhere; JSON exists only at the store boundary (company_json.hpp).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/print_settings.hpp"
#include "client/core/clock.hpp"

namespace nimbora::companies {

inline constexpr const char* kDefaultPrimary = "#0a7d65";
inline constexpr const char* kDefaultAccent = "#f26b1d";
inline constexpr const char* kSystemTemplateId = "sys-default";

// Names, tax number and the contacts printed on documents.
struct Identity {
  std::string tradeName;  // shown in the layout
  std::string legalName;  // printed on documents
  std::string nif;
  std::string address;
  std::string city;
  std::string province;
  std::string phone;
  std::string email;
  std::optional<std::string> website;
  bool operator==(const Identity&) const = default;
};

// Theme colours, "#" and six hexadecimal digits.
struct Brand {
  std::string primary = kDefaultPrimary;
  std::string accent = kDefaultAccent;
  bool operator==(const Brand&) const = default;
};

// A VAT rate offered in documents; `agtCode` is the AGT tax code for that rate when set.
struct TaxRate {
  std::string id;
  std::string label;
  double rate = 0;
  std::optional<std::string> agtCode;
  bool operator==(const TaxRate&) const = default;
};
// The rates of a new company: iva14, iva7, iva5 and iva0.
std::vector<TaxRate> defaultTaxRates();

inline constexpr const char* kDefaultWithholdingType = "II";

struct TaxSettings {
  std::string taxCode = "IVA14";  // the VAT regime code
  bool cashVat = false;
  std::string regime = "general";  // general, simplified or exclusion: follows taxCode
  double withholdingRate = 6.5;    // percent, the default withholding at source
  std::optional<std::string> withholdingType;  // absent reads kDefaultWithholdingType
  std::vector<TaxRate> taxRates;
  std::string withholdingTypeOrDefault() const { return withholdingType.value_or(kDefaultWithholdingType); }
  bool operator==(const TaxSettings&) const = default;
};

// The six module switches; a module is on unless switched off.
struct Modules {
  bool invoicing = true;
  bool inventory = true;
  bool purchases = true;
  bool treasury = true;
  bool saft = true;
  bool accounting = true;
  // The switch of a module key; a key that is none of the six reads as on.
  bool enabled(std::string_view key) const;
  // Sets the switch of one of the six keys; false for any other key.
  bool set(std::string_view key, bool on);
  bool operator==(const Modules&) const = default;
};
inline constexpr std::array<std::string_view, 6> kModuleKeys = {"invoicing", "inventory", "purchases",
                                                                "treasury",  "saft",      "accounting"};

struct Bank {
  std::string bankName;
  std::optional<std::string> accountNumber;
  std::string iban;
  std::string swift;
  bool operator==(const Bank&) const = default;
};

// One of the company's print templates; `system` marks the built-in one.
struct PrintTemplate {
  std::string id;
  std::string name;
  bool system = false;
  PrintSettings print;
  std::string updatedAt;
  bool operator==(const PrintTemplate&) const = default;
};

// AGT electronic invoicing and the display values of the AGT credentials.
struct Einvoicing {
  bool einvoicing = false;  // activated
  std::optional<std::string> einvoicingKey;
  std::string agtCertificate;
  bool operator==(const Einvoicing&) const = default;
};

// A suspension by the platform operator.
struct Suspension {
  std::string at;
  std::string reason;
  bool operator==(const Suspension&) const = default;
};

struct Company {
  std::string id;
  Identity identity;
  std::optional<std::string> logoUrl;  // image address or data URL
  Brand brand;
  TaxSettings tax;
  std::string currency = "AOA";         // AOA, USD or EUR
  std::string documentLanguage = "pt";  // pt or en: printed documents only
  Modules modules;
  Bank bank;
  PrintSettings print;
  std::vector<PrintTemplate> templates;
  std::string activeTemplateId = kSystemTemplateId;
  std::vector<std::string> establishments{"SEDE"};
  Einvoicing agt;
  bool verified = false;
  std::optional<Suspension> suspended;
  bool operator==(const Company&) const = default;
};

// The legal name without a trailing legal form (", Lda.", " S.A.", " E.P", " S.U.",
// " Limitada", any case); the legal name itself when nothing would be left.
std::string tradeNameFor(std::string_view legalName);

struct NewCompany {
  std::string id;
  std::string legalName;
  std::string nif;
  std::string email;
  std::string address;
  std::string phone;
};

// A company with every default: the four rates, the default print settings and the built-in
// template (updated `now`) in use. Its series are created by the documents area through the
// company-created hook, in their own table.
Company newCompany(const NewCompany& input, core::TimePoint now);

// A change to a company: every part that is set replaces the stored one whole. The id never
// changes, and the series live in their own table.
struct CompanyChanges {
  std::optional<Identity> identity;
  std::optional<std::optional<std::string>> logoUrl;  // set to nothing: the logo is removed
  std::optional<Brand> brand;
  // The VAT regime (Empresa) and the rates and withholding defaults (Impostos).
  std::optional<std::string> taxCode;
  std::optional<bool> cashVat;
  std::optional<std::string> regime;
  std::optional<std::vector<TaxRate>> taxRates;
  std::optional<double> withholdingRate;
  std::optional<std::string> withholdingType;
  std::optional<std::string> currency;
  std::optional<std::string> documentLanguage;
  std::optional<Modules> modules;
  std::optional<Bank> bank;
  std::optional<PrintSettings> print;
  std::optional<std::vector<PrintTemplate>> templates;
  std::optional<std::string> activeTemplateId;
  std::optional<std::vector<std::string>> establishments;
  std::optional<Einvoicing> agt;  // the e-invoicing switch and the key's label
};
Company applyChanges(Company company, const CompanyChanges& changes);

// Short form for the chooser and the top bar, with the user's role there.
struct CompanySummary {
  std::string id;
  std::string role;
  std::string tradeName;
  std::string legalName;
  std::string nif;
  std::string city;
  std::string primary;  // the brand colour; the default one when blank
};
CompanySummary companySummary(const Company& company, std::string_view role);

}  // namespace nimbora::companies
