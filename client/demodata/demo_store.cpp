#include "client/demodata/demo_store.hpp"

#include <map>
#include <set>

#include "client/core/app_error.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/customers/customers.hpp"
#include "client/demodata/demo_generator.hpp"
#include "client/demodata/demo_purchases.hpp"
#include "client/products/items.hpp"

namespace nimbora::demodata {

namespace {

customers::Customer toCustomer(const DemoCustomer& c) {
  customers::Customer out;
  out.id = c.id;
  out.name = c.name;
  out.nif = c.nif;
  out.email = c.email;
  out.phone = c.phone;
  out.address = c.address;
  out.city = c.city;
  out.country = c.country;
  out.paymentTermsDays = c.paymentTermsDays;
  out.creditLimit = c.creditLimit;
  out.createdAt = c.createdAt;
  return out;
}

products::Item toItem(const DemoProduct& p) {
  products::Item out;
  out.id = p.id;
  out.code = p.code;
  out.name = p.name;
  out.kind = p.kind;
  out.unit = p.unit;
  out.price = p.price;
  out.taxRateId = p.taxRateId;
  out.exemptionCode = p.exemptionCode;
  out.stock = p.stock;
  out.minStock = p.minStock;
  out.active = p.active;
  return out;
}

// Types and years the documents need a series for and the company has none: a reported type
// gets one from the simulator, as issuing would ask for it. True when one was added.
bool requestMissingSeries(store::Db& db, const std::string& tenantId, const std::vector<documents::Document>& docs,
                          const std::vector<documents::DocumentSeries>& series, core::TimePoint now) {
  std::set<std::pair<documents::DocumentType, int>> missing;
  for (const auto& d : docs) {
    if (!documents::pickSeries(series, d.type, d.year)) missing.insert({d.type, d.year});
  }
  if (missing.empty()) return false;
  const auto facts = documents::loadCompanyFacts(db, tenantId);
  if (!facts) return false;
  bool added = false;
  for (const auto& [type, year] : missing) {
    try {
      documents::allocateNumber(db, tenantId, *facts, type, year, "", now);
      added = true;
    } catch (const core::AppError&) {
      // No series to be had (an internal type, or a year AGT no longer opens): the documents
      // keep their type's code as series, as a preview would show.
    }
  }
  return added;
}

}  // namespace

void writeDemoData(store::Db& db, const companies::Company& company, core::TimePoint now) {
  const std::string& tenantId = company.id;
  auto series = documents::loadSeries(db, tenantId);
  DemoData data = generateDemoData(generatorInput(company, series, now));
  if (requestMissingSeries(db, tenantId, data.documents, series, now)) {
    series = documents::loadSeries(db, tenantId);
    data = generateDemoData(generatorInput(company, series, now));
  }

  for (const auto& c : data.customers) customers::insertCustomer(db, tenantId, toCustomer(c));
  for (const auto& p : data.products) products::insertItem(db, tenantId, toItem(p));

  std::map<std::string, long long> highest;  // series id -> highest number given
  for (const auto& d : data.documents) {
    documents::insertDocument(db, tenantId, d);
    if (!d.number) continue;
    if (const auto* s = documents::pickSeries(series, d.type, d.year)) {
      long long& h = highest[s->id];
      h = std::max(h, *d.number);
    }
  }
  for (const auto& [id, number] : highest) documents::advanceSeries(db, tenantId, id, number + 1);

  // Purchases from the company's sample suppliers, and the stock its sales took out.
  if (purchases::loadPurchases(db, tenantId).empty()) {
    for (const auto& p : samplePurchases(tenantId, suppliers::loadSuppliers(db, tenantId), now)) {
      purchases::insertPurchase(db, tenantId, p);
    }
  }
  if (stock::inventoryOn(db, tenantId) && stock::loadMovements(db, tenantId, 1).empty()) {
    for (const auto& m : salesHistory(data.documents, data.products)) stock::insertMovement(db, tenantId, m);
  }
}

}  // namespace nimbora::demodata
