#pragma once
// What the documents suites stand on: the documents area alone in a test::World, its customers
// from the world's FakeCustomers (c-1, c-2 and c-cf), and the inputs they issue.
#include <optional>
#include <string>
#include <utility>

#include "client/documents/document_store.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/rules.hpp"
#include "client/documents/services.hpp"
#include "tests/support/world.hpp"

namespace nimbora::test {

inline WorldOptions documentsAlone() { return {.areas = {Area::documents}, .fakeCustomers = true}; }

inline documents::DocumentLine line(double quantity, double unitPrice, double taxRate = 14,
                                    std::optional<std::string> exemption = std::nullopt) {
  documents::DocumentLine l;
  l.id = "l-" + std::to_string(static_cast<long long>(quantity * 1000 + unitPrice));
  l.description = "Serviço de manutenção";
  l.quantity = quantity;
  l.unitPrice = unitPrice;
  l.taxRate = taxRate;
  l.exemptionCode = std::move(exemption);
  return l;
}

// An input of `type` for customer c-1 dated `date`, one line of `amount` at 14 % (the total is
// amount × 1.14).
inline documents::DocumentInput input(documents::DocumentType type, const std::string& date, double amount = 1000,
                                      const std::string& customer = "c-1") {
  documents::DocumentInput in;
  in.type = type;
  in.customerId = customer;
  in.issueDate = date;
  in.dueDate = date;
  in.lines = {line(1, amount)};
  if (documents::paidOnIssueTypes.contains(type)) in.paymentMethod = "Numerário";
  return in;
}

// The same with one exempt line (M10): the total is exactly `total`.
inline documents::DocumentInput exempt(documents::DocumentType type, const std::string& date, double total,
                                       const std::string& customer = "c-1") {
  auto in = input(type, date, total, customer);
  in.lines = {line(1, total, 0, "M10")};
  return in;
}

}  // namespace nimbora::test
