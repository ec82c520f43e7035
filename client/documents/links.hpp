#pragma once
// Share links and the document event log. A link is an unguessable token that opens one issued
// document on the public page without an account; every print, send, link and opening is logged
// as an event of the document, which its history lists.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/documents/document.hpp"
#include "client/documents/document_store.hpp"
#include "client/store/store.hpp"

namespace nimbora::documents {

struct DocumentLink {
  std::string documentId;
  std::string token;  // 40 lower-case hex digits (20 random bytes)
  long long views = 0;
  std::optional<std::string> lastViewedAt;
  std::string createdAt;
  bool revoked = false;
};

struct DocumentHistory {
  std::vector<DocumentEvent> events;  // newest first
  std::optional<DocumentLink> link;   // the active one
};

// What the public page shows: the document and its company, nothing else of the company.
struct PublicDocument {
  Document document;
  companies::Company tenant;
  std::optional<std::string> customerAddress;  // address and city joined by ", "
  std::optional<std::string> relatedNumber;
};

class DocumentLinkService {
 public:
  virtual ~DocumentLinkService() = default;
  // The token of the document's active link, created (with a `link` event) when there is none.
  virtual std::string share(core::Context& ctx, const std::string& documentId) = 0;
  // Every link of the document stops working; the next share makes a new token.
  virtual void revoke(core::Context& ctx, const std::string& documentId) = 0;
  // An event by the signed-in user; `to` is the recipient of a send.
  virtual void log(core::Context& ctx, const std::string& documentId, DocumentEventKind kind,
                   const std::optional<std::string>& to = std::nullopt) = 0;
  virtual DocumentHistory history(core::Context& ctx, const std::string& documentId) = 0;
  // Needs no session. Nothing for a malformed, unknown or revoked token or a draft. With
  // `countView` the opening is counted, and logged as a `view` event when the link was never
  // opened or last opened more than 30 minutes ago.
  virtual std::optional<PublicDocument> open(core::Context& ctx, std::string_view token, bool countView) = 0;
};

class LocalDocumentLinkService final : public DocumentLinkService {
 public:
  explicit LocalDocumentLinkService(store::Store& store) : store_(store) {}
  std::string share(core::Context& ctx, const std::string& documentId) override;
  void revoke(core::Context& ctx, const std::string& documentId) override;
  void log(core::Context& ctx, const std::string& documentId, DocumentEventKind kind,
           const std::optional<std::string>& to) override;
  DocumentHistory history(core::Context& ctx, const std::string& documentId) override;
  std::optional<PublicDocument> open(core::Context& ctx, std::string_view token, bool countView) override;

 private:
  store::Store& store_;
};

// 40 lower-case hexadecimal digits: anything else is never looked up.
bool wellFormedToken(std::string_view token);
// The public site address (any trailing "/" dropped) + "/f/" + the token.
std::string shareLinkUrl(std::string_view publicSiteUrl, std::string_view token);

// ---- Store (on the caller's session) ----

// The link rows are found by a digest of the token, so the lookup never compares the token itself
// byte by byte; the stored token is then compared in constant time.
std::optional<DocumentLink> activeLink(store::Db& db, const std::string& tenantId, const std::string& documentId);
void insertLink(store::Db& db, const std::string& tenantId, const DocumentLink& link);
void revokeLinks(store::Db& db, const std::string& tenantId, const std::string& documentId);
struct LinkRow {
  std::string tenantId;
  DocumentLink link;
};
std::optional<LinkRow> findLinkByToken(store::Db& db, std::string_view token);
void countLinkView(store::Db& db, std::string_view token, const std::string& at);

}  // namespace nimbora::documents
