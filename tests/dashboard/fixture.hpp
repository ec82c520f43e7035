/*
 * Turns compact Spec records into stored documents for one tenant. line() builds a DocumentLine.
 * Company's constructor migrates the dashboard schema into the World's store. Company::add fills a
 * Document from a Spec, numbers it, computes its totals from the lines and inserts it with
 * documents::insertDocument. One counter per Company numbers every non-draft document whatever its
 * type, so the third non-draft added is "S1/3" even if it is the first of its type.
 */
#pragma once
// Documents written straight into a real store for the dashboard's figures: each is what the
// documents service would have stored (totals from the engine), so the expected values can be
// worked out by hand from the lines.
#include <string>
#include <vector>

#include "client/dashboard/dashboard_service.hpp"
#include "client/dashboard/dashboard_store.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "tests/support/world.hpp"

namespace nimbora::test::dash {

using documents::AgtStatus;
using documents::Document;
using documents::DocumentLine;
using documents::DocumentStatus;
using documents::DocumentType;

// The line id is "l-" plus the description, e.g. "l-Cimento"; the defaults give an undiscounted
// line at 14 % with no item.
inline DocumentLine line(const std::string& description, double qty, double price, double discount = 0, double rate = 14,
                         std::optional<std::string> itemId = std::nullopt) {
  DocumentLine l;
  l.id = "l-" + description;
  l.description = description;
  l.quantity = qty;
  l.unitPrice = price;
  l.discountPct = discount;
  l.taxRate = rate;
  l.itemId = std::move(itemId);
  return l;
}

struct Spec {
  std::string id;
  DocumentType type = DocumentType::FT;
  std::string date;
  std::vector<DocumentLine> lines;
  DocumentStatus status = DocumentStatus::pending;
  std::string customerId = "c-1";
  std::string customerName = "Cliente Um";
  std::optional<std::string> nif = "500000001";
  std::string currency = "AOA";
  double rate = 1;
  double paid = 0;  // -1: the whole total
  std::string due;
  std::optional<std::string> method;
  std::optional<std::string> relatedTo;
  std::string createdAt;  // default: the issue date at 09:00
  AgtStatus agt = AgtStatus::communicated;
};

class Company {
 public:
  // Migrating here means the dashboard tables exist before add writes any document.
  explicit Company(World& world, std::string tenant = "t-kianda") : world_(world), tenant_(std::move(tenant)) {
    world_.store().migrate(dashboard::dashboardSchema());
  }

  Document add(const Spec& s) {
    Document d;
    d.id = s.id;
    d.type = s.type;
    // Series is the type's code followed by "S1", e.g. "FTS1", while the full number puts a space
    // before "S1".
    d.series = std::string(documents::codeOf(s.type)) + "S1";
    d.year = documents::yearOfDate(s.date);
    // Drafts leave number, fullNumber and the counter untouched, so a draft between two invoices
    // does not shift their numbers.
    if (s.status != DocumentStatus::draft) {
      d.number = ++numbers_;
      d.fullNumber = std::string(documents::codeOf(s.type)) + " S1/" + std::to_string(numbers_);
    }
    d.status = s.status;
    d.agtStatus = s.agt;
    d.customerId = s.customerId;
    d.customerName = s.customerName;
    d.customerNif = s.nif;
    d.issueDate = s.date;
    d.dueDate = s.due;
    d.currency = s.currency;
    d.exchangeRate = s.rate;
    d.lines = s.lines;
    // Totals come from the lines alone, with 0 for both other arguments; ten Cimento at 100 and 14
    // % give net 1000, tax 140, total 1140.
    const auto t = documents::computeTotals(d.lines, 0, 0);
    d.net = t.net;
    d.tax = t.tax;
    d.total = t.total;
    // A negative paid stands for the whole total; 1000 on a 2280 total stays 1000.
    d.paid = s.paid < 0 ? t.total : s.paid;
    d.paymentMethod = s.method;
    d.relatedTo = s.relatedTo;
    d.createdBy = "u-1";
    d.createdAt = s.createdAt.empty() ? s.date + "T09:00:00.000Z" : s.createdAt;
    world_.sql([&](store::Db& db) { documents::insertDocument(db, tenant_, d); });
    return d;
  }

  const std::string& tenant() const { return tenant_; }

 private:
  World& world_;
  std::string tenant_;
  long long numbers_ = 0;
};

}  // namespace nimbora::test::dash
