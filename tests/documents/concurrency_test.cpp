// Numbering under contention, and failures in the middle of an issue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/core/app_error.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;

namespace {

// One document of a series as read back from the store: its number, its issue date and its
// creation stamp.
struct Numbered {
  long long number;
  std::string date;
  std::string created;
};

// Reads every document of series `code` in tenant t-kianda, ordered by number, so a test can check
// that the numbers run 1, 2, 3 … with no gap or repeat.
std::vector<Numbered> numbered(test::World& world, const std::string& code) {
  std::vector<Numbered> out;
  world.store().read([&](store::Db& db) {
    soci::rowset<soci::row> rows =
        (db.prepare << "SELECT number, issue_date, created_at FROM documents WHERE tenant_id = 't-kianda' AND"
                       " series_code = :c ORDER BY number",
         soci::use(code));
    for (const auto& r : rows) out.push_back({store::integer(r, "number"), store::text(r, "issue_date"), store::text(r, "created_at")});
  });
  return out;
}

// The series' stored next_number. After n documents have been issued with no gap it should be n +
// 1.
long long seriesNext(test::World& world, const std::string& code) {
  long long n = 0;
  world.store().read([&](store::Db& db) {
    db << "SELECT next_number FROM document_series WHERE tenant_id = 't-kianda' AND code = :c", soci::use(code),
        soci::into(n);
  });
  return n;
}

}  // namespace

