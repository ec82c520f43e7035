// The documents as the page reads them: from the store through the documents service, a page at
// a time, give the file the same documents in the same order as the list in memory.
#include <gtest/gtest.h>

#include "client/documents/document_store.hpp"
#include "tests/saft/fixture.hpp"
#include "tests/support/world.hpp"

namespace nimbora::saft::test {
namespace {

// March's invoicing file from the given source.
std::string marchFile(SaftDocuments& source) {
  const auto company = fixtureCompany();
  const auto suppliers = fixtureSuppliers();
  SaftInput in;
  in.company = &company;
  in.from = "2026-03-01";
  in.to = "2026-03-31";
  in.createdAt = "2026-04-02T08:15:00.000Z";
  in.documents = &source;
  in.suppliers = &suppliers;
  std::ostringstream out;
  buildSaft(in, out);
  return out.str();
}

TEST(SaftStoreSource, PagedReadsGiveTheSameFileAsTheList) {
  nimbora::test::World world;
  auto docs = fixtureDocuments();
  // Created in an order unlike their numbers, several on a day, across pages of two.
  for (std::size_t i = 0; i < docs.size(); ++i) {
    docs[i].createdAt = "2026-03-" + std::string(i % 2 ? "20" : "16") + "T10:00:0" + std::to_string(9 - i % 10) + ".000Z";
  }
  docs[0].createdAt = "2026-03-25T12:00:00.000Z";  // FT A2026/1 made after FT A2026/2, the same day
  world.store().write([&](store::Db& db) {
    for (const auto& d : docs) documents::insertDocument(db, "t-kianda", d);
  });
  ServiceDocuments paged(world.admin(), 2);
  SaftDocumentList list(docs, {});
  const std::string fromStore = marchFile(paged);
  EXPECT_EQ(fromStore, marchFile(list));
  EXPECT_EQ(schemaErrors(fromStore), "");
  EXPECT_NE(fromStore.find("<InvoiceNo>FT A2026/1</InvoiceNo>"), std::string::npos);
}

// Pages larger than the service gives (it has a maximum) still bring every document.
TEST(SaftStoreSource, PagesLargerThanTheServiceGivesMissNothing) {
  nimbora::test::World world;
  std::vector<documents::Document> docs;
  const documents::Document invoice = fixtureDocuments().front();
  for (int i = 0; i < 1500; ++i) {
    documents::Document d = invoice;
    d.id = "ft-" + std::to_string(i);
    d.number = 10 + i;
    d.fullNumber = "FT A2026/" + std::to_string(10 + i);
    d.issueDate = "2026-03-" + std::string(i % 30 < 9 ? "0" : "") + std::to_string(i % 30 + 1);
    docs.push_back(std::move(d));
  }
  world.store().write([&](store::Db& db) {
    for (const auto& d : docs) documents::insertDocument(db, "t-kianda", d);
  });
  ServiceDocuments paged(world.admin(), 5000);
  SaftDocumentList list(docs, {});
  const std::string fromStore = marchFile(paged);
  ASSERT_NE(fromStore.find("<NumberOfEntries>1500</NumberOfEntries>"), std::string::npos);
  EXPECT_TRUE(fromStore == marchFile(list));  // a megabyte each: no diff printed
}

}  // namespace
}  // namespace nimbora::saft::test
