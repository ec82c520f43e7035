/*
 * Serves the three series server functions: each reads and checks its `p_` parameters, confirms
 * the caller is an active member of the company and holds the settings permission there, hands the
 * company's establishments to the documents area's series rules, and returns the series shaped
 * like its table row. Every read goes through the request's transaction, so membership, tenant and
 * series lookups pass the same row policies as any route. requireMember and takeDocumentNumber are
 * exported for the issuing code, and registerSeriesFunctions adds the three functions under their
 * RPC names with the default signed-in requirement.
 */
#include "backend/series_functions.hpp"

#include "backend/api_error.hpp"
#include "backend/pq.hpp"
#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/series_rules.hpp"

namespace nimbora::backend {

namespace {

using nlohmann::json;

ApiError forbidden() { return ApiError(403, "42501", "Não tem permissão para esta operação."); }

// Because requireMember itself throws this same 403 for a non-member, an outsider and a member
// lacking the permission get an identical answer.
void requirePermission(Transaction& tx, const std::string& tenantId, std::string_view permission) {
  if (!core::can(requireMember(tx, tenantId), permission)) throw forbidden();
}

ApiError invalid(const std::string& name) {
  return ApiError(400, "P0001", "Parâmetro inválido: " + name + ".", std::string("validation"));
}

// Accepts a JSON integer or text that is wholly an integer: "42" gives 42, but "42x" stops
// std::stoll at used == 2 and is refused. Non-numeric or out-of-range text is caught and refused
// the same way, as is a JSON float such as 4.5. Only a missing key gets the "Falta" message.
long long integerParam(const RpcCall& call, const std::string& name) {
  auto it = call.params.find(name);
  if (it == call.params.end()) throw ApiError(400, "P0001", "Falta o parâmetro " + name + ".", std::string("validation"));
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_string()) {
    const std::string s = it->get<std::string>();
    std::size_t used = 0;
    try {
      const long long v = std::stoll(s, &used);
      if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
  }
  throw invalid(name);
}

// Null counts as absent. Any other value must pass integerParam, so a bad value is refused rather
// than ignored.
std::optional<long long> optionalInteger(const RpcCall& call, const std::string& name) {
  auto it = call.params.find(name);
  if (it == call.params.end() || it->is_null()) return std::nullopt;
  return integerParam(call, name);
}

// Absent or null gives the fallback. A number or boolean is refused, not converted. Unlike
// call.text, an empty string is returned as is.
std::string textOr(const RpcCall& call, const std::string& name, const std::string& fallback) {
  auto it = call.params.find(name);
  if (it == call.params.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw invalid(name);
  return it->get<std::string>();
}

// Inclusive range: "2026" and 2026 pass, 1999 and 3000 are refused as invalid.
int yearParam(const RpcCall& call) {
  const long long y = integerParam(call, "p_year");
  if (y < 2000 || y > 2999) throw invalid("p_year");
  return static_cast<int>(y);
}

// The company's establishments as its record holds them (JSON text).
std::vector<std::string> establishmentsOf(Transaction& tx, const std::string& tenantId) {
  auto rows = pq::query(tx.conn, "SELECT establishments::text FROM tenants WHERE id = $1", {tenantId});
  // No tenant row, or a null establishments column, is reported as a 404 rather than an empty
  // list.
  if (rows.rows.empty() || !rows.rows[0][0]) throw ApiError(404, "P0001", "Empresa não encontrada.", std::string("not_found"));
  std::vector<std::string> out;
  // Parsing without exceptions: malformed text yields a discarded value that is not an array, so
  // the list comes back empty. Non-string elements are skipped.
  const json list = json::parse(*rows.rows[0][0], nullptr, false);
  if (list.is_array()) {
    for (const auto& e : list)
      if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

// The series as its table row, flags 0/1 like the columns.
json seriesRow(const std::string& tenantId, const documents::DocumentSeries& s) {
  // An empty optional becomes JSON null, so the row always carries every key.
  auto opt = [](const auto& v) { return v ? json(*v) : json(); };
  return {{"tenant_id", tenantId},
          {"id", s.id},
          {"type", documents::codeOf(s.type)},
          {"code", s.code},
          {"year", s.year},
          {"next_number", s.nextNumber},
          {"active", s.active ? 1 : 0},
          {"source", documents::seriesSourceCode(s.source)},
          {"establishment", opt(s.establishment)},
          {"contingency", opt(s.contingency)},
          {"first_number", s.firstNumber},
          {"last_number", opt(s.lastNumber)},
          {"requested_at", opt(s.requestedAt)},
          {"simulated", s.simulated ? 1 : 0},
          {"origin", s.origin},
          {"agt_status", opt(s.agtStatus)}};
}

json requestSeries(RpcCall& call) {
  const std::string tenant = call.text("p_tenant");
  // The permission is checked before the remaining parameters, so a caller without it gets 403
  // even when other parameters are bad.
  requirePermission(call.tx, tenant, core::perm::settingsManage);
  documents::SeriesRequest request;
  request.type = call.text("p_type");
  request.year = yearParam(call);
  request.establishment = call.text("p_establishment");
  request.contingency = textOr(call, "p_contingency", "N");
  auto result = documents::requestSeriesIn(call.tx.sql, tenant, establishmentsOf(call.tx, tenant), request,
                                           std::chrono::system_clock::now());
  json errors = json::array();
  for (const auto& e : result.errors) errors.push_back({{"idError", e.idError}, {"descriptionError", e.descriptionError}});
  // Refusals from the rules come back in `errors` with ok false and a null series, not as an HTTP
  // error.
  return {{"ok", result.ok}, {"series", result.series ? seriesRow(tenant, *result.series) : json()}, {"errors", errors}};
}

json registerPortalSeries(RpcCall& call) {
  const std::string tenant = call.text("p_tenant");
  requirePermission(call.tx, tenant, core::perm::settingsManage);
  documents::PortalSeriesInput input;
  input.type = call.text("p_type");
  input.code = call.text("p_code");
  input.year = yearParam(call);
  input.establishment = call.text("p_establishment");
  input.contingency = textOr(call, "p_contingency", "N");
  // p_first defaults to 1 when absent or null; p_last stays empty in the same case.
  input.first = optionalInteger(call, "p_first").value_or(1);
  input.last = optionalInteger(call, "p_last");
  auto s = documents::registerPortalSeriesIn(call.tx.sql, tenant, establishmentsOf(call.tx, tenant), input,
                                             std::chrono::system_clock::now());
  return seriesRow(tenant, s);
}

json setSeriesActive(RpcCall& call) {
  const std::string id = call.text("p_id");
  auto it = call.params.find("p_active");
  if (it == call.params.end() || !it->is_boolean()) throw invalid("p_active");
  // Series ids are unique per company only; the caller names the company when two of theirs
  // share one. The lookup reads through the row policies: another company's series is not found.
  std::string tenant = textOr(call, "p_tenant", "");
  // An empty p_tenant counts as not given.
  if (tenant.empty()) {
    auto rows = pq::query(call.tx.conn, "SELECT tenant_id FROM document_series WHERE id = $1", {id});
    // Two visible rows mean the id exists in more than one of the caller's companies, so the
    // caller must name it.
    if (rows.rows.size() > 1) {
      throw ApiError(400, "P0001", "Indique a empresa da série (p_tenant).", std::string("validation"));
    }
    if (rows.rows.empty()) throw ApiError(400, "P0001", "Série não encontrada.", std::string("not_found"));
    tenant = *rows.rows[0][0];
  }
  // Checked only after the company is resolved, so it applies to the series' own company even when
  // p_tenant was not given.
  requirePermission(call.tx, tenant, core::perm::settingsManage);
  json out = json::array();
  for (const auto& s : documents::setSeriesActiveIn(call.tx.sql, tenant, id, it->get<bool>())) {
    out.push_back(seriesRow(tenant, s));
  }
  return out;
}

}  // namespace

std::string requireMember(Transaction& tx, const std::string& tenantId) {
  auto rows = pq::query(tx.conn, "SELECT role FROM memberships WHERE tenant_id = $1 AND user_id = app_user_id() AND active",
                        {tenantId});
  // A null role is treated the same as no membership.
  if (rows.rows.empty() || !rows.rows[0][0]) throw forbidden();
  return *rows.rows[0][0];
}

documents::AllocatedNumber takeDocumentNumber(Transaction& tx, const std::string& tenantId, documents::DocumentType type,
                                              int year, const std::string& seriesCode, core::TimePoint now) {
  documents::CompanyFacts company;
  // Only the establishments are filled in; the other company facts keep their defaults.
  company.establishments = establishmentsOf(tx, tenantId);
  // planNumber holds the series (lockSeriesForNumbering) before it reads the highest number.
  return documents::allocateNumber(tx.sql, tenantId, company, type, year, seriesCode, now);
}

void registerSeriesFunctions(RpcRegistry& registry) {
  registry.add("request_series", requestSeries);
  registry.add("register_portal_series", registerPortalSeries);
  registry.add("set_series_active", setSeriesActive);
}

}  // namespace nimbora::backend
