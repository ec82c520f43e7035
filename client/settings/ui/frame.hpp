#pragma once
// Pieces of the settings frame that sections refresh out of band after a change: the
// completeness badge, the section navigation (unsaved-change dot), the header's "Guardar" and
// the live invoice preview.
#include <string>

#include "client/companies/company.hpp"
#include "client/shell/settings_sections.hpp"

namespace nimbora::settings::ui {

// The sections that edit the shared company copy.
bool editsCopy(const std::string& path);

web::html::Node completenessBadge(shell::RequestContext& ctx, const companies::Company& previewTenant, bool oob);
web::html::Node sectionNav(shell::RequestContext& ctx, const std::string& activePath, bool copyDirty, bool oob);
web::html::Node headerSave(bool enabled, bool oob);
web::html::Node previewColumn(shell::RequestContext& ctx, const companies::Company& previewTenant, bool oob);

// Everything above, refreshed for the current draft (out of band); the navigation and the
// header's button only with `controlsChanged` (links and buttons are not replaced needlessly).
web::html::Node frameRefresh(shell::SectionView& view, const companies::Company& previewTenant, bool copyDirty, bool controlsChanged = true);


// screen.cpp: "/definicoes", "/definicoes/<section>" and the sections' actions.
web::Response settingsPage(shell::RequestContext& ctx);
web::Response settingsPost(shell::RequestContext& ctx);

}  // namespace nimbora::settings::ui
