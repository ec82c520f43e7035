#pragma once
// The company's print settings (its `print`, and each print template's): the layout, the fields
// the page shows, footer and legal note, an optional accent colour, the blocks of the `blank`
// layout and the message sent with a shared document. The printed page (output) reads them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace nimbora::companies {

enum class PaperLayout : std::uint8_t { classic, compact, modern, corporate, sidebar, executive, blank, receipt80 };
inline constexpr std::array<PaperLayout, 8> paperLayouts{PaperLayout::classic,   PaperLayout::compact,
                                                         PaperLayout::modern,    PaperLayout::corporate,
                                                         PaperLayout::sidebar,   PaperLayout::executive,
                                                         PaperLayout::blank,     PaperLayout::receipt80};
std::string_view layoutCode(PaperLayout layout);
// Any unknown text reads as classic (every value but receipt80 is an A4 page).
PaperLayout layoutFromCode(std::string_view code);

struct PrintFields {
  bool logo = true;
  bool customerNif = true;
  bool customerAddress = true;
  bool itemCode = true;
  bool discountColumn = true;
  bool taxColumn = true;
  bool bankDetails = true;
  bool paymentTerms = true;
  bool operator==(const PrintFields&) const = default;
};

// Blocks of the `blank` layout.
struct PrintBlock {
  std::string key;  // header, customer, items, vat, totals, bank, notes
  bool visible = true;
  bool operator==(const PrintBlock&) const = default;
};
struct PrintBlockLabel {
  std::string_view key;
  std::string_view label;
};
// The seven keys in order, with the labels the template designer shows.
extern const std::array<PrintBlockLabel, 7> printBlockLabels;
// The seven keys in that order, all visible.
std::vector<PrintBlock> defaultPrintBlocks();
// The label of a block key; none for an unknown key.
std::optional<std::string_view> printBlockLabel(std::string_view key);

inline constexpr std::string_view kDefaultPrintFooter = "Obrigado pela preferência.";
inline constexpr std::string_view kDefaultLegalNotes =
    "Os bens e serviços foram colocados à disposição do adquirente na data do documento.";

struct PrintSettings {
  PaperLayout layout = PaperLayout::classic;
  PrintFields fields;
  std::string footer{kDefaultPrintFooter};
  std::string legalNotes{kDefaultLegalNotes};
  std::optional<std::string> accent;
  std::optional<std::vector<PrintBlock>> blocks;
  std::optional<std::string> sendMessage;
  bool operator==(const PrintSettings&) const = default;
};

// The print settings of a new company (and of the demo companies, each in its layout): every
// field shown, the footer and the legal note.
PrintSettings defaultPrintSettings(PaperLayout layout = PaperLayout::classic);
// Missing or mistyped keys take their defaults; unknown block keys are dropped.
PrintSettings printSettingsFromJson(const nlohmann::json& value);
nlohmann::json toJson(const PrintSettings& settings);

}  // namespace nimbora::companies
