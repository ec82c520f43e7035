#pragma once
// The handlers of the product screens (/produtos: list, side panel form and its partial
// updates) and the palette's product search; routes.cpp names them.
#include <memory>

#include "client/shell/registries.hpp"

namespace nimbora::products::ui {

// items_pages.cpp
web::Response listPage(shell::RequestContext& ctx);
web::Response formRefresh(shell::RequestContext& ctx);
web::Response suggestion(shell::RequestContext& ctx);
web::Response save(shell::RequestContext& ctx);

// search_source.cpp: "Produtos" in the palette's global search.
std::shared_ptr<const shell::SearchSource> productSearch();

}  // namespace nimbora::products::ui
