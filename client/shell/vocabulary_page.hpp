#pragma once
#include "client/shell/request_context.hpp"

namespace nimbora::shell {

// "/vocabulario": the glossary of document types (an anchor per type code) and entities.
web::Response vocabularyPage(RequestContext& ctx);

}  // namespace nimbora::shell
