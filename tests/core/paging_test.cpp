/*
 * Tests fetchAll and pageRows. fetchAll reads rows in inclusive blocks of 1000 through a
 * caller-supplied range reader and collects them with any error. pageRows sorts a copy of the rows
 * and returns one page plus the total count. Table records each range it is asked for and can fail
 * on a chosen call, so tests check both the rows and the exact ranges requested.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/core/paging.hpp"

using namespace nimbora::core;

namespace {

// A table of `size` rows read by inclusive ranges; records every range asked for.
struct Table {
  long size;
  std::vector<std::pair<long, long>> asked;
  // The 1-based call number that returns a timeout error instead of rows; -1 never fails.
  long failAtCall = -1;

  Rows<long> operator()(long first, long last) {
    asked.emplace_back(first, last);
    Rows<long> out;
    // asked already includes the current call, so a failAtCall of 2 fails the second range.
    if (static_cast<long>(asked.size()) == failAtCall) {
      out.error = DbError{"57014", "canceling statement due to statement timeout", std::nullopt, {}};
      return out;
    }
    // Stops at size, so the last block can come back short or empty.
    for (long i = first; i <= last && i < size; ++i) out.data.push_back(i);
    return out;
  }
};

}  // namespace

TEST(FetchAll, ReadsBlocksUntilAShortOrEmptyRange) {
  Table exact{1000, {}};
  // std::ref makes the ranges be recorded on exact itself, where the assertion below reads them.
  auto all = fetchAll<long>(std::ref(exact));
  EXPECT_EQ(all.data.size(), 1000u);
  EXPECT_FALSE(all.error);
  // A full first block cannot tell it was the last: a second, empty range is read.
  EXPECT_EQ(exact.asked, (std::vector<std::pair<long, long>>{{0, 999}, {1000, 1999}}));

  // 2500 rows need the ranges 0-999, 1000-1999 and 2000-2999. The third returns 500 rows and ends
  // the loop.
  Table shortTable{2500, {}};
  auto some = fetchAll<long>(std::ref(shortTable));
  EXPECT_EQ(some.data.size(), 2500u);
  EXPECT_EQ(some.data.back(), 2499);
  EXPECT_EQ(shortTable.asked.size(), 3u);

  Table empty{0, {}};
  EXPECT_TRUE(fetchAll<long>(std::ref(empty)).data.empty());
  EXPECT_EQ(empty.asked.size(), 1u);
}

TEST(FetchAll, AFailingRangeReturnsRowsSoFarWithTheError) {
  // Failing on the second call keeps the first 1000 rows together with the error, and no third
  // range is tried.
  Table t{5000, {}, 2};
  auto r = fetchAll<long>(std::ref(t));
  EXPECT_EQ(r.data.size(), 1000u);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, "57014");
  EXPECT_EQ(t.asked.size(), 2u);

  // A reader that throws does not make fetchAll throw.
  int calls = 0;
  // The thrown AppError's message becomes the result's error message.
  auto thrown = fetchAll<long>([&](long first, long) -> Rows<long> {
    if (++calls == 2) throw AppError("Sem ligação ao servidor.", "offline");
    Rows<long> out;
    for (long i = 0; i < 1000; ++i) out.data.push_back(first + i);
    return out;
  });
  EXPECT_EQ(thrown.data.size(), 1000u);
  ASSERT_TRUE(thrown.error);
  EXPECT_EQ(thrown.error->message, "Sem ligação ao servidor.");
}

// With a million rows, reading stops after 200 blocks: the last range is 199000-199999, giving
// 200000 rows.
TEST(FetchAll, NeverStartsARangeAtTheCeiling) {
  Table huge{1'000'000, {}};
  auto r = fetchAll<long>(std::ref(huge));
  EXPECT_EQ(r.data.size(), 200000u);
  EXPECT_EQ(huge.asked.back(), (std::pair<long, long>{199000, 199999}));
}

// The page is given as {index, size}, so {1, 2} yields the rows at positions 2 and 3.
TEST(PageRows, SlicesAfterSortingACopy) {
  struct Row {
    std::string name;
    int order;
  };
  const std::vector<Row> rows = {{"c", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"d", 5}};
  auto names = [](const std::vector<Row>& r) {
    std::string s;
    for (const auto& x : r) s += x.name + std::to_string(x.order) + " ";
    return s;
  };

  auto unsorted = pageRows(rows, {1, 2});
  EXPECT_EQ(names(unsorted.rows), "b3 a4 ");
  EXPECT_EQ(unsorted.total, 5u);

  std::function<bool(const Row&, const Row&)> byName = [](const Row& x, const Row& y) { return x.name < y.name; };
  auto sorted = pageRows(rows, {0, 3}, byName);
  // Stable, as the browser's sort: equal names keep their order.
  EXPECT_EQ(names(sorted.rows), "a2 a4 b3 ");
  EXPECT_EQ(sorted.total, 5u);
  EXPECT_EQ(rows.front().name, "c");  // the caller's rows are untouched

  // Page 2 of size 2 holds only the fifth row. A page past the end, a negative index or a size of
  // zero gives no rows, while the total still counts all five.
  EXPECT_EQ(names(pageRows(rows, {2, 2}, byName).rows), "d5 ");
  EXPECT_TRUE(pageRows(rows, {3, 2}).rows.empty());
  EXPECT_TRUE(pageRows(rows, {-1, 2}).rows.empty());
  EXPECT_TRUE(pageRows(rows, {0, 0}).rows.empty());
  EXPECT_EQ(pageRows(rows, {3, 2}).total, 5u);
}
