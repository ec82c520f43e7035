#pragma once
// The communication of issued documents to AGT as the workspace sees it: the queue of what is
// still to be communicated (or was refused), the local pre-validation, the requests' history
// and, without the backend, the simulated communication that only marks documents.
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/agt/agt_document.hpp"
#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::agt {

// A request of the history: one batch sent (or simulated).
struct AgtRequest {
  std::string id;
  std::string at;  // ISO timestamp
  std::string kind = "registarFactura";
  bool simulated = false;
  std::string requestID;
  std::vector<std::string> documentNos;
  std::optional<int> result;  // 0 none invalid, 1 valid and invalid, 2 none valid; none while unknown
  std::optional<std::string> state;
  std::optional<std::string> error;
  std::vector<AgtIssue> issues;
};

struct PrecheckResult {
  std::string id;
  std::string documentNo;
  std::vector<AgtIssue> issues;
};

struct AgtCounts {
  long long pending = 0;
  long long communicated = 0;
  long long error = 0;
};

inline constexpr std::size_t kBatchSize = 30;
inline constexpr const char* kBuildFailed = "Não foi possível montar o documento.";

// What precheck needs besides the documents: the customer record and the related documents.
struct PrecheckSources {
  std::function<std::optional<customers::Customer>(const std::string& customerId)> customer;
  std::function<std::optional<documents::Document>(const std::string& id)> document;
};
// The documents that relate to `doc` for AGT: the settled ones for a receipt, else `relatedTo`.
std::vector<std::string> relatedIdsFor(const documents::Document& doc);
// Builds each document (a failure becomes one E99 issue with its message), validates the built
// ones as one batch and groups the issues by document: failed builds first.
std::vector<PrecheckResult> precheckDocuments(std::span<const documents::Document> docs,
                                              const companies::Company& company, const PrecheckSources& sources);

// 0 when no document failed, 2 when all did, else 1.
int requestResult(std::size_t failed, std::size_t total);
// "SIM" + the time in base 36, upper case, + the batch index.
std::string simulatedRequestId(core::TimePoint at, std::size_t batch);
// The issues as the document keeps them: "{code}: {message}" joined by blanks.
std::string agtMessageOf(const std::vector<AgtIssue>& issues);

class AgtCommsService {
 public:
  virtual ~AgtCommsService() = default;
  // True when the backend holds the connection; the local form simulates.
  virtual bool connected() const = 0;
  // The company's reported documents, neither draft nor void, whose AGT status is pending or
  // error; oldest first.
  virtual std::vector<documents::Document> queue(core::Context& ctx) = 0;
  // All the company's documents by AGT status.
  virtual AgtCounts counts(core::Context& ctx) = 0;
  // Newest first.
  virtual std::vector<AgtRequest> history(core::Context& ctx) = 0;
  virtual std::vector<PrecheckResult> precheck(core::Context& ctx, const std::vector<std::string>& ids) = 0;
  // The new requests, newest first.
  virtual std::vector<AgtRequest> submit(core::Context& ctx, const std::vector<std::string>& ids) = 0;
};

// The local form over the store: documents change through the documents store, the requests
// go to the table agt_requests.
class LocalAgtCommsService : public AgtCommsService {
 public:
  explicit LocalAgtCommsService(store::Store& store);
  bool connected() const override { return false; }
  std::vector<documents::Document> queue(core::Context& ctx) override;
  AgtCounts counts(core::Context& ctx) override;
  std::vector<AgtRequest> history(core::Context& ctx) override;
  std::vector<PrecheckResult> precheck(core::Context& ctx, const std::vector<std::string>& ids) override;
  std::vector<AgtRequest> submit(core::Context& ctx, const std::vector<std::string>& ids) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::agt
