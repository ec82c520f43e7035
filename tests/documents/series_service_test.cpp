// The local series service, and the series every new or seeded company starts with.
#include <gtest/gtest.h>

#include "client/companies/company_events.hpp"
#include "client/core/app_error.hpp"
#include "client/documents/document_store.hpp"
#include "client/companies/company_store.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;

namespace {

// Runs f and turns a core::AppError into its (code, message) pair, so one EXPECT_EQ can check a
// whole refusal. If f returns normally the pair is ("(nenhum)", ""), which matches no expected
// refusal code. Any other exception type is not caught here and fails the test.
template <class F>
std::pair<std::string, std::string> refusal(F&& f) {
  try {
    f();
  } catch (const core::AppError& e) {
    return {e.code(), e.message()};
  }
  return {"(nenhum)", ""};
}

}  // namespace

// 34 is two years times seventeen types, the same count that defaultSeries yields in
// series_test.cpp.
TEST(SeriesService, CompaniesStartWithTheDefaultSeries) {
  test::World world{test::documentsAlone()};
  auto seeded = world.series().listSeries(world.admin());
  ASSERT_EQ(seeded.size(), 34u);
  // The codes span both seeded years and both kinds, simulated AGT series and the internal PP
  // series. Streaming the code names whichever one is missing.
  for (const char* code : {"FT2501S1N", "FT2601S1N", "AF2601S1N", "PP"}) {
    EXPECT_TRUE(std::any_of(seeded.begin(), seeded.end(), [&](auto& s) { return s.code == code; })) << code;
  }

  // A company created by sign-up gets them in its creating transaction.
  world.store().write([&](store::Db& db) {
    // The tenant is saved and the created event is run inside one write callback. The series
    // therefore land in the same transaction, and the separate read afterwards proves that they
    // were committed.
    companies::Company company;
    company.id = "t-nova";
    company.identity = {.legalName = "Nova, Lda.", .nif = "5000000099"};
    companies::saveTenant(db, company, test::kNow);
    world.services().get<companies::CompanyEvents>().runCreated(db, company, test::kNow);
  });
  auto fresh = world.store().read([](store::Db& db) { return loadSeries(db, "t-nova"); });
  EXPECT_EQ(fresh.size(), 34u);
}

// The seeded FT2601S1N already holds the only FT code for 2026 at SEDE with regime N, so asking
// for it again is refused with E31.
TEST(SeriesService, RequestsRunThroughTheSimulator) {
  test::World world{test::documentsAlone()};
  auto& series = world.series();
  auto& ctx = world.admin();
  auto repeated = series.requestSeries(ctx, {"FT", 2026, "SEDE", "N"});
  ASSERT_FALSE(repeated.ok);
  EXPECT_EQ(repeated.errors[0].idError, "E31");

  // The name is stored trimmed, and the duplicate check ignores case, so "LOJA VIANA" collides
  // with it. An all-blank name fails the 1 to 200 length rule once trimmed. The store is added
  // here so the FT request below can name it.
  world.series().addEstablishment(ctx, "  Loja Viana ");
  auto [code, message] = refusal([&] { series.addEstablishment(ctx, "LOJA VIANA"); });
  EXPECT_EQ(code, "duplicate");
  EXPECT_EQ(message, "Este estabelecimento já existe.");
  EXPECT_EQ(refusal([&] { series.addEstablishment(ctx, "   "); }).second,
            "O código do estabelecimento deve ter entre 1 e 200 caracteres.");

  // FT already holds one 2026 series, so the next one is 02. The contingency request right after
  // gets 03 with suffix C, because the count covers every FT series of the year whatever its
  // regime.
  auto second = series.requestSeries(ctx, {"FT", 2026, "Loja Viana", "N"});
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.series->code, "FT2602S1N");
  auto contingency = series.requestSeries(ctx, {"FT", 2026, "SEDE", "C"});
  EXPECT_EQ(contingency.series->code, "FT2603S1C");
  // Contingency series number only when asked for by code.
  EXPECT_EQ(world.docs().previewNumber(ctx, DocumentType::FT, "FT2603S1C", "2026-03-05"), "FT FT2603S1C/1");
  // Saving with the contingency code marks the document as contingency. Saving without a code
  // lands on FT2601S1N, not on either of the newer series.
  auto in = test::input(DocumentType::FT, "2026-03-05");
  in.series = "FT2603S1C";
  auto doc = world.docs().save(ctx, in, true);
  EXPECT_EQ(doc.contingency, true);
  EXPECT_EQ(world.docs().save(ctx, test::input(DocumentType::FT, "2026-03-05"), true).series, "FT2601S1N");

  // setSeriesActive returns the whole updated list, so the test reads the new flag from the result
  // rather than listing again. An unknown id is refused with not_found.
  auto list = series.setSeriesActive(ctx, second.series->id, false);
  EXPECT_FALSE(std::find_if(list.begin(), list.end(), [&](auto& s) { return s.id == second.series->id; })->active);
  EXPECT_EQ(refusal([&] { series.setSeriesActive(ctx, "nada", true); }).first, "not_found");
  // In this world syncing has nothing to talk to, so it refuses with not_configured and the shared
  // kSyncSeriesUnavailable text.
  EXPECT_EQ(refusal([&] { series.syncSeries(ctx); }),
            (std::pair<std::string, std::string>{"not_configured", std::string(kSyncSeriesUnavailable)}));
  // Series are company settings.
  EXPECT_EQ(refusal([&] { series.requestSeries(world.as("billing"), {"FR", 2026, "SEDE", "C"}); }).first,
            "forbidden");
}

// The portal code is uppercased before checking and must contain the year digits. Registering the
// same code again replaces the entry: the id is new, there is one row, and lastNumber comes from
// the new input. Once a portal FT series exists, the simulated FT2601S1N is inactive. A PP type is
// refused, since internal types take no AGT series.
TEST(SeriesService, PortalSeriesReplaceSimulatedOnes) {
  test::World world{test::documentsAlone()};
  auto& series = world.series();
  auto& ctx = world.admin();
  PortalSeriesInput portal;
  portal.type = "FT";
  portal.code = "ft25a1s1n";
  portal.year = 2026;
  portal.establishment = "SEDE";
  EXPECT_EQ(refusal([&] { series.registerPortalSeries(ctx, portal); }),
            (std::pair<std::string, std::string>{"validation",
                                                 "O código FT25A1S1N não contém o ano 26, como exige a AGT."}));
  portal.code = "ft26a1s1n";
  auto first = series.registerPortalSeries(ctx, portal);
  EXPECT_EQ(first.code, "FT26A1S1N");
  EXPECT_EQ(first.origin, "portal");
  EXPECT_FALSE(first.simulated);
  portal.last = 500;
  auto replaced = series.registerPortalSeries(ctx, portal);
  auto all = series.listSeries(ctx);
  auto count = std::count_if(all.begin(), all.end(), [](auto& s) { return s.code == "FT26A1S1N"; });
  EXPECT_EQ(count, 1);
  auto simulated = std::find_if(all.begin(), all.end(), [](auto& s) { return s.code == "FT2601S1N"; });
  EXPECT_FALSE(simulated->active);
  EXPECT_EQ(std::find_if(all.begin(), all.end(), [](auto& s) { return s.code == "FT26A1S1N"; })->lastNumber, 500);
  EXPECT_NE(replaced.id, first.id);
  portal.type = "PP";
  EXPECT_EQ(refusal([&] { series.registerPortalSeries(ctx, portal); }).first, "validation");
}
