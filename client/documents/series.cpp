/*
 * Builds and reads document series records: their JSON form, the years a date may open, the next
 * AGT-style code, the displayed full number, the series a new document takes, the simulated AGT
 * request, the portal code check and a new company's default series. Every function works only on
 * values the caller passes. simulateSeriesRequest relies on allowedSeriesYears and
 * nextAgtSeriesCode. defaultSeries feeds simulateSeriesRequest its own growing output, so each new
 * code is chosen against the series already made.
 */
#include "client/documents/series.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "client/core/text.hpp"

namespace nimbora::documents {

namespace {

// Reads up to the first four characters as decimal digits. A non-digit among them gives 0, and a
// shorter text gives the digits it has: "2026-03-01" → 2026, "20x6" → 0, "26" → 26.
int yearOf(std::string_view date) {
  int y = 0;
  for (std::size_t i = 0; i < 4 && i < date.size(); ++i) {
    if (date[i] < '0' || date[i] > '9') return 0;
    y = y * 10 + (date[i] - '0');
  }
  return y;
}

// Pads to at least two digits but never cuts: 7 → "07", 123 → "123". The buffer holds any long
// long.
std::string twoDigits(long long n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", n);
  return buf;
}

// Last two digits, kept non-negative: 2026 → "26", 0 → "00", -1 → ((-1 % 100) + 100) % 100 = 99 →
// "99".
std::string yy(int year) { return twoDigits(((year % 100) + 100) % 100); }

bool isReported(DocumentType t) { return agtDocumentTypes.contains(t); }

}  // namespace

std::string_view seriesSourceCode(SeriesSource s) { return s == SeriesSource::internal ? "internal" : "agt"; }

// Optional fields are written only when set, so seriesFromJson reads them back as absent rather
// than meeting a null.
nlohmann::json toJson(const DocumentSeries& s) {
  nlohmann::json j = {{"id", s.id},
                      {"type", codeOf(s.type)},
                      {"code", s.code},
                      {"year", s.year},
                      {"nextNumber", s.nextNumber},
                      {"active", s.active},
                      {"source", seriesSourceCode(s.source)},
                      {"firstNumber", s.firstNumber},
                      {"simulated", s.simulated},
                      {"origin", s.origin}};
  if (s.establishment) j["establishment"] = *s.establishment;
  if (s.contingency) j["contingency"] = *s.contingency;
  if (s.lastNumber) j["lastNumber"] = *s.lastNumber;
  if (s.requestedAt) j["requestedAt"] = *s.requestedAt;
  if (s.agtStatus) j["agtStatus"] = *s.agtStatus;
  return j;
}

std::optional<DocumentSeries> seriesFromJson(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  // A key holding the wrong JSON type counts as missing. A year stored as a string therefore
  // rejects the whole record, while a wrong-typed nextNumber or firstNumber falls back to 1.
  auto str = [&](const char* key) -> std::optional<std::string> {
    auto it = v.find(key);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto num = [&](const char* key) -> std::optional<long long> {
    auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return std::nullopt;
    return it->get<long long>();
  };
  auto id = str("id"), type = str("type"), code = str("code");
  auto year = num("year");
  if (!id || !type || !code || !year) return std::nullopt;
  auto t = documentTypeFromCode(*type);
  if (!t) return std::nullopt;
  DocumentSeries s;
  s.id = *id;
  s.type = *t;
  s.code = *code;
  s.year = static_cast<int>(*year);
  s.nextNumber = num("nextNumber").value_or(1);
  if (auto it = v.find("active"); it != v.end() && it->is_boolean()) s.active = it->get<bool>();
  // Any source other than "internal", including none, reads as agt.
  s.source = str("source").value_or("agt") == "internal" ? SeriesSource::internal : SeriesSource::agt;
  s.establishment = str("establishment");
  s.contingency = str("contingency");
  s.firstNumber = num("firstNumber").value_or(1);
  s.lastNumber = num("lastNumber");
  s.requestedAt = str("requestedAt");
  if (auto it = v.find("simulated"); it != v.end() && it->is_boolean()) s.simulated = it->get<bool>();
  // Without a stored origin it is derived: an internal series gets "internal", a simulated AGT
  // series "simulator", any other "api".
  s.origin = str("origin").value_or(s.source == SeriesSource::internal ? "internal" : s.simulated ? "simulator" : "api");
  s.agtStatus = str("agtStatus");
  return s;
}

std::vector<int> allowedSeriesYears(std::string_view date) {
  const int year = yearOf(date);
  // "mm-dd" compares as text once the year is fixed.
  const std::string_view monthDay = date.size() >= 10 ? date.substr(5, 5) : std::string_view();
  // A date shorter than ten characters leaves monthDay empty, which sorts before "12-15", so only
  // its own year is allowed. "2025-12-15" → {2025, 2026}; "2025-12-14" → {2025}.
  if (monthDay >= "12-15") return {year, year + 1};
  return {year};
}

std::string nextAgtSeriesCode(std::span<const DocumentSeries> series, DocumentType type, int year,
                              std::string_view contingency) {
  // Counts AGT series of this type and year whatever their establishment or regime. That count,
  // plus one, is the first sequence tried.
  long long held = 0;
  for (const auto& s : series)
    if (s.source == SeriesSource::agt && s.type == type && s.year == year) ++held;
  // Any contingency other than "C" gives the normal regime letter N.
  const std::string letter = contingency == "C" ? "C" : "N";
  for (long long sequence = held + 1;; ++sequence) {
    std::string code = std::string(codeOf(type)) + yy(year) + twoDigits(sequence) + "S1" + letter;
    // The clash check ignores source, so a code used by any series of this type and year is
    // skipped. With FT2601S1N held and FT2602S1N taken by a portal series, FT 2026 gets FT2603S1N.
    // The loop ends because the list is finite.
    const bool taken = std::any_of(series.begin(), series.end(), [&](const DocumentSeries& s) {
      return s.type == type && s.year == year && s.code == code;
    });
    if (!taken) return code;
  }
}

std::string formatFullNumber(DocumentType type, std::string_view seriesCode, int year,
                             std::optional<long long> number) {
  if (!number) return "Rascunho";
  // Reported types ignore `year` and show the number unpadded. Internal ones pad it to four digits
  // and keep any longer number whole: 12345 → "PP 2026/12345".
  if (isReported(type)) {
    return std::string(codeOf(type)) + " " + std::string(seriesCode) + "/" + std::to_string(*number);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld", *number);
  return std::string(seriesCode) + " " + std::to_string(year) + "/" + buf;
}

const DocumentSeries* pickSeries(std::span<const DocumentSeries> series, DocumentType type, int year,
                                 std::optional<std::string_view> code) {
  const bool reported = isReported(type);
  const DocumentSeries* first = nullptr;
  // Series are scanned in list order. The first matching series that is not simulated returns at
  // once, and the first simulated match is kept as the fallback.
  for (const auto& s : series) {
    if (!s.active || s.type != type || s.year != year) continue;
    if (code && s.code != *code) continue;
    if (reported) {
      if (s.source != SeriesSource::agt) continue;
      // A contingency series is skipped unless its code was asked for, so documents never fall
      // into it by default.
      if (isContingency(s) && !code) continue;
    } else if (s.source != SeriesSource::internal) {
      continue;
    }
    if (!s.simulated) return &s;
    if (!first) first = &s;
  }
  return first;
}

SeriesRequestResult simulateSeriesRequest(const SeriesCompany& company, const SeriesRequest& request,
                                          core::TimePoint at) {
  SeriesRequestResult out;
  const auto type = documentTypeFromCode(request.type);
  // The errors accumulate instead of stopping at the first. Only the E31 check needs the type, so
  // it runs only when the type is known.
  if (!type || !isReported(*type)) {
    out.errors.push_back({"E03", "Valor não esperado do parâmetro documentType (" + request.type + ")."});
  }
  const std::string today = core::angolaDate(at);
  const auto years = allowedSeriesYears(today);
  if (std::find(years.begin(), years.end(), request.year) == years.end()) {
    out.errors.push_back({"E33", "Ano de emissão da série (" + std::to_string(request.year) +
                                     ") deve coincidir com o ano da data de sistema (" + std::to_string(yearOf(today)) +
                                     "). Após 15 de Dezembro também é permitido o ano seguinte."});
  }
  if (std::find(company.establishments.begin(), company.establishments.end(), request.establishment) ==
      company.establishments.end()) {
    out.errors.push_back({"E48", "O estabelecimento referido (" + request.establishment +
                                     ") é desconhecido, tem de ser previamente registado nos dados de adesão do "
                                     "emissor."});
  }
  const std::string regime = request.contingency == "C" ? "C" : "N";
  if (type) {
    // Absent establishment compares as "" and absent contingency as "N". The break reports at most
    // one E31 per request, naming the first clashing code.
    for (const auto& s : company.series) {
      if (s.source == SeriesSource::agt && s.type == *type && s.year == request.year &&
          s.establishment.value_or("") == request.establishment && s.contingency.value_or("N") == regime) {
        out.errors.push_back({"E31", "Código de série de numeração (" + s.code +
                                         ") já se encontra em utilização para o contribuinte."});
        break;
      }
    }
  }
  // Reaching the build below means there is no E03, so `type` holds a value.
  if (!out.errors.empty()) return out;

  DocumentSeries s;
  s.type = *type;
  s.year = request.year;
  // Choosing the code against company.series keeps it distinct from every code already held for
  // the type and year.
  s.code = nextAgtSeriesCode(company.series, *type, request.year, regime);
  s.id = "agt-" + s.code;
  s.establishment = request.establishment;
  s.contingency = regime;
  s.nextNumber = 1;
  s.active = true;
  s.source = SeriesSource::agt;
  s.firstNumber = 1;
  s.lastNumber = kSimulatedLastNumber;
  s.requestedAt = core::isoTimestamp(at);
  s.simulated = true;
  s.origin = "simulator";
  out.ok = true;
  out.series = std::move(s);
  return out;
}

std::string normalisePortalCode(std::string_view code) {
  std::string s = core::jsTrim(code);
  // Only ASCII letters are upper-cased; other bytes stay as typed.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::optional<std::string> validatePortalSeries(const PortalSeriesInput& input,
                                                std::span<const std::string> establishments) {
  const std::string code = normalisePortalCode(input.code);
  // The check runs on the normalised code: 3 to 60 characters, each an ASCII capital or digit.
  const bool plain = code.size() >= 3 && code.size() <= 60 && std::all_of(code.begin(), code.end(), [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                     });
  if (!plain) return "O código da série tem de ter só letras e números (3 a 60).";
  // For 2026 the code must contain "26" in regime N and "26C", as one run, in regime C.
  const std::string needle = yy(input.year) + (input.contingency == "C" ? "C" : "");
  if (code.find(needle) == std::string::npos) {
    return "O código " + code + " não contém o ano " + needle + ", como exige a AGT.";
  }
  if (std::find(establishments.begin(), establishments.end(), input.establishment) == establishments.end()) {
    return "O estabelecimento " + input.establishment + " não está registado. Adicione-o em Estabelecimentos.";
  }
  // The first number must be at least 1, and a given last number may not be below it.
  if (input.first < 1 || (input.last && *input.last < input.first)) return "Intervalo de numeração inválido.";
  return std::nullopt;
}

std::vector<DocumentSeries> defaultSeries(core::TimePoint now) {
  const std::string stamp = core::isoTimestamp(now);
  const int current = yearOf(core::angolaDate(now));
  const std::vector<std::string> establishments{"SEDE"};
  std::vector<DocumentSeries> out;
  for (int year : {current - 1, current}) {
    // As of 1 June of that year, so the previous year passes the allowed-years rule.
    const auto june = core::TimePoint(std::chrono::days(core::daysFromCivil(year, 6, 1)));
    for (DocumentType type : agtDocumentTypes) {
      // The span over `out` is made before push_back and used only during the call, so a later
      // reallocation of `out` leaves nothing dangling. Passing `out` lets each request see the
      // series created so far.
      auto r = simulateSeriesRequest({out, establishments}, {std::string(codeOf(type)), year, "SEDE", "N"}, june);
      // A refused request simply leaves that type without a default series.
      if (!r.ok) continue;
      r.series->requestedAt = stamp;  // created now, whatever date it was checked against
      out.push_back(std::move(*r.series));
    }
    // Internal defaults use the bare type code and carry no establishment, regime or last number.
    // Their id has the form "int-PP-2026".
    for (DocumentType type : internalTypes) {
      DocumentSeries s;
      s.id = "int-" + std::string(codeOf(type)) + "-" + std::to_string(year);
      s.type = type;
      s.code = std::string(codeOf(type));
      s.year = year;
      s.nextNumber = 1;
      s.active = true;
      s.source = SeriesSource::internal;
      s.firstNumber = 1;
      s.origin = "internal";
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace nimbora::documents
