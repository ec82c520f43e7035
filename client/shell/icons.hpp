#pragma once
// Icons from the embedded sprite (/icons/sprite.svg, symbols "i-<name>"), decorative by default.
#include <string_view>

#include "client/web/html.hpp"

namespace nimbora::shell {

web::html::Node icon(std::string_view name, std::string_view extraClass = {});

}  // namespace nimbora::shell
