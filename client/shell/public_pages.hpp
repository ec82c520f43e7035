#pragma once
// Public and minor pages without screens of their own: terms, privacy, the referral page and
// the operator console's answer in this edition.
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

web::Response termsPage(RequestContext& ctx);
web::Response privacyPage(RequestContext& ctx);
web::Response referralPage(RequestContext& ctx);
web::Response adminPage(RequestContext& ctx);

// The frame of the public text pages (terms, privacy, glossary): brand, title, body, links.
web::Response publicTextPage(RequestContext& ctx, const std::string& titleText, const std::string& lead,
                             web::html::Node content, const std::string& canonicalPath);

}  // namespace nimbora::shell
