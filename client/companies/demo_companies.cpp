// The demo companies. Names, tax numbers, addresses, contacts and banks are made up;
// e-mail and web addresses use the reserved ".example" domain.
#include "client/companies/demo_companies.hpp"

namespace nimbora::companies {

namespace {

// Builds Modules by aggregate initialization, so the argument order must match the order in which
// Modules declares its members.
Modules modules(bool invoicing, bool inventory, bool purchases, bool treasury, bool saft, bool accounting) {
  return {invoicing, inventory, purchases, treasury, saft, accounting};
}

// One flat row per demo company. The pointer fields point at string literals in the seeds array,
// which lives for the whole loop.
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
  PaperLayout layout;
  Modules modules;
  const char* bankName;
  const char* iban;
  const char* swift;
  bool verified;              // also e-invoicing activated
  const char* einvoicingKey;  // masked display value, may be null
};

}  // namespace

// Each company starts from newCompany with the seed's core identity, and the other fields are then
// overwritten from the seed. Anything the seed does not set keeps the value newCompany gave it.
std::vector<Company> demoCompanies(core::TimePoint now) {
  const std::string stamp = core::isoTimestamp(now);
  const CompanySeed seeds[] = {
      {"t-kianda", "Kianda Comércio e Serviços", "Kianda Comércio e Serviços, Lda.", "5000000011",
       "Rua das Acácias Rubras, 14, Talatona", "Luanda", "Luanda", "+244 900 000 101", "geral@kianda.example",
       "https://kianda.example", "#0a7d65", "#f26b1d", PaperLayout::classic, modules(true, true, true, false, true, true),
       "Banco Horizonte de Angola", "AO34009900001234567810112", "BHZAAOLU", true, "••••••••••••7K2Q"},
      {"t-mulemba", "Mulemba Tecnologias", "Mulemba Tecnologias, S.A.", "5000000029",
       "Avenida da Restinga Velha, 220", "Benguela", "Benguela", "+244 900 000 202", "contacto@mulemba.example",
       nullptr, "#1d4f91", "#f2a900", PaperLayout::modern, modules(true, false, false, true, true, true),
       "Banco Imbondeiro Comercial", "AO95009800004567123420113", "BIMCAOLU", true, "••••••••••••3F9A"},
      {"t-palanca", "Palanca Distribuição Alimentar", "Palanca Distribuição Alimentar, Lda.", "5000000037",
       "Estrada do Planalto Novo, km 4", "Huambo", "Huambo", "+244 900 000 303", "vendas@palanca.example", nullptr,
       "#7b2d26", "#2a9d8f", PaperLayout::compact, modules(true, true, true, false, true, true), "Banco Rio Kwanza",
       "AO66009700007890456130114", "BRKWAOLU", true, "••••••••••••M4T8"},
      {"t-tundavala", "Tundavala Consultoria", "Tundavala Consultoria, Lda.", "5000000045",
       "Rua do Miradouro Alto, 7", "Lubango", "Huíla", "+244 900 000 404", "geral@tundavala.example", nullptr,
       "#0a7d65", "#f26b1d", PaperLayout::classic, modules(true, true, true, true, true, true), "Banco Horizonte de Angola",
       "AO62009600003210987640115", "BHZAAOLU", false, nullptr},
  };
  std::vector<Company> out;
  for (const auto& s : seeds) {
    // Designated initializers must follow the declaration order of newCompany's parameter struct,
    // or the code does not compile.
    Company c = newCompany({.id = s.id, .legalName = s.legalName, .nif = s.nif, .email = s.email, .address = s.address,
                            .phone = s.phone},
                           now);
    c.identity.tradeName = s.tradeName;
    c.identity.city = s.city;
    c.identity.province = s.province;
    // A null website or einvoicingKey in the seed leaves that optional as newCompany set it.
    if (s.website) c.identity.website = s.website;
    c.brand = {s.primary, s.accent};
    c.modules = s.modules;
    c.bank = {.bankName = s.bankName, .iban = s.iban, .swift = s.swift};
    c.print = defaultPrintSettings(s.layout);
    // Requires newCompany to create at least one template. The first template's print settings are
    // replaced so they match the seeded layout instead of the layout newCompany chose.
    c.templates.front().print = c.print;
    // The seed's verified flag drives both e-invoicing and verification. The one unverified seed
    // therefore has e-invoicing off and no key.
    c.agt.einvoicing = s.verified;
    if (s.einvoicingKey) c.agt.einvoicingKey = s.einvoicingKey;
    c.verified = s.verified;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace nimbora::companies
