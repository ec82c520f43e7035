#include "client/agt/comms.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/customers/customers_store.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::agt {

using documents::AgtStatus;
using documents::Document;
using nlohmann::json;

std::vector<std::string> relatedIdsFor(const Document& doc) {
  std::vector<std::string> ids;
  if (documents::receiptTypes.contains(doc.type) && doc.receiptSources && !doc.receiptSources->empty()) {
    for (const auto& s : *doc.receiptSources) ids.push_back(s.documentId);
  } else if (doc.relatedTo && !doc.relatedTo->empty()) {
    ids.push_back(*doc.relatedTo);
  }
  return ids;
}

std::vector<PrecheckResult> precheckDocuments(std::span<const Document> docs, const companies::Company& company,
                                              const PrecheckSources& sources) {
  std::vector<PrecheckResult> failed;
  std::vector<AgtDocument> built;
  std::vector<const Document*> builtFrom;
  built.reserve(docs.size());
  for (const auto& doc : docs) {
    std::vector<Document> related;
    for (const auto& id : relatedIdsFor(doc))
      if (auto r = sources.document(id)) related.push_back(std::move(*r));
    const auto customer = doc.customerId.empty() ? std::nullopt : sources.customer(doc.customerId);
    try {
      built.push_back(buildAgtDocument(doc, company, customer ? &*customer : nullptr, related));
      builtFrom.push_back(&doc);
    } catch (const AgtBuildError& e) {
      failed.push_back({doc.id, doc.fullNumber, {{"E99", e.what(), doc.fullNumber, std::nullopt}}});
    } catch (const std::exception&) {
      failed.push_back({doc.id, doc.fullNumber, {{"E99", kBuildFailed, doc.fullNumber, std::nullopt}}});
    }
  }
  std::map<std::string, std::vector<AgtIssue>, std::less<>> byNumber;
  for (auto& issue : validateAgtBatch(built)) byNumber[issue.documentNo.value_or("")].push_back(std::move(issue));

  std::vector<PrecheckResult> out = std::move(failed);
  for (std::size_t i = 0; i < built.size(); ++i) {
    PrecheckResult r{builtFrom[i]->id, built[i].documentNo, {}};
    if (const auto it = byNumber.find(built[i].documentNo); it != byNumber.end()) r.issues = it->second;
    out.push_back(std::move(r));
  }
  return out;
}

int requestResult(std::size_t failed, std::size_t total) {
  if (failed == 0) return 0;
  return failed >= total ? 2 : 1;
}

std::string simulatedRequestId(core::TimePoint at, std::size_t batch) {
  long long ms = core::epochMs(at);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[ms % 36]);
    ms /= 36;
  } while (ms > 0);
  return "SIM" + digits + std::to_string(batch);
}

std::string agtMessageOf(const std::vector<AgtIssue>& issues) {
  std::string out;
  for (const auto& i : issues) {
    if (!out.empty()) out += ' ';
    out += issueText(i);
  }
  return out;
}

// ---- The local service ----

