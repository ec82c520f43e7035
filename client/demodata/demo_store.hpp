#pragma once
// Writing a demo company's generated data set into the store.
#include "client/companies/company.hpp"
#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::demodata {

// Generates the company's customers, products and documents and writes them inside the
// caller's transaction (the demo store's seeding one). Series the documents are numbered in
// move past their highest number. The customers, items and documents tables must exist.
void writeDemoData(store::Db& db, const companies::Company& company, core::TimePoint now);

}  // namespace nimbora::demodata
