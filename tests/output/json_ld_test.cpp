// A document as schema.org JSON-LD: the customer, the money, the lines and the properties.
#include <gtest/gtest.h>

#include "client/output/json_ld.hpp"

using namespace nimbora;
using namespace nimbora::output;
using documents::DocumentStatus;
using documents::DocumentType;

namespace {

// The blank phone lets the test check that an empty field is left out of the provider.
companies::Company company() {
  companies::Company c;
  c.identity = {.tradeName = "Kianda",
                .legalName = "Kianda Comércio, Lda.",
                .nif = "5000000000",
                .address = "Rua 1",
                .city = "Luanda",
                .province = "Luanda",
                .phone = "",
                .email = "geral@kianda.example"};
  return c;
}

// Status partial with 1000 paid of a 3578.004 total. The service line's 1000.004 price tests
// rounding to cents. The book line has only an exemption code and no rate.
documents::Document invoice() {
  documents::Document d;
  d.type = DocumentType::FT;
  d.fullNumber = "FT FT2601S1N/12";
  d.status = DocumentStatus::partial;
  d.issueDate = "2026-03-05";
  d.dueDate = "2026-04-04";
  d.customerName = "Maria Kiala";
  documents::DocumentLine service;
  service.kind = documents::LineKind::service;
  service.description = "Instalação";
  service.quantity = 3;
  service.unit = "Hora";
  service.unitPrice = 1000.004;
  service.discountPct = 10;
  service.taxRate = 14;
  documents::DocumentLine book;
  book.code = "LIV-1";
  book.description = "Manual";
  book.quantity = 1;
  book.unitPrice = 500;
  book.exemptionCode = "M10";
  d.lines = {service, book};
  d.net = 3200;
  d.tax = 378;
  d.total = 3578.004;
  d.paid = 1000;
  d.hash = "kT3qZ9";
  return d;
}

// Collects each property's "name", in order, so lists compare as plain strings.
std::vector<std::string> propertyNames(const nlohmann::ordered_json& props) {
  std::vector<std::string> names;
  for (const auto& p : props) names.push_back(p["name"]);
  return names;
}

}  // namespace

// Without a NIF, the customer is a Person with the final-consumer tax id, and the address passed
// in the options is dropped. An empty name with that id becomes "Consumidor Final". With a company
// NIF, the customer becomes an Organization and keeps the address.
TEST(DocumentJsonLd, CustomerWithoutNifIsAPersonAsTheFinalConsumer) {
  auto d = invoice();
  const auto j = documentJsonLd(d, company(), "https://nimbora.example", {.customerAddress = "Rua 2, Huambo"});
  EXPECT_EQ(j["customer"], (nlohmann::ordered_json{{"@type", "Person"}, {"name", "Maria Kiala"}, {"taxID", "999999999"}}))
      << "no address for a person";
  d.customerNif = "999999999";
  d.customerName = "";
  EXPECT_EQ(documentJsonLd(d, company(), "")["customer"]["name"], "Consumidor Final");
  d.customerNif = "5417000019";
  d.customerName = "Ngola, Lda.";
  EXPECT_EQ(documentJsonLd(d, company(), "", {.customerAddress = "Rua 2, Huambo"})["customer"],
            (nlohmann::ordered_json{{"@type", "Organization"}, {"name", "Ngola, Lda."}, {"taxID", "5417000019"},
                                    {"address", "Rua 2, Huambo"}}));
}

TEST(DocumentJsonLd, InvoiceMoneyLinesAndProperties) {
  const auto j = documentJsonLd(invoice(), company(), "https://nimbora.example",
                                {.url = "https://nimbora.example/f/abc", .relatedNumber = "PP PP2601/7"});
  EXPECT_EQ(j["@context"], "https://schema.org");
  // ordered_json keeps insertion order, so "@context" must be the first key written.
  EXPECT_EQ(j.begin().key(), "@context");
  EXPECT_EQ(j["@type"], "Invoice");
  // The base address is followed by "/vocabulario#" and the type code.
  EXPECT_EQ(j["additionalType"], "https://nimbora.example/vocabulario#FT");
  EXPECT_EQ(j["name"], "Fatura FT FT2601S1N/12");
  EXPECT_EQ(j["description"], "Venda a crédito: o cliente paga depois, com recibo.");
  EXPECT_EQ(j["url"], "https://nimbora.example/f/abc");
  EXPECT_EQ(j["paymentDueDate"], "2026-04-04");
  EXPECT_EQ(j["paymentStatus"], "https://schema.org/PaymentDue");
  // 3578.004 rounds to 3578.0 at cents. The minimum due is that total less the 1000 paid, which
  // gives 2578.0.
  EXPECT_EQ(j["totalPaymentDue"]["price"], 3578.0);
  EXPECT_EQ(j["minimumPaymentDue"]["value"], 2578.0);
  EXPECT_FALSE(j["provider"].contains("telephone")) << "a blank phone is left out";
  EXPECT_EQ(j["provider"]["address"]["addressCountry"], "AO");

  const auto& items = j["referencesOrder"]["orderedItem"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["orderItemNumber"], 1);
  EXPECT_EQ(items[0]["orderedItem"]["@type"], "Service");
  EXPECT_EQ(items[1]["orderedItem"]["@type"], "Product");
  EXPECT_EQ(items[1]["orderedItem"]["sku"], "LIV-1");
  EXPECT_EQ(propertyNames(items[0]["additionalProperty"]),
            (std::vector<std::string>{"Preço unitário", "Desconto", "IVA", "Valor da linha sem IVA"}));
  // 3 × 1000.004 = 3000.012; less 10% is 2700.0108; at cents, 2700.01.
  EXPECT_EQ(items[0]["additionalProperty"][3]["value"], 2700.01) << "3 × 1000.004 less 10 %, to cents";
  // An exempt line's fourth property is its exemption code instead of a line value.
  EXPECT_EQ(items[1]["additionalProperty"][3], (nlohmann::ordered_json{{"@type", "PropertyValue"}, {"name", "Motivo de isenção"}, {"value", "M10"}}));

  EXPECT_EQ(propertyNames(j["additionalProperty"]),
            (std::vector<std::string>{"Tipo de documento (AGT/SAF-T)", "Estado", "Valor sem impostos", "Impostos",
                                      "Documento de origem", "Assinatura (hash)"}));
  EXPECT_EQ(j["additionalProperty"][1]["value"], "Pago em parte");
  // Only the first four characters of the hash are shown.
  EXPECT_EQ(j["additionalProperty"][5]["value"], "kT3q");
}

TEST(DocumentJsonLd, OfferHasNoPaymentDueDateAndForeignCurrencyItsRate) {
  // A PP is an Offer, so it has no due date and no minimum payment. A foreign currency adds the
  // exchange-rate property in fifth place.
  auto d = invoice();
  d.type = DocumentType::PP;
  d.status = DocumentStatus::pending;
  d.paid = 0;
  d.currency = "USD";
  d.exchangeRate = 850;
  const auto j = documentJsonLd(d, company(), "");
  EXPECT_EQ(j["@type"], "Offer");
  EXPECT_FALSE(j.contains("paymentDueDate"));
  EXPECT_FALSE(j.contains("minimumPaymentDue"));
  EXPECT_EQ(j["additionalProperty"][4]["name"], "Câmbio para AOA");
  // Blanks and slashes in the number become underscores, and ".jsonld" is appended.
  EXPECT_EQ(jsonLdFileName("FT FT2601S1N/12"), "FT_FT2601S1N_12.jsonld");
}
