// The hub's lists at a size where the way SQLite reads them matters: every sort and filter is
// served by an index (EXPLAIN QUERY PLAN), deep pages that start from the day counts give the
// same rows as stepping over every one, and the search index and day counts follow every write.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "bench/seed_documents.hpp"
#include "client/core/text.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/rules.hpp"
#include "client/store/sql_params.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;

namespace {

const std::string kToday = "2026-12-31";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

struct ListIndex : ::testing::Test {
  test::World world{test::documentsAlone()};

  // A year of documents in two companies (in the numbering the world issues into: tests that
  // issue more go without it).
  void seed() {
    world.store().write([&](store::Db& db) {
      bench::seedDocuments(db, "t-kianda", 3000, 40);
      bench::seedDocuments(db, "t-mulemba", 50, 5, "other-");
    });
  }

  std::vector<std::string> plan(const DocumentFilter& f, const DocumentPaging& paging) {
    return world.store().read([&](store::Db& db) { return pagePlan(db, "t-kianda", f, paging, kToday); });
  }
  DocumentPage page(const DocumentFilter& f, const DocumentPaging& paging) {
    return world.store().read([&](store::Db& db) { return pageDocuments(db, "t-kianda", f, paging, kToday); });
  }
  // Every matching id in the page order, read without any of the shortcuts.
  std::vector<std::string> allIds(const DocumentFilter& f, bool desc) {
    auto rows = world.store().read([&](store::Db& db) { return listDocuments(db, "t-kianda", f, kToday, 1000000); });
    std::vector<std::string> out;
    for (const auto& d : rows) out.push_back(d.id);
    if (!desc) std::reverse(out.begin(), out.end());
    return out;
  }
};

TEST_F(ListIndex, EverySortAndFilterOfTheHubReadsAnIndex) {
  seed();
  DocumentFilter unpaid;
  unpaid.statuses = {DocumentStatus::pending, DocumentStatus::partial, DocumentStatus::overdue};
  DocumentFilter invoices;
  invoices.types = {DocumentType::FT, DocumentType::FR};
  DocumentFilter overdue;
  overdue.statuses = {DocumentStatus::overdue};
  DocumentFilter customer;
  customer.customerId = "c-1000007";
  DocumentFilter quarter;
  quarter.from = "2026-04-01";
  quarter.to = "2026-06-30";
  DocumentFilter series;
  series.series = "FT2601S1N";
  DocumentFilter search;
  search.query = "cliente 17";
  const std::pair<const char*, DocumentFilter> filters[] = {
      {"none", {}},         {"unpaid", unpaid}, {"invoices", invoices}, {"overdue", overdue},
      {"customer", customer}, {"quarter", quarter}, {"series", series},   {"search", search},
  };
  for (const auto& [what, f] : filters) {
    for (const char* sort : {"issueDate", "total", "dueDate", "fullNumber", "customerName", "status", "type", "series",
                             "agtStatus"}) {
      for (bool desc : {false, true}) {
        for (long pageNo : {0L, 100L}) {
          const auto lines = plan(f, {pageNo, 25, DocumentSort{sort, desc}});
          const std::string text = joined(lines);
          SCOPED_TRACE(std::string(what) + " by " + sort + (desc ? " desc" : " asc") + " page " +
                       std::to_string(pageNo) + "\n" + text);
          for (const auto& l : lines) {
            EXPECT_NE(l, "SCAN documents") << "a whole-table scan";
          }
          // A narrowed list (one customer, a series, a date range, what is overdue, a search)
          // sorts its matches, found through an index; every other list walks an index in the
          // page's order.
          const bool narrowed = f.customerId || f.series || f.from || !f.query.empty() || std::string(what) == "overdue";
          if (!narrowed) {
            EXPECT_EQ(text.find("TEMP B-TREE FOR ORDER BY"), std::string::npos);
          }
          if (!f.query.empty()) {
            EXPECT_NE(text.find("documents_search VIRTUAL TABLE"), std::string::npos);
            EXPECT_NE(text.find("INTEGER PRIMARY KEY"), std::string::npos);
          }
        }
      }
    }
  }
}

TEST_F(ListIndex, DeepPagesByDateGiveTheRowsOfEveryOffset) {
  seed();
  DocumentFilter unpaid;
  unpaid.statuses = {DocumentStatus::pending, DocumentStatus::partial, DocumentStatus::overdue};
  DocumentFilter invoicesInSummer;
  invoicesInSummer.types = {DocumentType::FT, DocumentType::NC};
  invoicesInSummer.from = "2026-06-01";
  invoicesInSummer.to = "2026-09-30";
  DocumentFilter paid;
  paid.statuses = {DocumentStatus::paid};
  for (const auto& f : {DocumentFilter{}, unpaid, invoicesInSummer, paid}) {
    for (bool desc : {true, false}) {
      const auto expected = allIds(f, desc);
      // Page sizes that put page starts on and across day boundaries (eight or nine a day).
      for (long size : {25L, 7L}) {
        for (long pageNo = 2000 / size - 2; pageNo * size < static_cast<long>(expected.size()) + size;
             pageNo += 37) {
          const auto got = page(f, {pageNo, size, DocumentSort{"issueDate", desc}});
          ASSERT_EQ(got.total, expected.size());
          std::vector<std::string> ids;
          for (const auto& d : got.rows) ids.push_back(d.id);
          const auto from = std::min<std::size_t>(pageNo * size, expected.size());
          const auto to = std::min<std::size_t>(from + size, expected.size());
          ASSERT_EQ(ids, std::vector<std::string>(expected.begin() + from, expected.begin() + to))
              << "page " << pageNo << " of " << size << (desc ? " desc" : " asc");
        }
      }
    }
  }
}

// Sorted by status (as read on a day when part of what is unpaid is overdue) or by AGT status,
// every page is the slice of the list sorted whole, across the segments' edges and in both
// directions.
TEST_F(ListIndex, CodeSortsGiveTheRowsOfEveryOffset) {
  seed();
  const std::string today = "2026-07-01";
  world.store().write([&](store::Db& db) {
    for (int i = 3; i < 3000; i += 97) {  // some voided, some drafts, across the year
      auto d = *findDocument(db, "t-kianda", "doc-" + std::to_string(i));
      d.status = i % 2 ? DocumentStatus::void_ : DocumentStatus::draft;
      if (d.status == DocumentStatus::draft) d.number.reset();
      replaceDocument(db, "t-kianda", d);
    }
    for (int i = 5; i < 3000; i += 3) {  // AGT statuses of every kind
      auto d = *findDocument(db, "t-kianda", "doc-" + std::to_string(i));
      d.agtStatus = i % 2 ? AgtStatus::pending : i % 5 ? AgtStatus::not_applicable : AgtStatus::error;
      updateDocumentState(db, "t-kianda", d);
    }
  });
  DocumentFilter invoices;
  invoices.types = {DocumentType::FT, DocumentType::ND};
  DocumentFilter spring;
  spring.from = "2026-03-01";
  spring.to = "2026-05-31";
  DocumentFilter unpaidOrVoid;
  unpaidOrVoid.statuses = {DocumentStatus::pending, DocumentStatus::partial, DocumentStatus::overdue,
                           DocumentStatus::void_};
  for (const std::string sort : {"status", "agtStatus"}) {
    for (const auto& f : {DocumentFilter{}, invoices, spring, unpaidOrVoid}) {
      const auto rows = world.store().read([&](store::Db& db) { return listDocuments(db, "t-kianda", f, today, 1000000); });
      for (bool desc : {false, true}) {
        std::vector<std::pair<std::string_view, std::string>> sorted;
        for (const auto& d : rows) {
          sorted.emplace_back(sort == "status" ? statusCode(withOverdue(d, today).status) : agtStatusCode(d.agtStatus), d.id);
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const auto& a, const auto& b) { return desc ? a.first > b.first : a.first < b.first; });
        for (long size : {25L, 7L}) {
          for (long pageNo = 0; pageNo * size < static_cast<long>(sorted.size()) + size; pageNo += 11) {
            const auto got = world.store().read([&](store::Db& db) {
              return pageDocuments(db, "t-kianda", f, {pageNo, size, DocumentSort{sort, desc}}, today);
            });
            ASSERT_EQ(got.total, sorted.size());
            std::vector<std::string> ids, want;
            for (const auto& d : got.rows) ids.push_back(d.id);
            for (auto i = static_cast<std::size_t>(pageNo * size); i < sorted.size() && want.size() < static_cast<std::size_t>(size); ++i)
              want.push_back(sorted[i].second);
            ASSERT_EQ(ids, want) << sort << " page " << pageNo << " of " << size << (desc ? " desc" : " asc");
          }
        }
      }
    }
  }
}

