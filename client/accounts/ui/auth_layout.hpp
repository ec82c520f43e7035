#pragma once
// The sign-in layout: the pages of sign-in, sign-up, recovery, the company chooser and the
// invitation page, outside the main layout. A side panel about the product on wide screens and
// the form column with the "Voltar ao site" link (hidden inside the desktop host).
#include <string>

#include "client/shell/pages.hpp"
#include "client/web/html.hpp"

namespace nimbora::accounts::ui {

enum class AuthVariant { login, signup, plain };

// The id of the element whose content a page's htmx answers replace.
inline constexpr const char* kAuthContentId = "auth-conteudo";

web::Response authPage(const shell::RequestContext& ctx, AuthVariant variant, const shell::PageMeta& meta,
                       web::html::Node content, int status = 200);

// For an htmx request the content alone (swapped into the card), else the whole page.
web::Response authAnswer(const shell::RequestContext& ctx, AuthVariant variant, const shell::PageMeta& meta,
                         web::html::Node content);

// The password strength meter: five bars, the first `score` coloured, and the label; empty
// without text.
web::html::Node strengthMeter(std::string_view password, std::string_view id);

}  // namespace nimbora::accounts::ui
