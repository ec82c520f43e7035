/*
 * Manages public share links to issued documents and the per-document event log. A link's token is
 * 20 random bytes written as 40 lowercase hex characters. It is stored together with its SHA-256
 * hex key. Lookups go through that key and then compare the full token in constant time. The
 * service methods check the document in the caller's tenant inside a store transaction before they
 * write or log anything. open resolves a token for an anonymous viewer, hides drafts and revoked
 * links, and, when it counts views, logs a view event at most once per 30-minute quiet gap.
 */
#include "client/documents/links.hpp"

#include <openssl/sha.h>

#include <chrono>

#include "client/companies/company_store.hpp"
#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/random.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/services.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::documents {

using Params = store::SqlParams;
using store::eachRow;
using store::exec;

namespace {

// 20 bytes give 40 hex characters, which is the only length wellFormedToken accepts.
constexpr std::size_t kTokenBytes = 20;
constexpr auto kViewLogGap = std::chrono::minutes(30);

// The digest is the indexed lookup key, so a stored row is found by token_key rather than by
// comparing tokens in SQL.
std::string tokenKey(std::string_view token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  return core::toHex(digest, sizeof digest);
}

DocumentLink linkOf(const soci::row& row) {
  DocumentLink l;
  l.documentId = store::text(row, "document_id");
  l.token = store::text(row, "token");
  l.views = store::integer(row, "views");
  l.lastViewedAt = store::optionalText(row, "last_viewed_at");
  l.createdAt = store::text(row, "created_at");
  l.revoked = store::integer(row, "revoked") != 0;
  return l;
}

// tenant_id is selected because findLinkByToken has no tenant to filter on and must learn it from
// the row.
const char* kLinkColumns = "SELECT tenant_id, document_id, token, views, last_viewed_at, created_at, revoked FROM document_links";

// A null actor marks an anonymous event such as a public view: it gets no byUser and no byName.
DocumentEvent eventOf(const Actor* actor, const std::string& documentId, DocumentEventKind kind, std::string at) {
  DocumentEvent e;
  e.id = randomUuid();
  e.documentId = documentId;
  e.kind = kind;
  e.at = std::move(at);
  if (actor) {
    e.byUser = actor->user->id;
    if (!actor->user->name.empty()) e.byName = actor->user->name;
  }
  return e;
}

core::AppError notFound() { return core::AppError("Documento não encontrado.", core::codes::notFound); }

}  // namespace

bool wellFormedToken(std::string_view token) {
  if (token.size() != kTokenBytes * 2) return false;
  for (char c : token) {
    // Uppercase hex and any other character are rejected.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string shareLinkUrl(std::string_view publicSiteUrl, std::string_view token) {
  std::string base(publicSiteUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/f/" + std::string(token);
}

// ---- Store ----

std::optional<DocumentLink> activeLink(store::Db& db, const std::string& tenantId, const std::string& documentId) {
  Params p;
  std::optional<DocumentLink> out;
  // Each row overwrites `out`, so if more than one unrevoked row existed, the last one read would
  // be returned.
  eachRow(db,
          std::string(kLinkColumns) + " WHERE tenant_id = " + p.text(tenantId) + " AND document_id = " + p.text(documentId) +
              " AND revoked = 0",
          p, [&](const soci::row& row) { out = linkOf(row); });
  return out;
}

void insertLink(store::Db& db, const std::string& tenantId, const DocumentLink& l) {
  Params p;
  exec(db,
       "INSERT INTO document_links (token_key, tenant_id, document_id, token, views, last_viewed_at, created_at, revoked)"
       " VALUES (" + p.text(tokenKey(l.token)) + ", " + p.text(tenantId) + ", " + p.text(l.documentId) + ", " +
           p.text(l.token) + ", " + p.integer(l.views) + ", " + p.optText(l.lastViewedAt) + ", " + p.text(l.createdAt) +
           ", " + p.integer(l.revoked ? 1 : 0) + ")",
       p);
}

void revokeLinks(store::Db& db, const std::string& tenantId, const std::string& documentId) {
  Params p;
  exec(db,
       "UPDATE document_links SET revoked = 1 WHERE tenant_id = " + p.text(tenantId) + " AND document_id = " +
           p.text(documentId) + " AND revoked = 0",
       p);
}

std::optional<LinkRow> findLinkByToken(store::Db& db, std::string_view token) {
  // Malformed tokens are turned away before any hashing or query.
  if (!wellFormedToken(token)) return std::nullopt;
  Params p;
  std::optional<LinkRow> out;
  eachRow(db, std::string(kLinkColumns) + " WHERE token_key = " + p.text(tokenKey(token)), p,
          [&](const soci::row& row) { out = LinkRow{store::text(row, "tenant_id"), linkOf(row)}; });
  // After the hash lookup, the stored token is compared with the given one in constant time.
  if (!out || !core::constantTimeEquals(out->link.token, token)) return std::nullopt;
  return out;
}

// The update matches on the token's key alone; open calls it only after confirming the link is
// active.
void countLinkView(store::Db& db, std::string_view token, const std::string& at) {
  Params p;
  exec(db,
       "UPDATE document_links SET views = views + 1, last_viewed_at = " + p.text(at) + " WHERE token_key = " +
           p.text(tokenKey(token)),
       p);
}

// ---- Local service ----

std::string LocalDocumentLinkService::share(core::Context& ctx, const std::string& documentId) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  const std::string now = core::isoTimestamp(ctx.now());
  // The lookup, the reuse check and the insert run in one write transaction, so the check at 469
  // and the insert see the same state.
  return store_.write([&](store::Db& db) {
    const auto doc = findDocument(db, actor.tenantId, documentId);
    if (!doc) throw notFound();
    if (doc->status == DocumentStatus::draft) {
      throw core::AppError("Um rascunho não se partilha. Emita primeiro o documento.", core::codes::invalidState);
    }
    // Sharing again returns the existing token and logs no second link event.
    if (auto existing = activeLink(db, actor.tenantId, documentId)) return existing->token;
    DocumentLink link;
    link.documentId = documentId;
    link.token = core::randomHex(kTokenBytes);
    link.createdAt = now;
    insertLink(db, actor.tenantId, link);
    logDocumentEvent(db, actor.tenantId, eventOf(&actor, documentId, DocumentEventKind::link, now));
    return link.token;
  });
}

void LocalDocumentLinkService::revoke(core::Context& ctx, const std::string& documentId) {
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    if (!findDocument(db, actor.tenantId, documentId)) throw notFound();
    // Revoking marks every active link of the document and logs nothing; the next share creates a
    // new token.
    revokeLinks(db, actor.tenantId, documentId);
  });
}