TEST_F(ListIndex, SearchFindsAnyPartAndFollowsEveryWrite) {
  seed();
  const auto search = [&](const std::string& tenant, const std::string& q) {
    DocumentFilter f;
    f.query = q;
    auto got = world.store().read([&](store::Db& db) { return pageDocuments(db, tenant, f, {0, 50, std::nullopt}, kToday); });
    std::vector<std::string> ids;
    for (const auto& d : got.rows) ids.push_back(d.id);
    return std::make_pair(got.total, ids);
  };
  // What the search must give: the rows whose text holds the term, newest first.
  const auto expected = [&](const std::string& tenant, const std::string& q) {
    return world.store().read([&](store::Db& db) {
      store::SqlParams p;
      std::vector<std::string> ids;
      store::eachRow(db,
                     "SELECT id FROM documents WHERE tenant_id = " + p.text(tenant) + " AND instr(search_text, " +
                         p.text(lowerText(core::jsTrim(q))) + ") > 0 ORDER BY issue_date DESC, created_at DESC, id DESC",
                     p, [&](const soci::row& row) { ids.push_back(store::text(row, "id")); });
      const std::size_t total = ids.size();
      if (ids.size() > 50) ids.resize(50);
      return std::make_pair(total, ids);
    });
  };
  const std::string number = world.store().read([&](store::Db& db) { return findDocument(db, "t-kianda", "doc-1457")->fullNumber; });
  // A part of a number, a name's middle in capitals, terms too short for trigrams, many matches,
  // wildcards and quotes taken literally, nothing.
  for (const std::string& q : {number.substr(3, 9), std::string("ENTE 3"), std::string(" 7 "), std::string("e 3"),
                              std::string("cliente"), std::string("%"), std::string("_"), std::string("\"cliente"),
                              std::string("nada disto")}) {
    EXPECT_EQ(search("t-kianda", q), expected("t-kianda", q)) << q;
  }
  EXPECT_GT(search("t-kianda", number.substr(3, 9)).first, 0u);
  EXPECT_GT(search("t-kianda", "ENTE 3").first, 0u);
  // Another company's rows never answer.
  EXPECT_EQ(search("t-mulemba", "cliente 3"), expected("t-mulemba", "cliente 3"));

  // A draft renamed is found under its new name only, and not at all once deleted.
  auto& docs = world.docs();
  auto& ctx = world.admin();
  auto draft = docs.save(ctx, test::exempt(DocumentType::FT, "2026-12-30", 10), false);
  world.store().write([&](store::Db& db) {
    auto d = *findDocument(db, "t-kianda", draft.id);
    d.customerName = "Padaria Zé Quitanda";
    replaceDocument(db, "t-kianda", d);
  });
  EXPECT_EQ(search("t-kianda", "aria zé qu").second, std::vector<std::string>{draft.id});
  docs.deleteDraft(ctx, draft.id);
  EXPECT_EQ(search("t-kianda", "zé quitanda").first, 0u);
}

