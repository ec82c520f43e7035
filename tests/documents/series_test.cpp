/*
 * Checks the pure series rules. They cover which years a date allows, simulated AGT series
 * requests and how their codes are numbered, and the choice of a series for a new document. They
 * also cover portal code validation, the full number format, the seeded default series and how AGT
 * function failures read. The helper at fixes the clock at 10:00 UTC on a civil date, and the
 * helper series builds AGT series entries with ids shaped like the simulator's.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/documents/agt_function.hpp"
#include "client/documents/series.hpp"

using namespace nimbora;
using namespace nimbora::documents;
using namespace std::chrono_literals;

namespace {

core::TimePoint at(int y, unsigned m, unsigned d) {
  // Days since the epoch from daysFromCivil plus 10 hours, so 2026-03-05 renders as
  // 2026-03-05T10:00:00.000Z, as the check on requestedAt expects.
  return core::TimePoint(std::chrono::days(core::daysFromCivil(y, static_cast<int>(m), static_cast<int>(d)))) + 10h;
}

// Defaults to a simulated AGT series at SEDE with regime N. The id is "agt-" plus the code, the
// same shape the simulator returns (agt-FT2602S1N below).
DocumentSeries series(DocumentType type, std::string code, int year, bool simulated = true, std::string regime = "N",
                      std::string establishment = "SEDE") {
  DocumentSeries s;
  s.id = "agt-" + code;
  s.type = type;
  s.code = std::move(code);
  s.year = year;
  s.source = SeriesSource::agt;
  s.simulated = simulated;
  s.contingency = std::move(regime);
  s.establishment = std::move(establishment);
  return s;
}

// The registered establishments. A request naming any other one fails with E48.
const std::vector<std::string> kTwoPlaces{"SEDE", "LOJA2"};

}  // namespace

// 15 December is the cutoff: from that day the next year is also allowed. 14 December allows only
// the current year, and 1 January only the new one.
TEST(SeriesYears, FromFifteenthOfDecemberTheNextYearIsAllowedToo) {
  struct Case {
    const char* date;
    std::vector<int> years;
  } cases[] = {
      {"2026-12-14", {2026}},
      {"2026-12-15", {2026, 2027}},
      {"2026-12-31", {2026, 2027}},
      {"2027-01-01", {2027}},
  };
  for (const auto& c : cases) EXPECT_EQ(allowedSeriesYears(c.date), c.years) << c.date;
}

TEST(SeriesRequest, CodesCountTheSeriesOfTypeAndYear) {
  // Only FT series of 2026 count: FT2601S1N counts, while FT2501S1N (other year) and FR2601S1N
  // (other type) do not, so the next FT code is 02. The establishment plays no part, since LOJA2
  // still gets 02.
  std::vector<DocumentSeries> held{series(DocumentType::FT, "FT2601S1N", 2026),
                                   series(DocumentType::FT, "FT2501S1N", 2025),
                                   series(DocumentType::FR, "FR2601S1N", 2026)};
  auto other = simulateSeriesRequest({held, kTwoPlaces}, {"FT", 2026, "LOJA2", "N"}, at(2026, 3, 5));
  ASSERT_TRUE(other.ok);
  EXPECT_EQ(other.series->code, "FT2602S1N");
  EXPECT_EQ(other.series->id, "agt-FT2602S1N");
  EXPECT_EQ(other.series->lastNumber, kSimulatedLastNumber);
  EXPECT_TRUE(other.series->simulated);
  EXPECT_EQ(other.series->requestedAt, "2026-03-05T10:00:00.000Z");

  // Against the same held list the contingency request also gets 02. Regime changes only the final
  // letter, N or C.
  auto contingency = simulateSeriesRequest({held, kTwoPlaces}, {"FT", 2026, "SEDE", "C"}, at(2026, 3, 5));
  ASSERT_TRUE(contingency.ok);
  EXPECT_EQ(contingency.series->code, "FT2602S1C");

  // A portal series already named FT2602S1N: the sequence moves on rather than repeat the code.
  held.push_back(series(DocumentType::FT, "FT2602S1N", 2026, false, "N", "LOJA2"));
  // The counter would give 02, but FT2602S1N is already held, so the code moves on to 03.
  EXPECT_EQ(nextAgtSeriesCode(held, DocumentType::FT, 2026, "N"), "FT2603S1N");
}

// All failed checks come back together in a fixed order: type, then year, then establishment. The
// E31 text quotes the code that is already in use.
TEST(SeriesRequest, RefusalsAreReportedTogether) {
  std::vector<DocumentSeries> held{series(DocumentType::FT, "FT2601S1N", 2026)};
  auto repeated = simulateSeriesRequest({held, kTwoPlaces}, {"FT", 2026, "SEDE", "N"}, at(2026, 3, 5));
  ASSERT_FALSE(repeated.ok);
  EXPECT_EQ(repeated.errors, (std::vector<AgtError>{
                                 {"E31", "Código de série de numeração (FT2601S1N) já se encontra em utilização "
                                         "para o contribuinte."}}));

  // PP is an internal type, 2027 is asked for on 14 December, one day before it opens, and ARMAZEM
  // is not in kTwoPlaces. That makes three errors.
  auto wrong = simulateSeriesRequest({held, kTwoPlaces}, {"PP", 2027, "ARMAZEM", "N"}, at(2026, 12, 14));
  ASSERT_FALSE(wrong.ok);
  ASSERT_EQ(wrong.errors.size(), 3u);
  EXPECT_EQ(wrong.errors[0].descriptionError, "Valor não esperado do parâmetro documentType (PP).");
  EXPECT_EQ(wrong.errors[1].descriptionError,
            "Ano de emissão da série (2027) deve coincidir com o ano da data de sistema (2026). Após 15 de "
            "Dezembro também é permitido o ano seguinte.");
  EXPECT_EQ(wrong.errors[2].idError, "E48");
  EXPECT_EQ(wrong.errors[2].descriptionError,
            "O estabelecimento referido (ARMAZEM) é desconhecido, tem de ser previamente registado nos dados de "
            "adesão do emissor.");

  // The same request a day later is allowed: 2027 opens on 15 December.
  EXPECT_TRUE(simulateSeriesRequest({held, kTwoPlaces}, {"FT", 2027, "SEDE", "N"}, at(2026, 12, 15)).ok);
}

// Without a code, the portal series is preferred over the simulated one. With a code, that exact
// series is returned even when it is simulated or contingency. With no code a contingency series
// is never chosen, so a list holding only one gives nullptr. Inactive series, other years and an
// unmatched type kind also give nullptr.
TEST(SeriesChoice, PortalBeatsSimulatedAndContingencyNeedsItsCode) {
  auto simulated = series(DocumentType::FT, "FT2601S1N", 2026, true);
  auto portal = series(DocumentType::FT, "FT26A1S1N", 2026, false);
  auto contingency = series(DocumentType::FT, "FT2602S1C", 2026, false, "C");
  auto inactive = series(DocumentType::FR, "FR2601S1N", 2026, false);
  inactive.active = false;
  DocumentSeries internal;
  internal.id = "int-PP-2026";
  internal.type = DocumentType::PP;
  internal.code = "PP";
  internal.year = 2026;
  internal.source = SeriesSource::internal;
  std::vector<DocumentSeries> list{contingency, simulated, portal, inactive, internal};

  ASSERT_NE(pickSeries(list, DocumentType::FT, 2026), nullptr);
  EXPECT_EQ(pickSeries(list, DocumentType::FT, 2026)->code, "FT26A1S1N");
  EXPECT_EQ(pickSeries(list, DocumentType::FT, 2026, "FT2601S1N")->code, "FT2601S1N");
  EXPECT_EQ(pickSeries(list, DocumentType::FT, 2026, "FT2602S1C")->code, "FT2602S1C");
  EXPECT_EQ(pickSeries(list, DocumentType::FT, 2025), nullptr);
  EXPECT_EQ(pickSeries(list, DocumentType::FR, 2026), nullptr);
  EXPECT_EQ(pickSeries(list, DocumentType::PP, 2026)->id, "int-PP-2026");
  // An internal type never takes an AGT series, nor a reported type an internal one.
  EXPECT_EQ(pickSeries(list, DocumentType::OR, 2026), nullptr);
  std::vector<DocumentSeries> onlyContingency{contingency};
  EXPECT_EQ(pickSeries(onlyContingency, DocumentType::FT, 2026), nullptr);
}

// Each case changes one field of a valid base, so only the check it breaks can fail. The code is
// trimmed and uppercased before any check, so " ft26a1s1n " passes.
TEST(PortalSeries, CodesAreCheckedInOrder) {
  const std::vector<std::string> places{"SEDE"};
  auto base = [] {
    PortalSeriesInput in;
    in.type = "FT";
    in.code = " ft26a1s1n ";
    in.year = 2026;
    in.establishment = "SEDE";
    in.first = 1;
    in.last = 100;
    return in;
  };
  EXPECT_EQ(validatePortalSeries(base(), places), std::nullopt);
  EXPECT_EQ(normalisePortalCode(base().code), "FT26A1S1N");

  struct Case {
    void (*change)(PortalSeriesInput&);
    const char* message;
  } cases[] = {
      {[](PortalSeriesInput& in) { in.code = "FT-26"; }, "O código da série tem de ter só letras e números (3 a 60)."},
      {[](PortalSeriesInput& in) { in.code = "F2"; }, "O código da série tem de ter só letras e números (3 a 60)."},
      {[](PortalSeriesInput& in) { in.code = "FT25A1S1N"; },
       "O código FT25A1S1N não contém o ano 26, como exige a AGT."},
      {[](PortalSeriesInput& in) { in.contingency = "C"; },
       "O código FT26A1S1N não contém o ano 26C, como exige a AGT."},
      {[](PortalSeriesInput& in) { in.establishment = "LOJA9"; },
       "O estabelecimento LOJA9 não está registado. Adicione-o em Estabelecimentos."},
      {[](PortalSeriesInput& in) { in.first = 0; }, "Intervalo de numeração inválido."},
      {[](PortalSeriesInput& in) { in.last = 0; }, "Intervalo de numeração inválido."},
  };
  for (const auto& c : cases) {
    auto in = base();
    c.change(in);
    EXPECT_EQ(validatePortalSeries(in, places), std::optional<std::string>(c.message)) << c.message;
  }
  // Under contingency the code has to carry "26C", and FT26CA1S1C does.
  auto contingency = base();
  contingency.contingency = "C";
  contingency.code = "FT26CA1S1C";
  EXPECT_EQ(validatePortalSeries(contingency, places), std::nullopt);
}

// Internal types print as "TYPE year/number", padded to four digits, but a longer number such as
// 12345 keeps all its digits. AGT series print as "TYPE code/number" with no padding. A missing
// number prints "Rascunho".
TEST(SeriesNumbers, FullNumbersByKindOfType) {
  EXPECT_EQ(formatFullNumber(DocumentType::PP, "PP", 2026, 12), "PP 2026/0012");
  EXPECT_EQ(formatFullNumber(DocumentType::FT, "FT2601S1N", 2026, 12), "FT FT2601S1N/12");
  EXPECT_EQ(formatFullNumber(DocumentType::GT, "GT", 2026, 12345), "GT 2026/12345");
  EXPECT_EQ(formatFullNumber(DocumentType::FT, "FT2601S1N", 2026, std::nullopt), "Rascunho");
}

// Each year holds 17 entries, 13 AGT series and then 4 internal ones, with 2025 first. So index 16
// is the last 2025 entry (int-GT-2025), index 17 starts 2026 and index 30 (17 + 13) is PP 2026.
// Every entry must survive a JSON round trip unchanged.
TEST(SeriesDefaults, PreviousAndCurrentYearForEveryType) {
  const auto list = defaultSeries(at(2026, 3, 5));
  ASSERT_EQ(list.size(), 2u * (13 + 4));
  EXPECT_EQ(list.front().code, "FT2501S1N");
  EXPECT_EQ(list.front().year, 2025);
  EXPECT_EQ(list[17].code, "FT2601S1N");
  EXPECT_EQ(list[16].id, "int-GT-2025");
  const auto& pp = list[30];
  EXPECT_EQ(pp.id, "int-PP-2026");
  EXPECT_EQ(pp.code, "PP");
  EXPECT_EQ(pp.source, SeriesSource::internal);
  EXPECT_FALSE(pp.simulated);
  for (const auto& s : list) {
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.nextNumber, 1);
    EXPECT_EQ(seriesFromJson(toJson(s)), s) << s.id;
  }
}

// A 404 means the function is not deployed. A 400 with a JSON error keeps its code and message. A
// JSON error without a code becomes "error". An unparseable body means the server could not be
// reached.
TEST(AgtFunction, FailuresReadAsTheUserSeesThem) {
  auto missing = agtFunctionError(404, "");
  EXPECT_EQ(missing.code(), "not_available");
  EXPECT_EQ(missing.message(), "A função de comunicação com a AGT ainda não está implantada no servidor.");
  auto refused = agtFunctionError(400, R"({"error":{"message":"E31: Código em uso | E48: Desconhecido","code":"agt"}})");
  EXPECT_EQ(refused.code(), "agt");
  EXPECT_EQ(agtFunctionError(500, R"({"error":{"message":"Sem chave"}})").code(), "error");
  auto unreadable = agtFunctionError(502, "<html>");
  EXPECT_EQ(unreadable.code(), "not_available");
  EXPECT_EQ(unreadable.message(), "Não foi possível contactar o servidor de comunicação com a AGT.");

  // The message is split on " | " and each piece on its first ": " only, so "E33: Ano: 2027" keeps
  // "Ano: 2027". A piece with no code gets an empty id. agtFunctionBody adds action and tenantId
  // to the payload.
  EXPECT_EQ(splitAgtErrors(refused.message()),
            (std::vector<AgtError>{{"E31", "Código em uso"}, {"E48", "Desconhecido"}}));
  EXPECT_EQ(splitAgtErrors("Falha geral"), (std::vector<AgtError>{{"", "Falha geral"}}));
  EXPECT_EQ(splitAgtErrors("E33: Ano: 2027"), (std::vector<AgtError>{{"E33", "Ano: 2027"}}));
  EXPECT_EQ(agtFunctionBody("series-list", "t-1", {{"x", 1}}),
            (nlohmann::json{{"x", 1}, {"action", "series-list"}, {"tenantId", "t-1"}}));
}
