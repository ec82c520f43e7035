/*
 * Reads a document's logged events from the local store, limited to the tenant of the current
 * actor.
 */
#include "client/documents/event_log.hpp"

#include "client/documents/access.hpp"

namespace nimbora::documents {

std::vector<DocumentEvent> LocalDocumentEventLog::events(core::Context& ctx, const std::string& documentId) {
  const auto actor = currentActor(ctx);
  return store_.read([&](store::Db& db) { return documentEvents(db, actor.tenantId, documentId); });
}

}  // namespace nimbora::documents
