#pragma once
// The frame's own sections; install.cpp adds them to the registry.
#include "client/settings/registry.hpp"

namespace nimbora::settings_screen {

Section companySection();
Section logoSection();
Section bankSection();
Section taxesSection();
Section modulesSection();
Section appearanceSection();
Section securitySection();
// Stand-ins for the sections other areas add later ("documentos" holds the "Geral" panel).
std::vector<Section> laterSections();

// The "Geral" panel of "Séries e documentos" (main currency and printed language), for the
// area that adds that section to keep it: render it in the section and pass the action "geral"
// (and "geral-repor") to generalPanelPost.
web::html::Node generalPanel(SectionView& view);
web::Response generalPanelPost(SectionView& view, const std::string& action);

}  // namespace nimbora::settings_screen
