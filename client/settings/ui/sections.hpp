#pragma once
// The frame's own sections; routes.cpp adds them to the App's registry.
#include "client/shell/settings_sections.hpp"

namespace nimbora::settings::ui {

// The sections' shared pieces live in the shell, where other areas' sections find them too.
using shell::failure;
using shell::requireManage;
using shell::saveBar;
using shell::SaveBarState;
using shell::saveBarUpdate;
using shell::savedAndReload;
using shell::Section;
using shell::sectionPanel;
using shell::SectionView;

Section companySection();
Section logoSection();
Section bankSection();
Section taxesSection();
Section modulesSection();
Section appearanceSection();
Section securitySection();
Section usersSection();
// Stand-ins for the sections other areas add later ("documentos" holds the "Geral" panel).
std::vector<Section> laterSections();

// The "Geral" panel of "Séries e documentos" (main currency and printed language), for the
// area that adds that section to keep it: render it in the section and pass the action "geral"
// (and "geral-repor") to generalPanelPost.
web::html::Node generalPanel(SectionView& view);
web::Response generalPanelPost(SectionView& view, const std::string& action);

// The "Mensagem de envio" card of the same section (the template of the message sent with a
// document): render it in the section and pass the actions "envio", "envio-repor" and
// "envio-rascunho" to sendMessagePanelPost.
web::html::Node sendMessagePanel(SectionView& view);
web::Response sendMessagePanelPost(SectionView& view, const std::string& action);

}  // namespace nimbora::settings::ui
