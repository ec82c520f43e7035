#pragma once
// The series server functions (request_series, register_portal_series, set_series_active) and
// the numbering the issuing functions take their numbers from. They run the documents area's
// own rules inside the request's transaction.
#include <string>

#include "backend/rpc.hpp"
#include "client/core/clock.hpp"
#include "client/documents/local_document_service.hpp"

namespace nimbora::backend {

void registerSeriesFunctions(RpcRegistry& registry);

// The next number of the series picked for the type, year and code (empty: the default one),
// with the series held until the transaction ends: a concurrent issuer, in this process or
// another, waits and then numbers after the document stored here. Refusals as P0001. The caller
// stores the document in the same transaction and advances the series.
documents::AllocatedNumber takeDocumentNumber(Transaction& tx, const std::string& tenantId, documents::DocumentType type,
                                              int year, const std::string& seriesCode, core::TimePoint now);

// The caller's role in the company, or 403 (42501) when not an active member.
std::string requireMember(Transaction& tx, const std::string& tenantId);

}  // namespace nimbora::backend