namespace {

const store::MigrationSet kSchema{
    "agt",
    {
        store::sqlStep(1, "pedidos à AGT",
                       {"CREATE TABLE agt_requests ("
                        " tenant_id TEXT NOT NULL,"
                        " id TEXT NOT NULL,"
                        " created_at TEXT NOT NULL,"
                        " batch INTEGER NOT NULL DEFAULT 0,"
                        " kind TEXT NOT NULL,"
                        " simulated INTEGER NOT NULL DEFAULT 0,"
                        " request_id TEXT NOT NULL,"
                        " document_nos TEXT NOT NULL,"
                        " result_code INTEGER,"
                        " status TEXT,"
                        " error TEXT,"
                        " issues TEXT NOT NULL DEFAULT '[]',"
                        " PRIMARY KEY (tenant_id, id))",
                        "CREATE INDEX agt_requests_recent ON agt_requests (tenant_id, created_at)"}),
    }};

json issueJson(const AgtIssue& i) {
  json j{{"code", i.code}, {"message", i.message}};
  if (i.documentNo) j["documentNo"] = *i.documentNo;
  if (i.line) j["line"] = *i.line;
  return j;
}

AgtIssue issueFromJson(const json& j) {
  AgtIssue i{j.value("code", ""), j.value("message", ""), std::nullopt, std::nullopt};
  if (j.contains("documentNo") && j["documentNo"].is_string()) i.documentNo = j["documentNo"].get<std::string>();
  if (j.contains("line") && j["line"].is_number_integer()) i.line = j["line"].get<int>();
  return i;
}

bool inQueue(const Document& d) {
  return documents::agtDocumentTypes.contains(d.type) && d.status != documents::DocumentStatus::draft &&
         d.status != documents::DocumentStatus::void_ &&
         (d.agtStatus == AgtStatus::pending || d.agtStatus == AgtStatus::error);
}

std::vector<Document> loadQueue(store::Db& db, const std::string& tenantId, const std::string& today) {
  documents::DocumentFilter filter;
  filter.types.assign(documents::agtDocumentTypes.begin(), documents::agtDocumentTypes.end());
  auto docs = documents::listDocuments(db, tenantId, filter, today, 1000000);
  std::erase_if(docs, [](const Document& d) { return !inQueue(d); });
  std::stable_sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) {
    if (a.issueDate != b.issueDate) return a.issueDate < b.issueDate;
    return a.createdAt < b.createdAt;
  });
  return docs;
}

std::vector<PrecheckResult> precheckOn(store::Db& db, const std::string& tenantId, std::span<const Document> docs) {
  const auto facts = documents::loadCompanyFacts(db, tenantId);
  if (!facts) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
  PrecheckSources sources{
      [&](const std::string& id) { return customers::findCustomer(db, tenantId, id); },
      [&](const std::string& id) { return documents::findDocument(db, tenantId, id); },
  };
  return precheckDocuments(docs, facts->record, sources);
}

void insertRequest(store::Db& db, const std::string& tenantId, const AgtRequest& r, std::size_t batch) {
  json issues = json::array();
  for (const auto& i : r.issues) issues.push_back(issueJson(i));
  store::SqlParams p;
  const std::string sql =
      "INSERT INTO agt_requests (tenant_id, id, created_at, batch, kind, simulated, request_id, document_nos,"
      " result_code, status, error, issues) VALUES (" +
      p.text(tenantId) + ", " + p.text(r.id) + ", " + p.text(r.at) + ", " +
      p.integer(static_cast<long long>(batch)) + ", " + p.text(r.kind) + ", " + p.integer(r.simulated ? 1 : 0) +
      ", " + p.text(r.requestID) + ", " + p.text(store::jsonText(json(r.documentNos))) + ", " +
      p.optInteger(r.result ? std::optional<long long>(*r.result) : std::nullopt) + ", " + p.optText(r.state) + ", " +
      p.optText(r.error) + ", " + p.text(store::jsonText(issues)) + ")";
  store::exec(db, sql, p);
}

}  // namespace

LocalAgtCommsService::LocalAgtCommsService(store::Store& store) : store_(store) { store.migrate(kSchema); }

std::vector<Document> LocalAgtCommsService::queue(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  const auto today = core::utcDate(ctx.now());
  return store_.read([&](store::Db& db) { return loadQueue(db, actor.tenantId, today); });
}

AgtCounts LocalAgtCommsService::counts(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  return store_.read([&](store::Db& db) {
    AgtCounts out;
    store::SqlParams p;
    const std::string sql =
        "SELECT agt_status, COUNT(*) AS n FROM documents WHERE tenant_id = " + p.text(actor.tenantId) +
        " GROUP BY agt_status";
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      const auto status = store::text(row, "agt_status");
      const auto n = store::integer(row, "n");
      if (status == "pending") out.pending = n;
      if (status == "communicated") out.communicated = n;
      if (status == "error") out.error = n;
    });
    return out;
  });
}

