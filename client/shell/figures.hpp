#pragma once
// Summary figures above a list or a statement: a label over a large value.
#include <string>
#include <string_view>

#include "client/web/html.hpp"

namespace nimbora::shell {

// `key` becomes data-figure (tests and scripts find the figure by it); `tone` colours the value
// ("danger", "success"…).
web::html::Node figure(const std::string& labelText, const std::string& value, std::string_view key = {},
                       std::string_view tone = {});

}  // namespace nimbora::shell
