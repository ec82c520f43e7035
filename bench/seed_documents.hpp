// Issued documents for the list benchmarks, written straight into the store: `count` one-line
// documents over 2026, eight kinds in turn, each for one of `customers` customers ("c-1000000"…).
// Numbers start after `numbersFrom`, past those of documents already in the series.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "client/core/clock.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::bench {

// idPrefix and numbersFrom let a caller add documents to a store that already holds some without
// clashing ids or numbers; customers must be above zero, since it is a modulus.
inline void seedDocuments(store::Db& db, const std::string& tenant, int count, int customers,
                          const std::string& idPrefix = "doc-", long long numbersFrom = 0) {
  using documents::DocumentStatus;
  using documents::DocumentType;
  // Picked by i % 8: FT three times, FR twice, and RG, NC and ND once each.
  const DocumentType kinds[] = {DocumentType::FT, DocumentType::FR, DocumentType::FT, DocumentType::RG,
                                DocumentType::FT, DocumentType::NC, DocumentType::FR, DocumentType::ND};
  std::map<DocumentType, long long> numbers;
  documents::DocumentLine line;
  line.id = "l1";
  line.description = "Serviço de manutenção";
  line.quantity = 1;
  line.taxRate = 14;
  for (int i = 0; i < count; ++i) {
    documents::Document d;
    d.id = idPrefix + std::to_string(i);
    d.type = kinds[i % 8];
    // Widened to long long because i * 364 overflows int once i passes about 5.9 million; the
    // result stays within 0..363.
    const int day = static_cast<int>(static_cast<long long>(i) * 364 / count);
    const auto date = core::utcDate(core::TimePoint(std::chrono::days(core::daysFromCivil(2026, 1, 1) + day)));
    d.year = 2026;
    d.series = std::string(documents::codeOf(d.type)) + "2601S1N";
    // try_emplace starts a type's counter at numbersFrom only on first sight; with numbersFrom =
    // 1200 the first FT gets number 1201.
    auto& number = numbers.try_emplace(d.type, numbersFrom).first->second;
    d.number = ++number;
    d.fullNumber = documents::formatFullNumber(d.type, d.series, 2026, d.number);
    // Settled documents are paid in full; of the rest, every fifth i is partial with half paid,
    // and the others pending with nothing paid.
    const bool settled = documents::paidOnIssueTypes.contains(d.type) || documents::receiptTypes.contains(d.type) ||
                         d.type == DocumentType::NC;
    d.status = settled ? DocumentStatus::paid : i % 5 == 0 ? DocumentStatus::partial : DocumentStatus::pending;
    d.agtStatus = documents::AgtStatus::communicated;
    // Spreads customers over indices; with customers = 500, i = 1 gives 7919 % 500 = 419, so
    // "c-1000419".
    const int customer = static_cast<int>((static_cast<long long>(i) * 7919) % customers);
    d.customerId = "c-" + std::to_string(1000000 + customer);
    d.customerName = "Cliente " + std::to_string(customer);
    d.issueDate = date;
    d.dueDate = date;
    // The one line is reused; only its price changes, cycling from 1000 to 1976.
    line.unitPrice = 1000 + i % 977;
    d.lines = {line};
    const auto totals = documents::computeTotals(d.lines, 0, 0);
    d.total = totals.total;
    d.net = totals.net;
    d.tax = totals.tax;
    d.paid = settled ? d.total : d.status == DocumentStatus::partial ? d.total / 2 : 0;
    d.createdBy = "u-1";
    d.createdAt = date + "T10:00:00.000Z";
    d.issuedAt = d.createdAt;
    documents::insertDocument(db, tenant, d);
  }
}

}  // namespace nimbora::bench
