#pragma once
#include <string>

#include "client/shell/settings_sections.hpp"

namespace nimbora::assistant::ui {

// "49 de 50 perguntas disponíveis hoje para a empresa. …"
std::string quotaText(int remaining, int limit);
// The settings section "Assistente".
shell::Section assistantSection();

}  // namespace nimbora::assistant::ui
