#pragma once
// The four demo companies of the demo store, all fictional.
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/clock.hpp"

namespace nimbora::companies {

// The four companies, in their fixed order: new companies with the seeded names, contacts,
// colours, layouts, modules and banks.
std::vector<Company> demoCompanies(core::TimePoint now);

}  // namespace nimbora::companies
