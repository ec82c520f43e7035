// Rules of the catalogue that need nothing but their arguments: kinds, automatic codes, name
// similarity, further-tax labels and the client shape of a product.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "client/core/format.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/rules.hpp"
#include "client/products/items.hpp"

namespace nimbora::products {

namespace {

// Only the ASCII letters A to Z are changed, so the bytes of a multi-byte UTF-8 character pass
// through untouched; it is used only to compare code prefixes.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty view gives false, so a bare prefix such as "P" never counts as a numbered code. Only
// the ASCII digits 0 to 9 are accepted.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Code points of UTF-8 text (trigrams are of characters, not bytes).
std::u32string codepoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the sequence length. A stray continuation byte (0x80 to 0xBF) is taken as
    // a one-byte character holding its own value. A sequence cut off at the end keeps the bits it
    // has, and the loop then ends because i passes the size.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::set<std::u32string> trigrams(std::string_view name) {
  // Two spaces in front and one behind let the start of a name count twice as much as its end. For
  // example "ab" becomes "  ab ", which gives the trigrams "  a", " ab" and "ab ". The set keeps a
  // repeated trigram only once.
  std::u32string padded = U"  " + codepoints(documents::lowerText(name)) + U" ";
  std::set<std::u32string> out;
  for (std::size_t i = 0; i + 3 <= padded.size(); ++i) out.insert(padded.substr(i, 3));
  return out;
}

// 0.3 -> "0,3%", 100 -> "100%".
std::string percent(double v) { return documents::percentText(v); }

}  // namespace

// The return after the switch covers an enum value outside the three named kinds.
std::string_view itemKindLabel(ItemKind kind) {
  switch (kind) {
    case ItemKind::product: return "Físico";
    case ItemKind::digital: return "Digital";
    case ItemKind::service: return "Serviço";
  }
  return "Físico";
}

char codePrefix(ItemKind kind) {
  switch (kind) {
    case ItemKind::product: return 'P';
    case ItemKind::digital: return 'D';
    case ItemKind::service: return 'S';
  }
  return 'P';
}

// Every field is set, so applying these changes overwrites the whole stored product. A missing
// exemption code becomes "" rather than staying unset. Stock is not carried over, and an empty
// further-tax list stays unset.
ItemChanges fullChanges(const Item& item) {
  ItemChanges c;
  c.code = item.code;
  c.name = item.name;
  c.kind = item.kind;
  c.unit = item.unit;
  c.price = item.price;
  c.taxRateId = item.taxRateId;
  c.exemptionCode = item.exemptionCode.value_or("");
  c.minStock = item.minStock;
  c.active = item.active;
  if (item.extraTaxes && !item.extraTaxes->empty()) c.extraTaxes = item.extraTaxes;
  return c;
}

// The code is trimmed, then needs at least 5 characters: a P, S or D in either case followed only
// by digits. For example "p0012" passes, while "P12" and "X0001" do not. The prefix is not matched
// against the product's kind.
bool isAutomaticCode(std::string_view code) {
  const std::string t = core::jsTrim(code);
  if (t.size() < 5) return false;
  const char p = lowerAscii(t[0]);
  return (p == 'p' || p == 's' || p == 'd') && allDigits(std::string_view(t).substr(1));
}

// Only codes whose trimmed text is this kind's prefix (case ignored) followed by digits take part.
// For example, for a product with codes {"P0009", "p0120", "S0500", "PX1"}, the largest number is
// 120 and the result is "P0121". With no matching code the result is "P0001". A number past four
// digits keeps its length, so 12345 gives "P12346".
std::string nextItemCode(ItemKind kind, std::span<const std::string> codes) {
  const char prefix = codePrefix(kind);
  // Numbers of any length count; a run too long for 64 bits still counts as its largest value.
  unsigned long long largest = 0;
  for (const auto& c : codes) {
    const std::string t = core::jsTrim(c);
    if (t.size() < 2 || lowerAscii(t[0]) != lowerAscii(prefix)) continue;
    const std::string_view digits = std::string_view(t).substr(1);
    if (!allDigits(digits)) continue;
    unsigned long long n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // ~0ULL - 1 is used rather than the maximum so that largest + 1 below cannot wrap around to 0.
    if (ec == std::errc::result_out_of_range) n = ~0ULL - 1;
    (void)ptr;
    largest = std::max(largest, n);
  }
  std::string number = std::to_string(largest + 1);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return std::string(1, prefix) + number;
}

// The result is the Jaccard ratio of the two trigram sets, shared over all distinct. For example
// "cafe" has 5 trigrams and "cafes" has 6; they share 4 ("  c", " ca", "caf", "afe"), so the ratio
// is 4 / 7, about 0.57.
double nameSimilarity(std::string_view a, std::string_view b) {
  const auto x = trigrams(a), y = trigrams(b);
  std::size_t common = 0;
  for (const auto& t : x) common += y.count(t);
  const std::size_t all = x.size() + y.size() - common;
  return all == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(all);
}

// Quantities are summed per item id, in the order each id first appears. Lines without an item or
// with a non-finite quantity are skipped. Only physical products are checked, and a product with
// no stock counts as 0. The result points into `items`, which must outlive it. For example, lines
// A 3, B 1 and A 2 with A's stock at 4 give one shortfall: A, 4 held, 5 wanted.
std::vector<StockShortfall> stockShortfalls(const std::vector<documents::DocumentLine>& lines,
                                            const std::vector<Item>& items) {
  std::vector<StockShortfall> out;
  std::vector<std::pair<std::string, double>> wanted;  // item id, quantity; first named first
  for (const auto& l : lines) {
    if (!l.itemId || !std::isfinite(l.quantity)) continue;
    auto it = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == *l.itemId; });
    if (it == wanted.end()) wanted.emplace_back(*l.itemId, l.quantity);
    else it->second += l.quantity;
  }
  for (const auto& [id, quantity] : wanted) {
    auto item = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
    if (item == items.end() || item->kind != ItemKind::product) continue;
    const double stock = item->stock.value_or(0);
    if (stock < quantity) out.push_back({&*item, stock, quantity});
  }
  return out;
}