TEST_F(ListIndex, DayCountsFollowEveryWrite) {
  auto& docs = world.docs();
  auto& ctx = world.admin();
  const auto same = [&] {
    return world.store().read([&](store::Db& db) {
      const auto counts = [&](const std::string& sql) {
        std::map<std::string, long long> out;
        store::SqlParams p;
        store::eachRow(db, sql, p, [&](const soci::row& row) { out[store::text(row, "k")] = store::integer(row, "n"); });
        return out;
      };
      return counts("SELECT tenant_id || issue_date || type || status AS k, n FROM document_days WHERE n <> 0") ==
             counts("SELECT tenant_id || issue_date || type || status AS k, count(*) AS n FROM documents GROUP BY k");
    });
  };
  EXPECT_TRUE(same());
  auto draft = docs.save(ctx, test::exempt(DocumentType::FT, "2026-03-01", 10), false);
  auto again = test::exempt(DocumentType::FT, "2026-03-02", 10);
  again.id = draft.id;
  auto issued = docs.save(ctx, again, true);  // the date and the status change
  docs.registerPayment(ctx, issued.id, 10, "Numerário");
  auto other = docs.save(ctx, test::exempt(DocumentType::FR, "2026-03-03", 5), true);
  docs.voidDocument(ctx, other.id, "Registo em duplicado", true);
  auto gone = docs.save(ctx, test::exempt(DocumentType::FT, "2026-03-04", 5), false);
  docs.deleteDraft(ctx, gone.id);
  EXPECT_TRUE(same());
}

}  // namespace
