// The customer list on a store with documents, read the way SQLite really reads it (EXPLAIN
// QUERY PLAN, no ANALYZE): the page's balances look up each customer's documents by the customer
// index, never by one that walks the company's open documents, and they are the open amounts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "bench/seed_documents.hpp"
#include "client/customers/customers_store.hpp"
#include "client/store/sql_params.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::customers;

namespace {

// kCustomers is also passed to seedDocuments for both companies, and the page-size checks below
// rely on it.
constexpr int kCustomers = 60;
const char* kCities[] = {"Luanda", "Benguela", "Lubango", "Huambo"};

// Joins the plan lines with newlines, so one find can match a line and the trace shows the whole
// plan.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The fixture holds a World with the documents and customers areas. SetUp fills it with customers
// of t-kianda and documents of two companies, so queries must filter by tenant.
struct CustomerPlan : ::testing::Test {
  test::World world{{.areas = {test::Area::documents, test::Area::customers}}};

  void SetUp() override {
    world.store().write([&](store::Db& db) {
      for (int i = 0; i < kCustomers; ++i) {
        Customer c;
        // The offset gives every id seven digits, c-1000000 to c-1000059, so text order matches
        // numeric order.
        c.id = "c-" + std::to_string(1000000 + i);
        c.name = "Cliente " + std::to_string(i) + " " + kCities[i % 4];
        // Every fifth customer (i % 5 == 0) has no NIF. Customer 17 gets 5000000017, which one
        // search below looks for.
        if (i % 5) c.nif = std::to_string(5000000000LL + i);
        c.city = kCities[i % 4];
        // Customers whose i divides by 3 get an empty phone, so the phone sort meets empty values.
        c.phone = i % 3 ? "923 " + std::to_string(100000 + i) : "";
        // Payment terms cycle 0, 15, 30, 45 with the city.
        c.paymentTermsDays = (i % 4) * 15;
        c.createdAt = "2026-01-15";
        insertCustomer(db, "t-kianda", c);
      }
      bench::seedDocuments(db, "t-kianda", 150, kCustomers);
      // A second company's documents, seeded with a different prefix argument; none may count
      // towards t-kianda's balances.
      bench::seedDocuments(db, "t-mulemba", 100, kCustomers, "other-");
    });
  }
};

}  // namespace

TEST_F(CustomerPlan, PageBalancesReadTheCustomerIndex) {
  // nullopt is the default order, shown as "name" in the trace. The others cover several sortable
  // columns in both directions.
  const std::optional<CustomerSort> sorts[] = {std::nullopt,
                                               CustomerSort{"nif", false},
                                               CustomerSort{"city", true},
                                               CustomerSort{"phone", false},
                                               CustomerSort{"email", true},
                                               CustomerSort{"paymentTermsDays", false}};
  for (const auto& sort : sorts) {
    // No search, a city and one full NIF, each on pages 0 and 2 of ten rows, so an offset is in
    // play.
    for (const std::string search : {"", "luanda", "5000000017"}) {
      for (long pageNo : {0L, 2L}) {
        const auto lines = world.store().read(
            [&](store::Db& db) { return pagePlan(db, "t-kianda", search, {pageNo, 10, sort}); });
        const std::string text = joined(lines);
        SCOPED_TRACE((sort ? sort->id + (sort->desc ? " desc" : " asc") : std::string("name")) + " search '" + search +
                     "' page " + std::to_string(pageNo) + "\n" + text);
        // The balance subquery must reach documents through the documents_customer index on tenant
        // and customer.
        EXPECT_NE(text.find("SEARCH d USING INDEX documents_customer (tenant_id=? AND customer_id=?)"),
                  std::string::npos);
        for (const auto& l : lines) {
          // Only an exact bare scan of customers is refused here; other lines that mention
          // customers pass this check.
          EXPECT_NE(l, "SCAN customers") << "a whole-table scan";
          // Any line containing "SCAN d" fails, whatever follows it.
          EXPECT_EQ(l.find("SCAN d"), std::string::npos) << "a scan of the documents";
        }
      }
    }
  }
}

TEST_F(CustomerPlan, BalancesAreTheOpenAmountsOfEachCustomer) {
  // What each customer still owes, summed the plain way.
  const auto expected = world.store().read([&](store::Db& db) {
    std::map<std::string, double> out;
    store::SqlParams p;
    store::eachRow(db,
                   "SELECT customer_id, sum(total - paid) AS open FROM documents WHERE tenant_id = 't-kianda'"
                   " AND type IN ('FT', 'ND', 'FA', 'AC', 'FG', 'GF') AND status IN ('pending', 'partial')"
                   " GROUP BY customer_id",
                   p, [&](const soci::row& row) {
                     // Rounding to cents keeps EXPECT_DOUBLE_EQ from tripping on summation noise;
                     // for example 0.1 + 0.2 gives 0.30000000000000004, which rounds to 0.3.
                     out[store::text(row, "customer_id")] = std::round(store::number(row, "open") * 100) / 100;
                   });
    return out;
  });
  // With ten or fewer debtors the comparison would prove little, so the test stops there.
  ASSERT_GT(expected.size(), 10u);
  // 100 rows per page is more than 60 customers, so one page holds them all.
  const auto page = world.store().read(
      [&](store::Db& db) { return pageCustomers(db, "t-kianda", "", {0, 100, CustomerSort{"city", false}}); });
  const auto list = world.store().read([&](store::Db& db) { return listCustomers(db, "t-kianda", ""); });
  ASSERT_EQ(page.rows.size(), static_cast<std::size_t>(kCustomers));
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kCustomers));
  std::size_t owing = 0;
  // The paged and the unpaged list are both held to the same reference.
  for (const auto& rows : {page.rows, list}) {
    for (const auto& c : rows) {
      const auto it = expected.find(c.id);
      // A customer missing from the reference has no open documents and must show exactly zero.
      EXPECT_DOUBLE_EQ(c.balance, it == expected.end() ? 0.0 : it->second) << c.id;
      if (c.balance > 0) ++owing;
    }
  }
  // Each debtor is counted once per list, so the count matches only if every customer in the
  // reference shows a positive balance in both lists.
  EXPECT_EQ(owing, 2 * expected.size());
}
