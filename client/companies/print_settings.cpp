/*
 * Converts company print settings between the PrintSettings struct and JSON, and maps layouts and
 * blank-layout block keys to their stored codes and labels. Layout codes sit in an array indexed
 * by the PaperLayout value, so the array and the enum must keep the same order. Reading starts
 * from the defaults and overwrites only what the JSON supplies. Writing emits the fixed fields and
 * adds the optional ones only when set, so absent optionals stay absent after a write and a read.
 */
#include "client/companies/print_settings.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "client/core/json_fields.hpp"

namespace nimbora::companies {

using nlohmann::json;

namespace {

// Index i is the code of PaperLayout value i; a new layout needs its code at the same position
// here, or layoutCode and layoutFromCode go out of step.
constexpr std::array<std::string_view, 8> kLayoutCodes = {"classic", "compact",   "modern", "corporate",
                                                          "sidebar", "executive", "blank",  "receipt80"};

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

// Matching is exact and case-sensitive, so "Classic" or an empty code reads as classic, and a read
// followed by a write stores "classic" in its place.
PaperLayout layoutFromCode(std::string_view code) {
  for (std::size_t i = 0; i < kLayoutCodes.size(); ++i)
    if (kLayoutCodes[i] == code) return static_cast<PaperLayout>(i);
  return PaperLayout::classic;
}

PrintSettings defaultPrintSettings(PaperLayout layout) {
  PrintSettings s;
  s.layout = layout;
  return s;
}

PrintSettings printSettingsFromJson(const json& value) {
  PrintSettings s = defaultPrintSettings();
  // A null, array or scalar value yields the plain defaults.
  if (!value.is_object()) return s;
  if (auto layout = core::jsonOptionalText(value, "layout")) s.layout = layoutFromCode(*layout);
  if (const json* f = core::jsonObject(value, "fields")) {
    auto& d = s.fields;
    d.logo = core::jsonFlag(*f, "logo", d.logo);
    d.customerNif = core::jsonFlag(*f, "customerNif", d.customerNif);
    d.customerAddress = core::jsonFlag(*f, "customerAddress", d.customerAddress);
    d.itemCode = core::jsonFlag(*f, "itemCode", d.itemCode);
    d.discountColumn = core::jsonFlag(*f, "discountColumn", d.discountColumn);
    d.taxColumn = core::jsonFlag(*f, "taxColumn", d.taxColumn);
    d.bankDetails = core::jsonFlag(*f, "bankDetails", d.bankDetails);
    d.paymentTerms = core::jsonFlag(*f, "paymentTerms", d.paymentTerms);
  }
  // A stored empty text means "print nothing": only a missing key takes the default.
  if (auto footer = core::jsonOptionalText(value, "footer")) s.footer = *footer;
  if (auto notes = core::jsonOptionalText(value, "legalNotes")) s.legalNotes = *notes;
  // An empty accent counts as none, unlike footer and legal notes; sendMessage keeps an empty
  // string as set.
  s.accent = core::jsonOptionalText(value, "accent");
  if (s.accent && s.accent->empty()) s.accent.reset();
  s.sendMessage = core::jsonOptionalText(value, "sendMessage");
  // A present array, even an empty one, replaces the default null with a list. Entries without a
  // known key are dropped and repeated keys keep the first, so
  // [{key:items},{key:items,visible:false},{key:x}] gives one visible items block.
  if (const json* list = core::jsonArray(value, "blocks")) {
    std::vector<PrintBlock> blocks;
    for (const auto& b : *list) {
      auto key = core::jsonOptionalText(b, "key");
      if (!key || !printBlockLabel(*key)) continue;
      if (std::any_of(blocks.begin(), blocks.end(), [&](const PrintBlock& x) { return x.key == *key; })) continue;
      blocks.push_back({*key, core::jsonFlag(b, "visible", true)});
    }
    s.blocks = std::move(blocks);
  }
  return s;
}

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
  // Unset optionals are left out rather than written as null, so the reader sees them as missing.
  if (s.accent) j["accent"] = *s.accent;
  if (s.blocks) {
    json blocks = json::array();
    for (const auto& b : *s.blocks) blocks.push_back({{"key", b.key}, {"visible", b.visible}});
    j["blocks"] = std::move(blocks);
  }
  if (s.sendMessage) j["sendMessage"] = *s.sendMessage;
  return j;
}

}  // namespace nimbora::companies
