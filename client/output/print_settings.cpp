/*
 * Converts print settings between their stored JSON form and the PrintSettings struct, and maps
 * each paper layout to its text code and back. The defaults are read once from the companies'
 * stored default record and then cached. Parsing starts from those defaults and overrides only the
 * keys whose JSON type matches, so a partial or malformed record still yields complete settings.
 * Serialising writes every field, and adds accent, blocks and sendMessage only when they are set.
 */
#include <algorithm>

#include "client/companies/print_defaults.hpp"
#include "client/output/paper.hpp"

namespace nimbora::output {

using nlohmann::json;

namespace {

// The position of each code is the layout's enum value, because layoutCode and layoutFromCode cast
// between the index and PaperLayout.
constexpr std::array<std::string_view, 8> kLayoutCodes = {"classic", "compact",   "modern", "corporate",
                                                          "sidebar", "executive", "blank",  "receipt80"};

// A missing key and a non-boolean value both give the fallback, so "logo": "yes" keeps the current
// setting.
bool flagOr(const json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Only a JSON string counts: a number or null under the key gives nullopt, the same as a missing
// key.
std::optional<std::string> textOf(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const std::array<PrintBlockLabel, 7> printBlockLabels = {{
    {"header", "Cabeçalho com empresa e título"},
    {"customer", "Cliente e datas"},
    {"items", "Tabela de linhas"},
    {"vat", "Resumo do IVA"},
    {"totals", "Totais"},
    {"bank", "Dados bancários"},
    {"notes", "Observações e notas legais"},
}};

// Lists every known block in table order, each one visible.
std::vector<PrintBlock> defaultPrintBlocks() {
  std::vector<PrintBlock> out;
  out.reserve(printBlockLabels.size());
  for (const auto& b : printBlockLabels) out.push_back({std::string(b.key), true});
  return out;
}

std::optional<std::string_view> printBlockLabel(std::string_view key) {
  for (const auto& b : printBlockLabels)
    if (b.key == key) return b.label;
  return std::nullopt;
}

std::string_view layoutCode(PaperLayout layout) { return kLayoutCodes[static_cast<std::size_t>(layout)]; }

// An unknown or empty code falls back to classic, so a stored record always maps to some layout.
PaperLayout layoutFromCode(std::string_view code) {
  for (std::size_t i = 0; i < kLayoutCodes.size(); ++i)
    if (kLayoutCodes[i] == code) return static_cast<PaperLayout>(i);
  return PaperLayout::classic;
}

PrintSettings defaultPrintSettings() {
  // Built on the first call and reused after that. Each call returns a copy, so callers can change
  // theirs freely. at() throws if the stored default record lacks any of these keys.
  static const PrintSettings defaults = [] {
    // Read from the stored form so the record and the struct can never disagree.
    const json j = companies::defaultPrintSettingsJson();
    PrintSettings s;
    s.layout = layoutFromCode(j.at("layout").get<std::string>());
    s.footer = j.at("footer").get<std::string>();
    s.legalNotes = j.at("legalNotes").get<std::string>();
    const json& f = j.at("fields");
    s.fields = {f.at("logo"),           f.at("customerNif"), f.at("customerAddress"), f.at("itemCode"),
                f.at("discountColumn"), f.at("taxColumn"),   f.at("bankDetails"),     f.at("paymentTerms")};
    return s;
  }();
  return defaults;
}

PrintSettings printSettingsFromJson(const json& value) {
  PrintSettings s = defaultPrintSettings();
  if (!value.is_object()) return s;
  if (auto layout = textOf(value, "layout")) s.layout = layoutFromCode(*layout);
  if (auto it = value.find("fields"); it != value.end() && it->is_object()) {
    const json& f = *it;
    auto& d = s.fields;
    d.logo = flagOr(f, "logo", d.logo);
    d.customerNif = flagOr(f, "customerNif", d.customerNif);
    d.customerAddress = flagOr(f, "customerAddress", d.customerAddress);
    d.itemCode = flagOr(f, "itemCode", d.itemCode);
    d.discountColumn = flagOr(f, "discountColumn", d.discountColumn);
    d.taxColumn = flagOr(f, "taxColumn", d.taxColumn);
    d.bankDetails = flagOr(f, "bankDetails", d.bankDetails);
    d.paymentTerms = flagOr(f, "paymentTerms", d.paymentTerms);
  }
  // A stored empty text means "print nothing": only a missing key takes the default.
  if (auto footer = textOf(value, "footer")) s.footer = *footer;
  if (auto notes = textOf(value, "legalNotes")) s.legalNotes = *notes;
  // Accent has no default: a missing, non-string or empty value leaves it unset.
  s.accent = textOf(value, "accent");
  if (s.accent && s.accent->empty()) s.accent.reset();
  s.sendMessage = textOf(value, "sendMessage");
  // Entries that are not objects, that carry an unknown key or that repeat a key are dropped, and
  // the first occurrence wins. A missing "visible" means shown. For example,
  // [{"key":"vat"},{"key":"vat","visible":false},{"key":"qr"}] gives a single visible vat block.
  // An empty array gives an empty list, which differs from the key being absent.
  if (auto it = value.find("blocks"); it != value.end() && it->is_array()) {
    std::vector<PrintBlock> blocks;
    for (const auto& b : *it) {
      if (!b.is_object()) continue;
      auto key = textOf(b, "key");
      if (!key || !printBlockLabel(*key)) continue;
      if (std::any_of(blocks.begin(), blocks.end(), [&](const PrintBlock& x) { return x.key == *key; })) continue;
      blocks.push_back({*key, flagOr(b, "visible", true)});
    }
    s.blocks = std::move(blocks);
  }
  return s;
}

// Optional members are left out when unset, so reading the result back leaves them unset too.
json toJson(const PrintSettings& s) {
  json j = {{"layout", std::string(layoutCode(s.layout))},
            {"fields",
             {{"logo", s.fields.logo},
              {"customerNif", s.fields.customerNif},
              {"customerAddress", s.fields.customerAddress},
              {"itemCode", s.fields.itemCode},
              {"discountColumn", s.fields.discountColumn},
              {"taxColumn", s.fields.taxColumn},
              {"bankDetails", s.fields.bankDetails},
              {"paymentTerms", s.fields.paymentTerms}}},
            {"footer", s.footer},
            {"legalNotes", s.legalNotes}};
  if (s.accent) j["accent"] = *s.accent;
  if (s.blocks) {
    json blocks = json::array();
    for (const auto& b : *s.blocks) blocks.push_back({{"key", b.key}, {"visible", b.visible}});
    j["blocks"] = std::move(blocks);
  }
  if (s.sendMessage) j["sendMessage"] = *s.sendMessage;
  return j;
}

}  // namespace nimbora::output
