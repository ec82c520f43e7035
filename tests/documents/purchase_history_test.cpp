// What a customer usually buys, as the editor offers it.
#include <gtest/gtest.h>

#include "client/documents/purchase_history.hpp"

using namespace nimbora::documents;

namespace {

// Builds an FR with the given status and method and one line per (item, quantity, unit price)
// tuple; every other field keeps its default.
Document sold(std::string date, std::vector<std::tuple<std::string, double, double>> lines,
              std::optional<std::string> method = std::nullopt, DocumentStatus status = DocumentStatus::paid) {
  Document d;
  d.type = DocumentType::FR;
  d.status = status;
  d.issueDate = std::move(date);
  d.paymentMethod = std::move(method);
  for (auto& [item, quantity, price] : lines) {
    DocumentLine l;
    l.itemId = item;
    l.quantity = quantity;
    l.unitPrice = price;
    d.lines.push_back(std::move(l));
  }
  return d;
}

}  // namespace

TEST(PurchaseHistory, MostBoughtFirstWithTheLastPriceAndTheUsualQuantity) {
  const std::vector<Document> docs = {
      sold("2026-03-04", {{"agua", 2, 110}, {"pao", 1, 50}}, "Multicaixa"),
      sold("2026-03-01", {{"agua", 6, 100}, {"cafe", 1, 900}}, "Numerário"),
      sold("2026-02-20", {{"agua", 2, 95}, {"pao", 3, 45}}, "Numerário"),
      sold("2026-03-05", {{"agua", 50, 1}, {"cafe", 9, 1}}, "Multicaixa", DocumentStatus::draft),
      sold("2026-03-05", {{"cafe", 9, 1}}, "Multicaixa", DocumentStatus::void_),
      sold("2026-01-10", {{"velho", 1, 10}, {"pao", 0, 40}}, "Multicaixa"),
  };
  // The predicate drops "velho" and the limit of 2 drops "cafe", bought in only one counted
  // document. Counted: "agua" in three documents with quantities 2, 6, 2, so 2 is the most
  // frequent. "pao" also in three, including the 0 of 01-10. Payment methods come from those four
  // documents: Multicaixa on 03-04 and 01-10, Numerário on 03-01 and 02-20.
  const auto history = usualPurchases(docs, [](const std::string& id) { return id != "velho"; }, 2);
  ASSERT_EQ(history.items.size(), 2u);
  EXPECT_EQ(history.items[0].itemId, "agua");
  EXPECT_EQ(history.items[0].times, 3);
  EXPECT_EQ(history.items[0].lastPrice, 110);  // the latest issue date's price
  EXPECT_EQ(history.items[0].quantity, 2);     // drafts and voided documents count for nothing
  EXPECT_EQ(history.items[1].itemId, "pao");
  EXPECT_EQ(history.items[1].times, 3);
  EXPECT_EQ(history.items[1].quantity, 1);  // three quantities once each: the smallest, 0 read as 1
  EXPECT_EQ(history.paymentMethod, "Multicaixa");  // two each: the first in text order

  // No documents: no items and no payment method.
  EXPECT_TRUE(usualPurchases({}, [](const std::string&) { return true; }, 8).items.empty());
  EXPECT_FALSE(usualPurchases({}, [](const std::string&) { return true; }, 8).paymentMethod);
}
