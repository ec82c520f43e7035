#pragma once
// The signed-in frame: guards, the main layout (sidebar, top bar, banners, palette) and the
// permission and module tests screens use.
#include <functional>
#include <string>
#include <string_view>

#include "client/shell/pages.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

// What a screen needs: a module that must be on and a permission the role must hold.
struct Screen {
  std::string_view module;
  std::string_view permission;
};

// The user's role in the chosen company holds the permission (false without a user).
bool can(const RequestContext& ctx, std::string_view permission);
// The company's module switches; null while no company record is available.
const companies::Modules* companyModules(RequestContext& ctx);
// On unless the company switched it off (on while no company record is available).
bool moduleEnabled(RequestContext& ctx, std::string_view module);

// "/login" inside the desktop host, "/site" in a browser.
std::string startRoute(const web::Request& req);
// A redirect that htmx follows as a full navigation (HX-Redirect) and a browser as a 302.
web::Response redirect(const RequestContext& ctx, const std::string& to);

// The signed-in guard (no user: the start route; no company: "/empresas"), then the module
// guard and the permission guard with their panels; the handler runs only past all three.
RouteHandler guarded(Screen access, RouteHandler handler);

// A page inside the main layout; robots "noindex, nofollow".
web::Response layoutPage(RequestContext& ctx, const PageMeta& meta, web::html::Node content, int status = 200);


// "Página não encontrada" inside the layout, status 404.
web::Response notFoundInLayout(RequestContext& ctx);

}  // namespace nimbora::shell
