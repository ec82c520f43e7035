#pragma once
#include "client/store/setup.hpp"

namespace nimbora::demodata {

// In demo mode, the demo store's company data seed: a company's customers, products and year of
// documents, written the first time the company is read.
void install(store::Setup& setup);

}  // namespace nimbora::demodata