// Eight threads issue 30 invoices each into the same series at the same time. The numbering must
// stay gapless and follow the date order.
TEST(DocumentsConcurrency, ManyIssuersOneSeriesNoGapNoRepeat) {
  test::World world{test::documentsAlone()};
  constexpr int kThreads = 8, kEach = 30;
  std::vector<core::Context*> contexts;
  // All contexts are built before any thread starts, because `as` appends to the world's deque.
  // The threads then only use contexts that already exist. Even threads act as "sales" and odd
  // threads as "billing".
  for (int t = 0; t < kThreads; ++t) contexts.push_back(&world.as(t % 2 ? "billing" : "sales"));
  std::atomic<int> issued{0}, outOfOrder{0};
  std::atomic<bool> unexpected{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto& docs = world.docs();
      for (int i = 0; i < kEach; ++i) {
        // Each thread walks the days of March at its own pace, so some of its documents come
        // after a later one of another thread and must be refused.
        auto in = test::input(DocumentType::FR, "2026-03-0" + std::to_string(1 + i / 6), 100 + t);
        try {
          docs.save(*contexts[t], in, true);
          ++issued;
        } catch (const core::AppError& e) {
          // Only a validation error about date order is an expected refusal. Any other AppError,
          // or any other exception, marks the run as unexpected.
          if (e.code() == "validation" && e.message().find("ordem das datas") != std::string::npos) {
            ++outOfOrder;
          } else {
            unexpected = true;
          }
        } catch (...) {
          unexpected = true;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_FALSE(unexpected);
  // Each of the 8 × 30 = 240 attempts ends either issued or refused.
  EXPECT_EQ(issued + outOfOrder, kThreads * kEach);

  const auto rows = numbered(world, "FR2601S1N");
  ASSERT_EQ(static_cast<int>(rows.size()), issued.load());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Numbers must equal their position plus one, and issue dates must never go down as the
    // numbers go up.
    EXPECT_EQ(rows[i].number, static_cast<long long>(i + 1));
    if (i > 0) {
      EXPECT_LE(rows[i - 1].date, rows[i].date) << "número " << rows[i].number;
    }
  }
  EXPECT_EQ(seriesNext(world, "FR2601S1N"), issued + 1);
}

// Tills issuing at once share commits; one whose issue fails after its rows were written (a
// trigger refuses its series step) leaves nothing, and the others keep theirs.
TEST(DocumentsConcurrency, IssuersAtOnceGetConsecutiveNumbersAndAFailureUndoesOnlyItsOwn) {
  test::World world{test::documentsAlone()};
  // The trigger aborts the series update when the document just numbered (next_number − 1) has
  // notes 'falhar'. The failure therefore comes after that document's row is written, so rolling
  // it back is what gets tested.
  world.store().write([](store::Db& db) {
    db << "CREATE TRIGGER falha_marcada BEFORE UPDATE ON document_series WHEN (SELECT notes FROM documents"
          " WHERE tenant_id = NEW.tenant_id AND series_code = NEW.code AND number = NEW.next_number - 1) = 'falhar'"
          " BEGIN SELECT RAISE(ABORT, 'falha provocada'); END";
  });
  constexpr int kThreads = 8, kEach = 20;
  std::vector<core::Context*> contexts;
  for (int t = 0; t < kThreads; ++t) contexts.push_back(&world.as(t % 2 ? "billing" : "sales"));
  std::atomic<int> issued{0}, refused{0}, missing{0}, unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Every document uses the same date, so none is refused for date order. An amount of 100
        // at 14 % gives a total of 114.00, which is 11400 cents.
        auto in = test::input(DocumentType::FR, "2026-03-05", 100);
        // A failure is marked for t = 0, 3 or 6 and for i = 1, 5, 9, 13 or 17. That is 5 failures
        // per thread, 15 in all, which equals 3 × 20 / 4.
        const bool fail = t % 3 == 0 && i % 4 == 1;
        if (fail) in.notes = "falhar";
        try {
          const Document doc = world.docs().save(*contexts[t], in, true);
          ++issued;
          if (fail) ++unexpected;
          // Answered only once durable: another connection finds it.
          const bool found = world.store().read([&](store::Db& db) {
            long long n = 0;
            db << "SELECT count(*) FROM documents WHERE id = :id", soci::use(doc.id), soci::into(n);
            return n == 1;
          });
          if (!found) ++missing;
        } catch (const std::exception& e) {
          if (fail && std::string(e.what()).find("falha provocada") != std::string::npos) {
            ++refused;
          } else {
            ++unexpected;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(refused.load(), 3 * kEach / 4);  // threads 0, 3 and 6, one in four
  EXPECT_EQ(issued + refused, kThreads * kEach);

  const auto rows = numbered(world, "FR2601S1N");
  ASSERT_EQ(static_cast<int>(rows.size()), issued.load());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].number, static_cast<long long>(i + 1));
  EXPECT_EQ(seriesNext(world, "FR2601S1N"), issued + 1);
  long long marked = -1, tallied = -1, cents = -1;
  world.store().read([&](store::Db& db) {
    // A count of zero rows with notes 'falhar' shows that no failed issue left a document behind.
    db << "SELECT count(*) FROM documents WHERE notes = 'falhar'", soci::into(marked);
    // The paid FR tally must count only the issued documents, at 11400 cents each. If a failed
    // issue leaked into the tally, both values would be off.
    db << "SELECT n, total_cents FROM document_tallies WHERE tenant_id = 't-kianda' AND type = 'FR'"
          " AND status = 'paid'",
        soci::into(tallied), soci::into(cents);
  });
  EXPECT_EQ(marked, 0);
  EXPECT_EQ(tallied, issued.load());
  EXPECT_EQ(cents, 11400LL * issued.load());
}

TEST(DocumentsConcurrency, AFailureMidIssueLeavesNothingBehind) {
  test::World world{test::documentsAlone()};
  auto& docs = world.docs();
  auto& ctx = world.admin();
  // The two issues take numbers 1 and 2, which leaves next_number at 3.
  docs.save(ctx, test::input(DocumentType::FT, "2026-03-05"), true);
  docs.save(ctx, test::input(DocumentType::FT, "2026-03-05"), true);

  // The third issue fails after its document row is written, while the series moves on.
  world.store().write([](store::Db& db) {
    // Writing next_number 4 happens only while the third FT is issued, so just that issue fails,
    // after its row is written.
    db << "CREATE TRIGGER falha_a_meio BEFORE UPDATE ON document_series WHEN NEW.next_number = 4"
          " BEGIN SELECT RAISE(ABORT, 'falha provocada'); END";
  });
  EXPECT_ANY_THROW(docs.save(ctx, test::input(DocumentType::FT, "2026-03-05"), true));
  EXPECT_EQ(numbered(world, "FT2601S1N").size(), 2u);
  // The failed issue rolled back both its document row and the series step. Once the trigger is
  // dropped, the next issue reuses number 3, so the numbering keeps no gap.
  EXPECT_EQ(seriesNext(world, "FT2601S1N"), 3);
  world.store().write([](store::Db& db) { db << "DROP TRIGGER falha_a_meio"; });
  EXPECT_EQ(docs.save(ctx, test::input(DocumentType::FT, "2026-03-05"), true).number, 3);

  // A stock refusal in a company that had no series yet: not even the simulated series stays.
  struct NoStock : DocumentStockHook {
    // Refuses every issue, so the save fails after the series for the type has been set up.
    void onIssue(store::Db&, const core::Context&, const std::string&, const Document&, const Document*) override {
      throw core::AppError("Falta stock para emitir.", "insufficient_stock");
    }
    void onVoid(store::Db&, const core::Context&, const std::string&, const Document&) override {}
  };
  world.add<DocumentStockHook>(std::make_shared<NoStock>());
  // With the TV series removed, the save has to create the series itself. The check below shows
  // that this creation is undone together with the refused document.
  world.store().write([](store::Db& db) { db << "DELETE FROM document_series WHERE type = 'TV'"; });
  auto tv = test::input(DocumentType::TV, "2026-03-05");
  try {
    docs.save(ctx, tv, true);
    ADD_FAILURE() << "emitiu sem stock";
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), "insufficient_stock");
  }
  long long series = -1, documents = -1;
  world.store().read([&](store::Db& db) {
    db << "SELECT count(*) FROM document_series WHERE type = 'TV'", soci::into(series);
    db << "SELECT count(*) FROM documents WHERE type = 'TV'", soci::into(documents);
  });
  EXPECT_EQ(series, 0);
  EXPECT_EQ(documents, 0);
}
