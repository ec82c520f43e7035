// The demo companies. Names, tax numbers, addresses, contacts and banks are made up;
// e-mail and web addresses use the reserved ".example" domain.
#include "client/companies/demo_companies.hpp"

#include "client/companies/print_defaults.hpp"

namespace nimbora::companies {

namespace {

using nlohmann::json;

// The print settings every new company starts with, in the seeded layout.
json printSettings(const char* layout) { return companies::defaultPrintSettingsJson(layout); }

json taxRates() {
  return json::array({{{"id", "iva14"}, {"label", "IVA 14%"}, {"rate", 14}},
                      {{"id", "iva7"}, {"label", "IVA 7%"}, {"rate", 7}},
                      {{"id", "iva5"}, {"label", "IVA 5%"}, {"rate", 5}},
                      {{"id", "iva0"}, {"label", "Isento"}, {"rate", 0}}});
}

json modules(bool invoicing, bool inventory, bool purchases, bool treasury, bool saft, bool accounting) {
  return {{"invoicing", invoicing}, {"inventory", inventory}, {"purchases", purchases},
          {"treasury", treasury},   {"saft", saft},           {"accounting", accounting}};
}

struct CompanySeed {
  const char* id;
  const char* tradeName;
  const char* legalName;
  const char* nif;
  const char* address;
  const char* city;
  const char* province;
  const char* phone;
  const char* email;
  const char* website;  // may be null
  const char* primary;
  const char* accent;
  const char* layout;
  json modules;
  const char* bankName;
  const char* iban;
  const char* swift;
  bool verified;            // also e-invoicing activated
  const char* einvoicingKey;  // masked display value, may be null
};

}  // namespace

std::vector<json> demoCompanies(core::TimePoint now) {
  const std::string stamp = core::isoTimestamp(now);
  const CompanySeed seeds[] = {
      {"t-kianda", "Kianda Comércio e Serviços", "Kianda Comércio e Serviços, Lda.", "5000000011",
       "Rua das Acácias Rubras, 14, Talatona", "Luanda", "Luanda", "+244 900 000 101", "geral@kianda.example",
       "https://kianda.example", "#0a7d65", "#f26b1d", "classic", modules(true, true, true, false, true, true),
       "Banco Horizonte de Angola", "AO34009900001234567810112", "BHZAAOLU", true, "••••••••••••7K2Q"},
      {"t-mulemba", "Mulemba Tecnologias", "Mulemba Tecnologias, S.A.", "5000000029",
       "Avenida da Restinga Velha, 220", "Benguela", "Benguela", "+244 900 000 202", "contacto@mulemba.example",
       nullptr, "#1d4f91", "#f2a900", "modern", modules(true, false, false, true, true, true),
       "Banco Imbondeiro Comercial", "AO95009800004567123420113", "BIMCAOLU", true, "••••••••••••3F9A"},
      {"t-palanca", "Palanca Distribuição Alimentar", "Palanca Distribuição Alimentar, Lda.", "5000000037",
       "Estrada do Planalto Novo, km 4", "Huambo", "Huambo", "+244 900 000 303", "vendas@palanca.example", nullptr,
       "#7b2d26", "#2a9d8f", "compact", modules(true, true, true, false, true, true), "Banco Rio Kwanza",
       "AO66009700007890456130114", "BRKWAOLU", true, "••••••••••••M4T8"},
      {"t-tundavala", "Tundavala Consultoria", "Tundavala Consultoria, Lda.", "5000000045",
       "Rua do Miradouro Alto, 7", "Lubango", "Huíla", "+244 900 000 404", "geral@tundavala.example", nullptr,
       "#0a7d65", "#f26b1d", "classic", modules(true, true, true, true, true, true), "Banco Horizonte de Angola",
       "AO62009600003210987640115", "BHZAAOLU", false, nullptr},
  };
  std::vector<json> out;
  for (const auto& s : seeds) {
    json print = printSettings(s.layout);
    json company = {
        {"id", s.id},
        {"tradeName", s.tradeName},
        {"legalName", s.legalName},
        {"nif", s.nif},
        {"address", s.address},
        {"city", s.city},
        {"province", s.province},
        {"phone", s.phone},
        {"email", s.email},
        {"brand", {{"primary", s.primary}, {"accent", s.accent}}},
        {"taxCode", "IVA14"},
        {"cashVat", false},
        {"regime", "general"},
        {"currency", "AOA"},
        {"documentLanguage", "pt"},
        {"withholdingRate", 6.5},
        {"modules", s.modules},
        {"bank", {{"bankName", s.bankName}, {"iban", s.iban}, {"swift", s.swift}}},
        {"taxRates", taxRates()},
        {"print", print},
        {"templates",
         json::array({{{"id", "sys-default"},
                       {"name", "Padrão Nimbora+"},
                       {"system", true},
                       {"print", print},
                       {"updatedAt", stamp}}})},
        {"activeTemplateId", "sys-default"},
        {"establishments", {"SEDE"}},
        {"einvoicing", s.verified},
        {"agtCertificate", ""},
        {"verified", s.verified},
    };
    if (s.website) company["website"] = s.website;
    if (s.einvoicingKey) company["einvoicingKey"] = s.einvoicingKey;
    out.push_back(std::move(company));
  }
  return out;
}

}  // namespace nimbora::companies
