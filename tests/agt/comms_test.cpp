// The local communications service on a real store: the queue, batches of 30, request results,
// what the documents keep, and what is refused without changing anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/agt/comms.hpp"
#include "client/core/app_error.hpp"
#include "tests/documents/inputs.hpp"

namespace nimbora::agt {
namespace {

using documents::AgtStatus;
using documents::DocumentType;
using ::testing::ElementsAre;
using ::testing::SizeIs;

class Comms : public ::testing::Test {
 protected:
  // The customers table is read for the customer record; the documents copy theirs from the fakes.
  test::World world{{.areas = {test::Area::documents, test::Area::customers}, .fakeCustomers = true}};
  LocalAgtCommsService comms{world.store()};
  core::Context& ctx = world.admin();

  std::string issue(double amount = 1000) {
    return world.docs().save(ctx, test::input(DocumentType::FT, "2026-03-05", amount), true).id;
  }
  std::vector<std::string> queuedIds() {
    std::vector<std::string> ids;
    for (const auto& d : comms.queue(ctx)) ids.push_back(d.id);
    return ids;
  }
};

TEST_F(Comms, SixtyFiveDocumentsGoInRequestsOfThirtyThirtyAndFive) {
  for (int i = 0; i < 65; ++i) issue();
  ASSERT_THAT(comms.queue(ctx), SizeIs(65));
  const auto made = comms.submit(ctx, queuedIds());
  ASSERT_THAT(made, SizeIs(3));
  EXPECT_THAT(made[0].documentNos, SizeIs(30));
  EXPECT_THAT(made[1].documentNos, SizeIs(30));
  EXPECT_THAT(made[2].documentNos, SizeIs(5));
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].result, 0);
    EXPECT_TRUE(made[i].simulated);
    EXPECT_EQ(made[i].requestID, simulatedRequestId(test::kNow, i));
  }
  EXPECT_EQ(made[0].documentNos.front(), comms.history(ctx).front().documentNos.front());
  EXPECT_TRUE(comms.queue(ctx).empty());
  const auto counts = comms.counts(ctx);
  EXPECT_EQ(counts.communicated, 65);
  EXPECT_EQ(counts.pending, 0);

  // The history keeps the new requests before the older ones, in batch order.
  const auto history = comms.history(ctx);
  ASSERT_THAT(history, SizeIs(3));
  EXPECT_EQ(history[0].id, made[0].id);
  EXPECT_EQ(history[2].id, made[2].id);
  EXPECT_THAT(history[2].documentNos, SizeIs(5));
}

TEST_F(Comms, ResultsOfBatchesWithFailuresAndWhatTheDocumentsKeep) {
  const auto bad1 = issue(0);  // a line worth nothing: E17
  const auto bad2 = issue(0);
  auto all = comms.submit(ctx, {bad1, bad2});
  ASSERT_THAT(all, SizeIs(1));
  EXPECT_EQ(all[0].result, 2);
  EXPECT_THAT(all[0].issues, SizeIs(2));
  const auto refused = world.docs().get(ctx, bad1);
  EXPECT_EQ(refused.agtStatus, AgtStatus::error);
  EXPECT_EQ(refused.agtMessage,
            "E17: A soma dos valores a crédito deve ser superior à soma dos valores a débito num documento que não é "
            "nota de crédito.");
  // Refused documents stay in the queue (status error) until put back or corrected.
  EXPECT_THAT(comms.queue(ctx), SizeIs(2));

  world.docs().retryAgt(ctx, bad1);
  const auto good = issue();
  world.clock().advance(std::chrono::minutes(1));
  const auto mixed = comms.submit(ctx, {bad1, good});
  EXPECT_EQ(mixed.at(0).result, 1);
  EXPECT_EQ(world.docs().get(ctx, good).agtStatus, AgtStatus::communicated);
  EXPECT_FALSE(world.docs().get(ctx, good).agtMessage);
  // Submitted again within the same millisecond: a request of its own.
  world.docs().retryAgt(ctx, bad1);
  world.clock().advance(std::chrono::minutes(-1));
  EXPECT_NE(comms.submit(ctx, {bad1}).at(0).id, all[0].id);
  world.clock().advance(std::chrono::minutes(1));
  // The history reads back what was stored, issues included.
  const auto history = comms.history(ctx);
  ASSERT_THAT(history, SizeIs(3));
  EXPECT_EQ(history[0].result, 1);
  EXPECT_EQ(history[1].result, 2);
  ASSERT_THAT(history[1].issues, SizeIs(2));
  EXPECT_TRUE(history[1].issues[0].documentNo == refused.fullNumber ||
              history[1].issues[1].documentNo == refused.fullNumber);
}

TEST_F(Comms, RefusalsChangeNothing) {
  const auto id = issue();
  const auto expectRefused = [&](core::Context& c, const std::vector<std::string>& ids, const std::string& message) {
    try {
      comms.submit(c, ids);
      ADD_FAILURE() << message;
    } catch (const core::AppError& e) {
      EXPECT_EQ(e.message(), message);
    }
  };
  expectRefused(ctx, {}, "Selecione documentos.");
  expectRefused(world.as("sales"), {id}, "Não tem permissão para esta operação.");
  // Ids that are not in the queue (unknown, or already communicated) make no request.
  EXPECT_TRUE(comms.submit(ctx, {"nada"}).empty());
  EXPECT_EQ(world.docs().get(ctx, id).agtStatus, AgtStatus::pending);
  EXPECT_TRUE(comms.history(ctx).empty());
}

TEST(AgtPrecheck, BuildFailuresComeFirstAsE99) {
  documents::Document ft;
  ft.id = "d-1";
  ft.type = DocumentType::FT;
  ft.number = 1;
  ft.fullNumber = "FT FT2601S1N/1";
  ft.status = documents::DocumentStatus::pending;
  ft.issueDate = "2026-03-05";
  ft.lines = {test::line(1, 100)};
  documents::Document rc = ft;
  rc.id = "d-2";
  rc.type = DocumentType::RC;
  rc.fullNumber = "RC RC2601S1N/1";
  rc.lines.clear();
  rc.relatedTo = "gone";
  documents::Document twice = ft;
  twice.id = "d-3";

  const PrecheckSources sources{[](const std::string&) { return std::optional<customers::Customer>(); },
                                [](const std::string&) { return std::optional<documents::Document>(); }};
  const std::vector<documents::Document> docs{ft, rc, twice};
  const auto results = precheckDocuments(docs, companies::Company{}, sources);
  ASSERT_THAT(results, SizeIs(3));
  EXPECT_EQ(results[0].id, "d-2");
  EXPECT_THAT(results[0].issues, ElementsAre(AgtIssue{"E99", "O recibo precisa do documento que regulariza.",
                                                       "RC RC2601S1N/1", std::nullopt}));
  // Issues are grouped by number: both documents with the same number carry the E09.
  EXPECT_EQ(results[1].issues.at(0).code, "E09");
  EXPECT_EQ(agtMessageOf(results[2].issues), "E09: Factura FT FT2601S1N/1 já consta no repositório do sistema.");
}

TEST(AgtPrecheck, RequestResultAndSimulatedId) {
  EXPECT_EQ(requestResult(0, 30), 0);
  EXPECT_EQ(requestResult(1, 30), 1);
  EXPECT_EQ(requestResult(5, 5), 2);
  // 1772704800000 ms in base 36.
  EXPECT_EQ(simulatedRequestId(test::kNow, 2), "SIMMMDAO1S02");
}

}  // namespace
}  // namespace nimbora::agt
