#pragma once
// What both template screens draw: the printed page for a set of settings, as a thumbnail or
// whole, always with the preview document.
#include "client/shell/request_context.hpp"
#include "client/templates/templates.hpp"
#include "client/web/html.hpp"

namespace nimbora::templates::ui {

TemplateService& service(shell::RequestContext& ctx);

// The page for `settings`, scaled to its column.
web::html::Node templatePage(shell::RequestContext& ctx, const Company& company, const PrintSettings& settings);
// The same page small and out of reach of the pointer and the keyboard.
web::html::Node thumbnail(shell::RequestContext& ctx, const Company& company, const PrintSettings& settings);

}  // namespace nimbora::templates::ui
