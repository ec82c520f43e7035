#pragma once
// The rule every form and query field meets before a handler sees it: valid UTF-8, no control
// characters but line breaks and tabs, and no longer than its field's limit. A request that
// breaks it is refused whole, so nothing half-checked is ever stored.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "client/web/http.hpp"

namespace nimbora::web {

// Characters a field may hold: 200 for names, 2000 for any other text; none for the few fields
// that carry a payload (a logo as a data URL, a stored preference), which the body limit bounds.
std::optional<std::size_t> fieldLimit(std::string_view field);

// The message for the first field that breaks the rule, if any.
std::optional<std::string> fieldProblem(const Request& req);

}  // namespace nimbora::web
