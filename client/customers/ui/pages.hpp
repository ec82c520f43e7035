#pragma once
// The handlers of the customer screens and the palette's customer search; routes.cpp names them.
#include <memory>

#include "client/shell/registries.hpp"

namespace nimbora::customers::ui {

// customers_pages.cpp
web::Response listPage(shell::RequestContext& ctx);
web::Response createPost(shell::RequestContext& ctx);
web::Response quickGet(shell::RequestContext& ctx);
web::Response quickPost(shell::RequestContext& ctx);
web::Response duplicateNotice(shell::RequestContext& ctx);
web::Response exportSelected(shell::RequestContext& ctx);
web::Response customerPage(shell::RequestContext& ctx);
web::Response editPost(shell::RequestContext& ctx);
// "Clientes" in the palette's global search.
std::shared_ptr<const shell::SearchSource> customerSearch();

}  // namespace nimbora::customers::ui
