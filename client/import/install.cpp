/*
 * Registers one shared ImportJobs instance among the setup's services.
 */
#include "client/import/install.hpp"

#include "client/import/jobs.hpp"

namespace nimbora::import {

void install(store::Setup& setup) { setup.services.add<ImportJobs>(std::make_shared<ImportJobs>()); }

}  // namespace nimbora::import
