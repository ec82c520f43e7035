#pragma once
#include "client/store/setup.hpp"

namespace nimbora::import {

// The import jobs (ImportJobs) among the services.
void install(store::Setup& setup);

}  // namespace nimbora::import