std::vector<AgtRequest> LocalAgtCommsService::history(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  return store_.read([&](store::Db& db) {
    std::vector<AgtRequest> out;
    store::SqlParams p;
    const std::string sql = "SELECT * FROM agt_requests WHERE tenant_id = " + p.text(actor.tenantId) +
                            " ORDER BY created_at DESC, batch ASC LIMIT 100";
    store::eachRow(db, sql, p, [&](const soci::row& row) {
      AgtRequest r;
      r.id = store::text(row, "id");
      r.at = store::text(row, "created_at");
      r.kind = store::text(row, "kind");
      r.simulated = store::flag(row, "simulated");
      r.requestID = store::text(row, "request_id");
      const auto nos = store::jsonColumn(store::text(row, "document_nos"), json::array());
      for (const auto& n : nos)
        if (n.is_string()) r.documentNos.push_back(n.get<std::string>());
      if (const auto code = store::optionalText(row, "result_code")) {
        const auto v = store::integer(row, "result_code", -1);
        if (v >= 0 && v <= 2) r.result = static_cast<int>(v);
      }
      r.state = store::optionalText(row, "status");
      r.error = store::optionalText(row, "error");
      for (const auto& i : store::jsonColumn(store::text(row, "issues"), json::array()))
        if (i.is_object()) r.issues.push_back(issueFromJson(i));
      out.push_back(std::move(r));
    });
    return out;
  });
}

std::vector<PrecheckResult> LocalAgtCommsService::precheck(core::Context& ctx, const std::vector<std::string>& ids) {
  const auto actor = documents::currentActor(ctx);
  return store_.read([&](store::Db& db) {
    std::vector<Document> docs;
    for (const auto& id : ids)
      if (auto d = documents::findDocument(db, actor.tenantId, id)) docs.push_back(std::move(*d));
    return precheckOn(db, actor.tenantId, docs);
  });
}

std::vector<AgtRequest> LocalAgtCommsService::submit(core::Context& ctx, const std::vector<std::string>& ids) {
  const auto actor = documents::requireActor(ctx, core::perm::saftExport);
  if (ids.empty()) throw core::AppError("Selecione documentos.", core::codes::validation);
  const auto now = ctx.now();
  const auto today = core::utcDate(now);
  const std::set<std::string> wanted(ids.begin(), ids.end());
  auto chosen = store_.read([&](store::Db& db) { return loadQueue(db, actor.tenantId, today); });
  std::erase_if(chosen, [&](const Document& d) { return !wanted.contains(d.id); });

  std::vector<AgtRequest> made;
  for (std::size_t start = 0, batch = 0; start < chosen.size(); start += kBatchSize, ++batch) {
    const std::span<const Document> part(chosen.data() + start, std::min(kBatchSize, chosen.size() - start));
    // Each batch is checked and saved before the next: a failure leaves the earlier ones done.
    made.push_back(store_.write([&](store::Db& db) {
      const auto results = precheckOn(db, actor.tenantId, part);
      AgtRequest request;
      request.at = core::isoTimestamp(now);
      // Two submissions within one millisecond (a double click) still get ids of their own.
      store::SqlParams same;
      const auto earlier = store::countOf(
          db, "SELECT COUNT(*) FROM agt_requests WHERE tenant_id = " + same.text(actor.tenantId) +
                  " AND created_at = " + same.text(request.at),
          same);
      const auto index = static_cast<std::size_t>(earlier);
      request.id = "req-" + std::to_string(core::epochMs(now)) + "-" + std::to_string(index);
      request.simulated = true;
      request.requestID = simulatedRequestId(now, index);
      std::size_t failedCount = 0;
      for (const auto& d : part) request.documentNos.push_back(d.fullNumber);
      for (const auto& r : results) {
        auto doc = documents::findDocument(db, actor.tenantId, r.id);
        if (!doc) continue;
        if (r.issues.empty()) {
          doc->agtStatus = AgtStatus::communicated;
          doc->agtMessage.reset();
        } else {
          ++failedCount;
          doc->agtStatus = AgtStatus::error;
          doc->agtMessage = agtMessageOf(r.issues);
          request.issues.insert(request.issues.end(), r.issues.begin(), r.issues.end());
        }
        documents::updateDocumentState(db, actor.tenantId, *doc);
      }
      request.result = requestResult(failedCount, part.size());
      insertRequest(db, actor.tenantId, request, index);
      return request;
    }));
  }
  ctx.demoDelay(std::chrono::milliseconds(400));
  return made;
}

}  // namespace nimbora::agt