void LocalDocumentLinkService::log(core::Context& ctx, const std::string& documentId, DocumentEventKind kind,
                                   const std::optional<std::string>& to) {
  const Actor actor = currentActor(ctx);
  DocumentEvent e = eventOf(&actor, documentId, kind, core::isoTimestamp(ctx.now()));
  // A recipient is recorded, trimmed, only when it is not blank.
  if (to && !core::isBlank(*to)) e.detail = {{"to", core::jsTrim(*to)}};
  store_.write([&](store::Db& db) {
    if (!findDocument(db, actor.tenantId, documentId)) throw notFound();
    logDocumentEvent(db, actor.tenantId, e);
  });
}

DocumentHistory LocalDocumentLinkService::history(core::Context& ctx, const std::string& documentId) {
  const Actor actor = currentActor(ctx);
  return store_.read([&](store::Db& db) {
    // The active link is nullopt when the document has none, or all its links are revoked.
    return DocumentHistory{documentEvents(db, actor.tenantId, documentId), activeLink(db, actor.tenantId, documentId)};
  });
}

std::optional<PublicDocument> LocalDocumentLinkService::open(core::Context& ctx, std::string_view token, bool countView) {
  if (!wellFormedToken(token)) return std::nullopt;
  const core::TimePoint now = ctx.now();
  auto find = [&](store::Db& db) -> std::optional<PublicDocument> {
    const auto row = findLinkByToken(db, token);
    // A revoked link returns the same nullopt as an unknown token.
    if (!row || row->link.revoked) return std::nullopt;
    auto doc = findDocument(db, row->tenantId, row->link.documentId);
    auto tenant = companies::findTenant(db, row->tenantId);
    if (!doc || !tenant || doc->status == DocumentStatus::draft) return std::nullopt;
    PublicDocument out{std::move(*doc), std::move(*tenant), std::nullopt, std::nullopt};
    // CustomerLookup is optional. Without it, or without a customer id, the public page gets no
    // customer address.
    if (const auto* lookup = ctx.services().find<CustomerLookup>(); lookup && !out.document.customerId.empty()) {
      if (auto c = lookup->findCustomer(db, row->tenantId, out.document.customerId)) {
        std::string joined;
        // Address and city are trimmed, blank parts are skipped and the rest are joined with ", ":
        // " A " and "" gives "A".
        for (const auto* part : {&c->address, &c->city}) {
          const std::string t = core::jsTrim(*part);
          if (t.empty()) continue;
          if (!joined.empty()) joined += ", ";
          joined += t;
        }
        if (!joined.empty()) out.customerAddress = joined;
      }
    }
    if (out.document.relatedTo) {
      if (auto related = findDocument(db, row->tenantId, *out.document.relatedTo)) out.relatedNumber = related->fullNumber;
    }
    if (countView) {
      const std::string at = core::isoTimestamp(now);
      const auto last = row->link.lastViewedAt ? core::parseIsoTimestamp(*row->link.lastViewedAt) : std::nullopt;
      // Each view increments the count and moves lastViewedAt to now, but an event is logged only
      // on a first view or after more than 30 minutes of quiet. Views every 10 minutes therefore
      // log only the first.
      if (!last || now - *last > kViewLogGap) {
        logDocumentEvent(db, row->tenantId, eventOf(nullptr, row->link.documentId, DocumentEventKind::view, at));
      }
      countLinkView(db, token, at);
    }
    return out;
  };
  // A write transaction is taken only when a view is counted.
  return countView ? store_.write(find) : store_.read(find);
}

}  // namespace nimbora::documents
