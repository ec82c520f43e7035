// documentJsonLd: the document, its company and its lines in the schema.org vocabulary.
#include "client/output/json_ld.hpp"

#include <algorithm>

#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/output/pdf.hpp"

namespace nimbora::output {

namespace {

using json = nlohmann::ordered_json;
namespace doc = nimbora::documents;

constexpr const char* kSchema = "https://schema.org";
// The NIF that marks a final consumer. It is matched in customer and is also the taxID written for
// such a buyer.
constexpr const char* kFinalConsumerNif = "999999999";
constexpr const char* kFinalConsumer = "Consumidor Final";

// True for empty and whitespace-only text, so optional fields holding only spaces are left out
// rather than written blank.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Builds a schema.org PropertyValue. unitText is added only for a non-empty unit, so plain labels
// such as the exemption code carry none.
json property(std::string_view name, json value, std::string_view unit = {}) {
  json p = {{"@type", "PropertyValue"}, {"name", name}, {"value", std::move(value)}};
  if (!unit.empty()) p["unitText"] = unit;
  return p;
}

// The issuing company as an Organization. The NIF fills both taxID and vatID, and the country is
// always AO. Legal and trade names are written even when blank, while e-mail, phone and website
// appear only when non-blank.
json provider(const companies::Company& company) {
  const auto& id = company.identity;
  json address = {{"@type", "PostalAddress"},
                  {"streetAddress", id.address},
                  {"addressLocality", id.city},
                  {"addressRegion", id.province},
                  {"addressCountry", "AO"}};
  json org = {{"@type", "Organization"},
              {"name", id.legalName},
              {"alternateName", id.tradeName},
              {"taxID", id.nif},
              {"vatID", id.nif},
              {"address", std::move(address)}};
  if (!blank(id.email)) org["email"] = id.email;
  if (!blank(id.phone)) org["telephone"] = id.phone;
  if (id.website && !blank(*id.website)) org["url"] = *id.website;
  return org;
}

json customer(const doc::Document& d, const JsonLdExtras& extras) {
  // The NIF is trimmed before the test, so one made only of spaces counts as absent.
  const std::string nif = d.customerNif ? core::jsTrim(*d.customerNif) : std::string();
  // No NIF, or the final consumer's NIF, makes the buyer a Person. It is named "Consumidor Final"
  // when the name is blank and is never given an address.
  if (nif.empty() || nif == kFinalConsumerNif) {
    return {{"@type", "Person"},
            {"name", blank(d.customerName) ? std::string(kFinalConsumer) : d.customerName},
            {"taxID", kFinalConsumerNif}};
  }
  // A customer with its own NIF becomes an Organization. Its address is taken from extras only,
  // and only when non-blank.
  json org = {{"@type", "Organization"}, {"name", d.customerName}, {"taxID", nif}};
  if (extras.customerAddress && !blank(*extras.customerAddress)) org["address"] = *extras.customerAddress;
  return org;
}

// Turns one document line into an OrderItem. position is the 1-based number the caller passes, and
// the line's kind chooses between Service and Product.
json orderItem(const doc::DocumentLine& line, std::size_t position, const std::string& currency) {
  json item = {{"@type", line.kind == doc::LineKind::service ? "Service" : "Product"}, {"name", line.description}};
  if (line.code && !blank(*line.code)) item["sku"] = *line.code;
  json props = json::array();
  props.push_back(property("Preço unitário", doc::roundMoney(line.unitPrice), currency));
  props.push_back(property("Desconto", line.discountPct, "%"));
  props.push_back(property("IVA", line.taxRate, "%"));
  if (line.exemptionCode && !blank(*line.exemptionCode)) props.push_back(property("Motivo de isenção", *line.exemptionCode));
  // The net amount comes from lineNet at this point. Money values use the document currency as
  // their unit, while rates use "%".
  props.push_back(property("Valor da linha sem IVA", doc::lineNet(line), currency));
  return {{"@type", "OrderItem"},
          {"orderItemNumber", position},
          {"orderQuantity", {{"@type", "QuantitativeValue"}, {"value", line.quantity}, {"unitText", line.unit}}},
          {"orderedItem", std::move(item)},
          {"additionalProperty", std::move(props)}};
}

}  // namespace

json documentJsonLd(const doc::Document& d, const companies::Company& company, std::string_view publicSiteUrl,
                    const JsonLdExtras& extras) {
  // The type's metadata is read by the enum's numeric value, so documentTypes must list the types
  // in enum order.
  const auto& type = doc::documentTypes[static_cast<std::size_t>(d.type)];
  const auto& status = doc::statusInfo(d.status);
  const std::string typeName(type.pt);
  // ordered_json keeps insertion order, so @context and @type lead the output.
  json out = {{"@context", kSchema},
              {"@type", type.schemaType},
              {"additionalType", std::string(publicSiteUrl) + "/vocabulario#" + std::string(type.code)},
              {"name", typeName + " " + d.fullNumber},
              {"identifier", d.fullNumber},
              {"category", typeName},
              {"description", type.definition},
              {"inLanguage", "pt-AO"}};
  if (extras.url) out["url"] = *extras.url;
  out["dateCreated"] = d.issueDate;
  // A due date is written only for types whose schema type is Invoice, and only when it is
  // non-blank.
  if (type.schemaType == "Invoice" && !blank(d.dueDate)) out["paymentDueDate"] = d.dueDate;
  // The status's payment state, when it has one, is written as a full schema.org address.
  if (status.paymentStatus) out["paymentStatus"] = std::string(kSchema) + "/" + std::string(*status.paymentStatus);
  if (d.paymentMethod && !blank(*d.paymentMethod)) out["paymentMethod"] = *d.paymentMethod;
  out["provider"] = provider(company);
  out["customer"] = customer(d, extras);
  const double total = doc::roundMoney(d.total);
  out["totalPaymentDue"] = {{"@type", "PriceSpecification"},
                            {"price", total},
                            {"priceCurrency", d.currency},
                            {"valueAddedTaxIncluded", true}};
  // The outstanding amount is given only once something is paid, and it is clamped at zero. A
  // total of 1000 with 400 paid gives 600; with 1200 paid it gives 0.
  if (d.paid > 0)
    out["minimumPaymentDue"] = {
        {"@type", "MonetaryAmount"}, {"value", doc::roundMoney(std::max(0.0, total - d.paid))}, {"currency", d.currency}};
  json items = json::array();
  // Lines are numbered from 1, in document order.
  for (std::size_t i = 0; i < d.lines.size(); ++i) items.push_back(orderItem(d.lines[i], i + 1, d.currency));
  out["referencesOrder"] = {{"@type", "Order"}, {"orderDate", d.issueDate}, {"orderedItem", std::move(items)}};

  json props = json::array();
  props.push_back(property("Tipo de documento (AGT/SAF-T)", type.code));
  props.push_back(property("Estado", status.pt));
  props.push_back(property("Valor sem impostos", doc::roundMoney(d.net), d.currency));
  props.push_back(property("Impostos", doc::roundMoney(d.tax), d.currency));
  // AOA documents need no rate, so the rate is listed only for other currencies.
  if (d.currency != "AOA") props.push_back(property("Câmbio para AOA", d.exchangeRate));
  if (d.withholdingRate > 0) props.push_back(property("Retenção na fonte", d.withholdingRate, "%"));
  if (d.vatWithholdingPct) props.push_back(property("IVA cativo", *d.vatWithholdingPct, "%"));
  if (extras.relatedNumber && !blank(*extras.relatedNumber)) props.push_back(property("Documento de origem", *extras.relatedNumber));
  // A void reason is listed only while the status is void, even if a reason is stored.
  if (d.status == doc::DocumentStatus::void_ && d.voidReason && !blank(*d.voidReason))
    props.push_back(property("Motivo da anulação", *d.voidReason));
  // Only the first four characters of the signature hash are exposed.
  if (d.hash && !d.hash->empty()) props.push_back(property("Assinatura (hash)", d.hash->substr(0, 4)));
  out["additionalProperty"] = std::move(props);
  return out;
}

// Drops the last four characters of pdfFileName's result and appends ".jsonld", so it relies on
// that name ending in a four-character extension.
std::string jsonLdFileName(std::string_view fullNumber) {
  std::string name = pdfFileName(fullNumber);
  return name.substr(0, name.size() - 4) + ".jsonld";
}

}  // namespace nimbora::output
