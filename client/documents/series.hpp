#pragma once
// Document series: the numbering sequences of one type and year (and, for the types reported to
// AGT, one establishment and one issuing regime), their codes, the full document number, the
// choice of a series for a document, the simulated AGT series request and the portal series
// check. Pure code: the caller passes the date and the company's series.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/core/clock.hpp"
#include "client/documents/types.hpp"

namespace nimbora::documents {

enum class SeriesSource : std::uint8_t { agt, internal };
std::string_view seriesSourceCode(SeriesSource s);

// A simulated series has no upper limit worth the name; AGT writes twelve nines.
inline constexpr long long kSimulatedLastNumber = 999999999999LL;

struct DocumentSeries {
  std::string id;  // "agt-{code}" simulated, "int-{type}-{year}" internal defaults, a UUID for portal series
  DocumentType type = DocumentType::FT;
  std::string code;
  int year = 0;
  long long nextNumber = 1;
  bool active = true;
  SeriesSource source = SeriesSource::agt;
  std::optional<std::string> establishment;  // AGT series only
  std::optional<std::string> contingency;    // "N" or "C"
  long long firstNumber = 1;
  std::optional<long long> lastNumber;  // absent: no limit
  std::optional<std::string> requestedAt;
  bool simulated = false;
  std::string origin;                    // portal, internal, simulator or api
  std::optional<std::string> agtStatus;  // A (aberta), U (em uso), F (fechada)
  bool operator==(const DocumentSeries&) const = default;
};

inline bool isContingency(const DocumentSeries& s) { return s.contingency && *s.contingency == "C"; }

// The series record in the client's shape (camelCase, absent optionals left out), as the
// company record's `series` list carries it.
nlohmann::json toJson(const DocumentSeries& s);
// Nothing when the value lacks an id, a known type, a code or a year.
std::optional<DocumentSeries> seriesFromJson(const nlohmann::json& value);

// A series request to AGT (or to the simulator).
struct SeriesRequest {
  std::string type;  // a type code as sent; anything but a reported type is refused with E03
  int year = 0;
  std::string establishment;
  std::string contingency = "N";  // N or C
};

struct AgtError {
  std::string idError;
  std::string descriptionError;
  bool operator==(const AgtError&) const = default;
};

struct SeriesRequestResult {
  bool ok = false;
  std::optional<DocumentSeries> series;
  std::vector<AgtError> errors;
};

// What the series rules read of a company.
struct SeriesCompany {
  std::span<const DocumentSeries> series;
  std::span<const std::string> establishments;
};

// The year of the date and, from 15 December onward, the next year too. `date` is yyyy-mm-dd.
std::vector<int> allowedSeriesYears(std::string_view date);

// Type, two-digit year, a two-digit sequence, "S1" and the regime letter: FT2601S1N. The
// sequence is 1 + the AGT series already held for that type and year; a sequence whose code is
// already taken (a portal series may have used it) is skipped, so two series never share a code.
std::string nextAgtSeriesCode(std::span<const DocumentSeries> series, DocumentType type, int year,
                              std::string_view contingency);

// "Rascunho" without a number; "FT FT2601S1N/12" for a reported type; "PP 2026/0012" for an
// internal one.
std::string formatFullNumber(DocumentType type, std::string_view seriesCode, int year, std::optional<long long> number);

// Active series of the type and year (with that code when given). Reported types take AGT
// series only, and a contingency series only when its code is asked for; internal types take
// internal series only. The first that is not simulated wins, else the first.
const DocumentSeries* pickSeries(std::span<const DocumentSeries> series, DocumentType type, int year,
                                 std::optional<std::string_view> code = std::nullopt);

// AGT's series request rules, errors E03, E33, E48 and E31 reported together. `at` is the
// request's moment: its date in Angola decides the allowed years and it becomes `requestedAt`.
SeriesRequestResult simulateSeriesRequest(const SeriesCompany& company, const SeriesRequest& request,
                                          core::TimePoint at);

// A series copied by hand from the taxpayer portal.
struct PortalSeriesInput {
  std::string type;
  std::string code;
  int year = 0;
  std::string establishment;
  std::string contingency = "N";
  long long first = 1;
  std::optional<long long> last;
};

// The code as stored: trimmed and upper-cased.
std::string normalisePortalCode(std::string_view code);
// The first rule the input breaks, as its message; nothing when it passes.
std::optional<std::string> validatePortalSeries(const PortalSeriesInput& input,
                                                std::span<const std::string> establishments);

// The series of a new or demo company: for the previous and the current year, a simulated series
// for establishment SEDE, regime N, for each reported type, then the internal PP, OR, GR, GT.
std::vector<DocumentSeries> defaultSeries(core::TimePoint now);

// "Disponível com a ligação…": what the local store answers to a refresh from AGT.
inline constexpr std::string_view kSyncSeriesUnavailable =
    "Disponível com a ligação à AGT (credenciais da plataforma e chave da empresa). Até lá, use o Portal do "
    "Contribuinte.";

}  // namespace nimbora::documents
