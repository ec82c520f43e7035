#pragma once
#include "client/store/setup.hpp"

namespace nimbora::documents {

// The documents tables, the documents, series and link (event log) services, and the default series of
// every company created (by sign-up or by the demo seed).
void install(store::Setup& setup);

}  // namespace nimbora::documents
