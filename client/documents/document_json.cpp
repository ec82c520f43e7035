// Documents in the client's JSON shape: the lines and withholdings columns hold these forms, and
// pages, the offline copy and the backend exchange them.
#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/documents/document.hpp"

namespace nimbora::documents {

using nlohmann::json;

namespace {

std::optional<std::string> optText(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The fallback applies both when the key is missing and when its value is not a string, so a
// numeric "series" reads as the empty string.
std::string text(const json& o, const char* key, std::string fallback = {}) {
  return optText(o, key).value_or(std::move(fallback));
}

// Unlike optText, a string value is also accepted here and parsed as a number.
std::optional<double> optNumber(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  // Numeric columns may arrive as text.
  if (it->is_string()) {
    // std::stod skips leading blanks and throws on empty, non-numeric or out-of-range text, which
    // lands in the catch. The value is accepted only when every character was consumed: "12.5"
    // gives 12.5, while "12abc" stops after 2 of 5 characters and yields nullopt.
    try {
      std::size_t used = 0;
      const std::string s = it->get<std::string>();
      const double d = std::stod(s, &used);
      if (used == s.size()) return d;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

double number(const json& o, const char* key, double fallback = 0) { return optNumber(o, key).value_or(fallback); }

// Only a JSON true or false counts. The string "true" or the number 1 both give the fallback.
bool boolean(const json& o, const char* key, bool fallback = false) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// An empty optional leaves the key out of the object instead of writing null, and the readers
// below treat a missing key as nullopt.
void putOpt(json& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

// Missing fields become empty strings and a zero amount. nlohmann's find returns end() on a
// non-object, so a non-object element yields an all-default entry rather than throwing.
WithholdingEntry withholdingFromJson(const json& v) {
  return {text(v, "type"), text(v, "description"), number(v, "amount")};
}

// A missing "type" reaches documentTypeFromCode as an empty code, and an unrecognised code throws
// a validation AppError, so no document or input is built without a known type.
DocumentType typeFrom(const json& o) {
  const std::string code = text(o, "type");
  auto t = documentTypeFromCode(code);
  if (!t) throw core::AppError("Tipo de documento desconhecido: " + code + ".", core::codes::validation);
  return *t;
}

// The fields a document and a document input share, written and read alike.
template <class T>
void putShared(json& j, const T& d) {
  j["type"] = codeOf(d.type);
  j["series"] = d.series;
  j["customerId"] = d.customerId;
  j["issueDate"] = d.issueDate;
  j["dueDate"] = d.dueDate;
  j["currency"] = d.currency;
  j["exchangeRate"] = d.exchangeRate;
  j["lines"] = linesToJson(d.lines);
  j["globalDiscountPct"] = d.globalDiscountPct;
  j["withholdingRate"] = d.withholdingRate;
  putOpt(j, "withholdingType", d.withholdingType);
  if (d.vatWithholdingPct) j["vatWithholdingPct"] = *d.vatWithholdingPct;
  putOpt(j, "notes", d.notes);
  putOpt(j, "paymentMethod", d.paymentMethod);
  putOpt(j, "relatedTo", d.relatedTo);
}

// Reads the keys putShared writes, so a field added to one must be added to the other for round
// trips to hold. Currency defaults to "AOA" and exchangeRate to 1 when absent.
template <class T>
void readShared(const json& v, T& d) {
  d.type = typeFrom(v);
  d.series = text(v, "series");
  d.customerId = text(v, "customerId");
  d.issueDate = text(v, "issueDate");
  d.dueDate = text(v, "dueDate");
  d.currency = text(v, "currency", "AOA");
  d.exchangeRate = number(v, "exchangeRate", 1);
  // Lines are replaced only when the key exists, so a missing key keeps whatever the target
  // already holds. A present non-array value gives an empty list.
  if (auto it = v.find("lines"); it != v.end()) d.lines = linesFromJson(*it);
  d.globalDiscountPct = number(v, "globalDiscountPct");
  d.withholdingRate = number(v, "withholdingRate");
  d.withholdingType = optText(v, "withholdingType");
  d.vatWithholdingPct = optNumber(v, "vatWithholdingPct");
  d.notes = optText(v, "notes");
  d.paymentMethod = optText(v, "paymentMethod");
  d.relatedTo = optText(v, "relatedTo");
}

}  // namespace

// A non-object gives a default ExtraTax. An unknown or missing type code falls back to
// ExtraTaxType::IS instead of failing.
ExtraTax extraTaxFromJson(const json& v) {
  ExtraTax t;
  if (!v.is_object()) return t;
  t.type = extraTaxTypeFromCode(text(v, "type")).value_or(ExtraTaxType::IS);
  t.code = optText(v, "code");
  t.label = optText(v, "label");
  t.rate = optNumber(v, "rate");
  t.amount = optNumber(v, "amount");
  t.exemptionCode = optText(v, "exemptionCode");
  return t;
}

json toJson(const ExtraTax& t) {
  json j = {{"type", extraTaxTypeCode(t.type)}};
  putOpt(j, "code", t.code);
  putOpt(j, "label", t.label);
  if (t.rate) j["rate"] = *t.rate;
  if (t.amount) j["amount"] = *t.amount;
  putOpt(j, "exemptionCode", t.exemptionCode);
  return j;
}

// Optional fields are left out when empty. An extraTaxes optional holding an empty vector is still
// written as [], which keeps it apart from absent.
json toJson(const DocumentLine& line) {
  json j = {{"id", line.id},
            {"description", line.description},
            {"quantity", line.quantity},
            {"unit", line.unit},
            {"unitPrice", line.unitPrice},
            {"discountPct", line.discountPct},
            {"taxRate", line.taxRate}};
  putOpt(j, "itemId", line.itemId);
  putOpt(j, "code", line.code);
  if (line.kind) j["kind"] = lineKindCode(*line.kind);
  if (line.extraTaxes) {
    json list = json::array();
    for (const auto& t : *line.extraTaxes) list.push_back(toJson(t));
    j["extraTaxes"] = std::move(list);
  }
  putOpt(j, "exemptionCode", line.exemptionCode);
  return j;
}

DocumentLine lineFromJson(const json& v) {
  DocumentLine line;
  if (!v.is_object()) return line;
  line.id = text(v, "id");
  line.itemId = optText(v, "itemId");
  line.code = optText(v, "code");
  if (auto k = optText(v, "kind")) line.kind = lineKindFromCode(*k);
  // Entries that are not objects are dropped. An array that is present but empty still sets
  // extraTaxes to an empty list.
  if (auto it = v.find("extraTaxes"); it != v.end() && it->is_array()) {
    std::vector<ExtraTax> taxes;
    for (const auto& t : *it)
      if (t.is_object()) taxes.push_back(extraTaxFromJson(t));
    line.extraTaxes = std::move(taxes);
  }
  line.description = text(v, "description");
  line.quantity = number(v, "quantity");
  // Lines without a unit read as "Un".
  line.unit = text(v, "unit", "Un");
  line.unitPrice = number(v, "unitPrice");
  line.discountPct = number(v, "discountPct");
  line.taxRate = number(v, "taxRate");
  line.exemptionCode = optText(v, "exemptionCode");
  return line;
}

json linesToJson(const std::vector<DocumentLine>& lines) {
  json out = json::array();
  for (const auto& l : lines) out.push_back(toJson(l));
  return out;
}

// A non-array value gives no lines. A non-object element still produces a default line, so the
// count matches the input array.
std::vector<DocumentLine> linesFromJson(const json& value) {
  std::vector<DocumentLine> out;
  if (!value.is_array()) return out;
  out.reserve(value.size());
  for (const auto& v : value) out.push_back(lineFromJson(v));
  return out;
}

json toJson(const WithholdingEntry& e) { return {{"type", e.type}, {"description", e.description}, {"amount", e.amount}}; }

json toJson(const ReceiptSource& s) { return {{"documentId", s.documentId}, {"amount", s.amount}}; }

json toJson(const Document& d) {
  // Unlike the putOpt fields, number and customerNif are always present and written as explicit
  // null when empty.
  json j = {{"id", d.id},
            {"year", d.year},
            {"number", d.number ? json(*d.number) : json(nullptr)},
            {"fullNumber", d.fullNumber},
            {"status", statusCode(d.status)},
            {"agtStatus", agtStatusCode(d.agtStatus)},
            {"customerName", d.customerName},
            {"customerNif", d.customerNif ? json(*d.customerNif) : json(nullptr)},
            {"paid", d.paid},
            {"total", d.total},
            {"net", d.net},
            {"tax", d.tax},
            {"printCount", d.printCount},
            {"simulated", d.simulated},
            {"createdBy", d.createdBy},
            {"createdAt", d.createdAt}};
  putShared(j, d);
  putOpt(j, "agtMessage", d.agtMessage);
  if (d.withholdings) {
    json list = json::array();
    for (const auto& e : *d.withholdings) list.push_back(toJson(e));
    j["withholdings"] = std::move(list);
  }
  putOpt(j, "hash", d.hash);
  putOpt(j, "voidReason", d.voidReason);
  putOpt(j, "voidedAt", d.voidedAt);
  if (d.receiptSources) {
    json list = json::array();
    for (const auto& s : *d.receiptSources) list.push_back(toJson(s));
    j["receiptSources"] = std::move(list);
  }
  if (d.contingency) j["contingency"] = *d.contingency;
  putOpt(j, "issuedAt", d.issuedAt);
  putOpt(j, "correctsId", d.correctsId);
  putOpt(j, "rejectedDocumentNo", d.rejectedDocumentNo);
  return j;
}

// Only a non-object, an unknown type or an unknown status throws. Every other field falls back to
// a default.
Document documentFromJson(const json& v) {
  if (!v.is_object()) throw core::AppError("Documento inválido.", core::codes::validation);
  Document d;
  d.id = text(v, "id");
  readShared(v, d);
  d.year = static_cast<int>(number(v, "year"));
  // The number may arrive as text such as "42". The cast truncates toward zero, so 7.9 becomes 7.
  if (auto n = optNumber(v, "number")) d.number = static_cast<long long>(*n);
  d.fullNumber = text(v, "fullNumber", "Rascunho");
  // A missing status reads as "draft", but an unrecognised code throws. agtStatus below instead
  // falls back to not_applicable.
  const std::string status = text(v, "status", "draft");
  auto st = documentStatusFromCode(status);
  if (!st) throw core::AppError("Estado de documento desconhecido: " + status + ".", core::codes::validation);
  d.status = *st;
  d.agtStatus = agtStatusFromCode(text(v, "agtStatus")).value_or(AgtStatus::not_applicable);
  d.agtMessage = optText(v, "agtMessage");
  d.customerName = text(v, "customerName");
  d.customerNif = optText(v, "customerNif");
  // An empty array leaves withholdings unset, so toJson then omits the key rather than writing [].
  if (auto it = v.find("withholdings"); it != v.end() && it->is_array() && !it->empty()) {
    std::vector<WithholdingEntry> list;
    for (const auto& e : *it) list.push_back(withholdingFromJson(e));
    d.withholdings = std::move(list);
  }
  d.hash = optText(v, "hash");
  d.paid = number(v, "paid");
  d.total = number(v, "total");
  d.net = number(v, "net");
  d.tax = number(v, "tax");
  d.voidReason = optText(v, "voidReason");
  d.voidedAt = optText(v, "voidedAt");
  // receiptSources is set even for an empty array, unlike withholdings.
  if (auto it = v.find("receiptSources"); it != v.end() && it->is_array()) {
    std::vector<ReceiptSource> list;
    for (const auto& s : *it) list.push_back({text(s, "documentId"), number(s, "amount")});
    d.receiptSources = std::move(list);
  }
  d.printCount = static_cast<int>(number(v, "printCount"));
  // Only a JSON true sets contingency. False or a missing key leaves it unset, so a stored false
  // does not survive a round trip.
  if (auto it = v.find("contingency"); it != v.end() && it->is_boolean() && it->get<bool>()) d.contingency = true;
  d.simulated = boolean(v, "simulated");
  d.createdBy = text(v, "createdBy");
  d.createdAt = text(v, "createdAt");
  d.issuedAt = optText(v, "issuedAt");
  d.correctsId = optText(v, "correctsId");
  d.rejectedDocumentNo = optText(v, "rejectedDocumentNo");
  return d;
}

// Writes the shared fields, plus id and corrects only when they are set.
json toJson(const DocumentInput& in) {
  json j = json::object();
  putShared(j, in);
  putOpt(j, "id", in.id);
  putOpt(j, "corrects", in.corrects);
  return j;
}

// The id is optional here, and absent for an input that has no id yet.
DocumentInput documentInputFromJson(const json& v) {
  if (!v.is_object()) throw core::AppError("Documento inválido.", core::codes::validation);
  DocumentInput in;
  in.id = optText(v, "id");
  readShared(v, in);
  in.corrects = optText(v, "corrects");
  return in;
}

}  // namespace nimbora::documents
