/*
 * Builds the printed-page benchmarks' test document once, in the constructor: a company with bank
 * details, a deployment carrying the lookup address, and a 20-line pending invoice with 6.5 %
 * withholding and a 2 % global discount. values() then derives the page values from these three
 * members, so the HTML and PDF benchmarks draw the same data.
 */
#pragma once
// The 20-line invoice the printed-page benchmarks draw (HTML and PDF): a company with a bank,
// withholding, a global discount, some exempt lines.
#include <optional>
#include <string>

#include "client/companies/company.hpp"
#include "client/output/paper.hpp"

namespace nimbora::bench {

struct PaperFixture {
  companies::Company tenant;
  output::PaperData data;
  core::Deployment deployment;
  PaperFixture() {
    tenant = companies::newCompany({"t-1", "Kianda Comércio e Serviços, Lda.", "5000000011", "geral@kianda.example",
                                    "Rua das Acácias Rubras, 14", "+244 900 000 101"},
                                   core::TimePoint{});
    tenant.bank = {.bankName = "Banco Horizonte", .iban = "AO06000000001234567890123", .swift = "BHZAAOLU"};
    deployment.agtLookupUrl = "https://agt.example/facturacao-eletronica/consultar-fe";
    data.type = documents::DocumentType::FT;
    data.fullNumber = "FT FT2601S1N/12";
    data.status = documents::DocumentStatus::pending;
    data.issueDate = "2026-03-05";
    data.issuedAt = "2026-03-05T10:15:00Z";
    data.dueDate = "2026-04-04";
    data.customerName = "Soluções Ngola, Lda.";
    data.customerNif = "5417000019";
    data.customerAddress = "Avenida 4 de Fevereiro, 82, Luanda";
    data.withholdingRate = 6.5;
    data.withholdingType = "II";
    data.globalDiscountPct = 2;
    data.notes = "Pagamento por transferência bancária.";
    data.hash = "kT3q";
    for (int i = 0; i < 20; ++i) {
      documents::DocumentLine l;
      l.description = "Serviço de manutenção preventiva " + std::to_string(i + 1);
      l.quantity = 1 + i % 4;
      l.unitPrice = 12500 + 730 * i;
      l.discountPct = i % 5 == 0 ? 10 : 0;
      l.taxRate = i % 7 == 6 ? 0 : 14;
      if (l.taxRate == 0) l.exemptionCode = "M10";
      data.lines.push_back(l);
    }
  }
  // The options point at this fixture's own deployment, so the fixture must outlive the call; an
  // empty layout leaves the choice to derivePaper.
  output::PaperValues values(std::optional<output::PaperLayout> layout = std::nullopt) const {
    output::PaperOptions options;
    options.deployment = &deployment;
    options.layout = layout;
    return output::derivePaper(tenant, data, options);
  }
};

}  // namespace nimbora::bench