// Any one of the three is enough. An exemption code that is an empty string does not count.
bool extraTaxComplete(const ExtraTax& tax) {
  return (tax.exemptionCode && !tax.exemptionCode->empty()) || tax.rate.has_value() || tax.amount.has_value();
}

// Both results are rounded to cents. For example 1000 at 14 gives 1140, and 1140 back at 14 gives
// 1000. Other prices can come back a cent off after a round trip.
double priceWithVat(double price, double rate) { return core::jsRound(price * (1 + rate / 100) * 100) / 100; }
double priceWithoutVat(double gross, double rate) { return core::jsRound(gross / (1 + rate / 100) * 100) / 100; }

// A change of type drops every earlier choice. CEOC starts at rate 0, so extraTaxComplete already
// accepts it.
ExtraTax withType(ExtraTax tax, ExtraTaxType type) {
  tax.type = type;
  tax.code.reset();
  tax.rate.reset();
  tax.amount.reset();
  tax.exemptionCode.reset();
  if (type == ExtraTaxType::CEOC) tax.rate = 0;
  return tax;
}

// A stamp-duty row carries either a rate or a fixed amount, and the entry keeps exactly one of
// them. An exemption code already on the entry stays.
ExtraTax withStampDuty(ExtraTax tax, const StampDutyRow& row) {
  tax.code = std::string(row.code);
  if (row.rate) {
    tax.rate = *row.rate;
    tax.amount.reset();
  } else {
    tax.rate.reset();
    tax.amount = row.amount;
  }
  return tax;
}

ExtraTax withIecTariff(ExtraTax tax, const IecTariffRow& row) {
  tax.code = std::string(row.code);
  tax.rate = row.rate;
  tax.amount.reset();
  return tax;
}

std::string_view extraTaxTypeLabel(ExtraTaxType type) {
  switch (type) {
    case ExtraTaxType::IS: return "Imposto de Selo";
    case ExtraTaxType::IEC: return "IEC";
    case ExtraTaxType::CEOC: return "CEOC";
  }
  return "Imposto de Selo";
}

std::string_view extraTaxTypeChoiceLabel(ExtraTaxType type) {
  switch (type) {
    case ExtraTaxType::IS: return "Imposto de Selo";
    case ExtraTaxType::IEC: return "Imposto Especial de Consumo";
    case ExtraTaxType::CEOC: return "Contribuição Especial (CEOC)";
  }
  return "Imposto de Selo";
}

// The suffix uses the first of these that is present: an exemption code, then a rate, then an
// amount per unit. For example, an IS entry with code C and rate 0.3 reads "Imposto de Selo, verba
// C (0,3%)".
std::string extraTaxLabel(const ExtraTax& tax) {
  const bool hasCode = tax.code && !tax.code->empty();
  std::string base;
  if (tax.type == ExtraTaxType::IS && hasCode) {
    base = "Imposto de Selo, verba " + *tax.code;
  } else if (hasCode) {
    base = std::string(extraTaxTypeLabel(tax.type)) + " " + *tax.code;
  } else {
    base = std::string(extraTaxTypeLabel(tax.type));
  }
  if (tax.exemptionCode && !tax.exemptionCode->empty()) return base + " (isento " + *tax.exemptionCode + ")";
  if (tax.rate) return base + " (" + percent(*tax.rate) + ")";
  if (tax.amount) return base + " (" + core::formatAmount(*tax.amount) + " Kz/un.)";
  return base;
}

// Each distinct exemption code appears once, in the order it is first seen among the other-tax
// rows. A code with no known exemption is listed on its own, without a mention.
std::vector<std::string> exemptionMentions(const documents::Totals& totals) {
  std::vector<std::string> seen;
  std::vector<std::string> out;
  for (const auto& row : totals.otherTaxes) {
    if (!row.exemptionCode || row.exemptionCode->empty()) continue;
    const std::string& code = *row.exemptionCode;
    if (std::find(seen.begin(), seen.end(), code) != seen.end()) continue;
    seen.push_back(code);
    const TaxExemption* e = findTaxExemption(code);
    out.push_back(e ? code + " " + std::string(e->mention) : code);
  }
  return out;
}

// ---- JSON ----

nlohmann::json toJson(const Item& item) {
  // Optional fields are written only when set, and an empty further-tax list is left out entirely.
  // The kind is written as its line-kind code, the same code the store's kind column uses.
  nlohmann::json j = {{"id", item.id},
                      {"code", item.code},
                      {"name", item.name},
                      {"kind", documents::lineKindCode(item.kind)},
                      {"unit", item.unit},
                      {"price", item.price},
                      {"taxRateId", item.taxRateId},
                      {"active", item.active}};
  if (item.exemptionCode) j["exemptionCode"] = *item.exemptionCode;
  if (item.stock) j["stock"] = *item.stock;
  if (item.minStock) j["minStock"] = *item.minStock;
  if (item.extraTaxes && !item.extraTaxes->empty()) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& t : *item.extraTaxes) list.push_back(toJson(t));
    j["extraTaxes"] = std::move(list);
  }
  return j;
}

}  // namespace nimbora::products
