#pragma once
// The print settings a new company starts with, as the company record stores them. One
// definition for the companies area, the demo seed and the printed document
// (output::defaultPrintSettings reads it), which sit at different levels of the build.
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbora::companies {

inline constexpr std::string_view kDefaultPrintFooter = "Obrigado pela preferência.";
inline constexpr std::string_view kDefaultLegalNotes =
    "Os bens e serviços foram colocados à disposição do adquirente na data do documento.";

// Layout `layout` (classic for new companies), every field shown, the footer and legal note.
nlohmann::json defaultPrintSettingsJson(std::string_view layout = "classic");

}  // namespace nimbora::companies
