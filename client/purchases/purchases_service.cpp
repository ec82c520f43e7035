// The purchase service over the local store: reads of the company's purchases, and registering,
// paying and voiding for users who may write products or create documents. Registering and
// voiding move the stock in the purchase's own transaction.
#include "client/purchases/purchases_service.hpp"

#include <algorithm>

#include <soci/soci.h>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/stock/stock.hpp"
#include "client/stock/stock_service.hpp"
#include "client/store/duplicates.hpp"
#include "client/store/sql_params.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::purchases {

namespace {

// The same text is used by the service's own duplicate check and is handed to refusingDuplicates,
// so both paths show the user one message.
constexpr const char* kDuplicate = "Já existe uma compra deste fornecedor com esse número de documento.";

core::AppError invalid(std::string message) { return core::AppError(std::move(message), core::codes::validation); }
core::AppError notFound() { return core::AppError("Compra não encontrada.", core::codes::notFound); }

// Throws forbidden unless the role has items.write or documents.create. Reads use currentActor
// directly and skip this check.
documents::Actor writer(const core::Context& ctx) {
  auto actor = documents::currentActor(ctx);
  const auto& role = actor.user->role;
  if (!core::can(role, core::perm::itemsWrite) && !core::can(role, core::perm::documentsCreate)) {
    throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
  }
  return actor;
}

// The journal follows, when the accounting area is installed.
void post(const core::Context& ctx, store::Db& db, const std::string& tenantId, const std::string& id) {
  // find gives null when no hook is registered, and then nothing is posted. It is called after the
  // purchase row is written, so the hook reads the new state.
  if (auto* posting = ctx.services().find<PurchasePostingHook>()) posting->onChanged(db, ctx, tenantId, id);
}

// Taken from ctx.now() once per call, so every purchase in one list is judged against the same
// day.
std::string today(const core::Context& ctx) { return core::angolaDate(ctx.now()); }

Purchase derived(Purchase p, const std::string& day) {
  p.status = derivedStatus(p.status, p.dueDate, day);
  return p;
}

// The kind of a product of the company, "" for an id it does not have.
std::string itemKind(store::Db& db, const std::string& tenantId, const std::string& itemId) {
  store::SqlParams q;
  std::string kind;
  store::eachRow(db, "SELECT kind FROM items WHERE tenant_id = " + q.text(tenantId) + " AND id = " + q.text(itemId), q,
                 [&](const soci::row& row) { kind = store::text(row, "kind"); });
  return kind;
}

// Only lines with a non-empty item id move stock, each by its own quantity.
std::vector<stock::EffectLine> effectLines(const std::vector<PurchaseLine>& lines) {
  std::vector<stock::EffectLine> out;
  for (const auto& l : lines)
    if (l.itemId && !l.itemId->empty()) out.push_back({*l.itemId, l.quantity});
  return out;
}

// check is set only for removals (sign −1). Bringing stock in is never refused for availability,
// while taking it out is checked.
stock::Effect effectOf(const core::Context& ctx, int sign, stock::MovementKind kind, const std::string& reference) {
  stock::Effect e;
  e.sign = sign;
  e.kind = kind;
  e.reference = reference;
  e.check = sign < 0;
  e.userName = stock::movementUser(ctx);
  e.now = ctx.now();
  return e;
}


}  // namespace

// Only the supplier filter goes to SQL. Status and dates are filtered in memory after deriving,
// because overdue is not stored. The store's newest-first order is kept.
std::vector<Purchase> LocalPurchaseService::list(core::Context& ctx, const PurchaseFilter& filter) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  const std::string day = today(ctx);
  auto stored = store_.read([&](store::Db& db) {
    return loadPurchases(db, actor.tenantId,
                         filter.supplierId && !filter.supplierId->empty() ? filter.supplierId : std::nullopt);
  });
  std::vector<Purchase> out;
  for (auto& p : stored) {
    auto read = derived(std::move(p), day);
    if (matchesFilter(read, filter)) out.push_back(std::move(read));
  }
  return out;
}

core::Page<Purchase> LocalPurchaseService::page(core::Context& ctx, const PurchaseFilter& filter,
                                                const PurchaseSort& sort, core::PageRequest request) {
  // The whole filtered list is sorted before pageRows cuts the requested page out of it.
  return core::pageRows(sortedPurchases(list(ctx, filter), sort), request);
}

Purchase LocalPurchaseService::get(core::Context& ctx, const std::string& id) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  // The lookup uses the actor's tenant, so another company's id reads as not found.
  auto found = store_.read([&](store::Db& db) { return findPurchase(db, actor.tenantId, id); });
  if (!found) throw notFound();
  return derived(std::move(*found), today(ctx));
}

Purchase LocalPurchaseService::create(core::Context& ctx, const NewPurchase& input) {
  const auto actor = writer(ctx);
  ctx.demoDelay();
  // The input is copied and the reference trimmed; blank notes become null so they are stored as
  // NULL.
  NewPurchase in = input;
  in.reference = core::jsTrim(in.reference);
  if (in.notes && core::isBlank(*in.notes)) in.notes.reset();
  // The whole write runs inside refusingDuplicates, with the same message as the in-transaction
  // duplicate check below.
  return store::refusingDuplicates(kDuplicate, [&] {
    return store_.write([&](store::Db& db) {
      // The supplier first: the form asks for it before anything else.
      const auto supplier = core::isBlank(in.supplierId)
                                ? std::nullopt
                                : suppliers::findSupplier(db, actor.tenantId, in.supplierId);
      // Supplier checks come before inputProblem, so a form with neither a supplier nor lines
      // reports the supplier first.
      if (!supplier) throw invalid("Selecione um fornecedor.");
      if (!supplier->active) throw invalid("O fornecedor está inativo.");
      if (auto problem = inputProblem(in)) throw invalid(*problem);
      for (const auto& l : in.lines) {
        // An item id must belong to this company and be of kind "product". An unknown id gives ""
        // and is refused the same way.
        if (l.itemId && !l.itemId->empty() && itemKind(db, actor.tenantId, *l.itemId) != "product") {
          throw invalid("\"" + core::jsTrim(l.description) + "\": só os produtos físicos recebem stock.");
        }
      }
      const std::string key = referenceKey(in.reference);
      // Voided purchases release their reference. The comparison uses referenceKey on both sides,
      // as the unique index does.
      for (const auto& other : loadPurchases(db, actor.tenantId, supplier->id)) {
        if (other.status != PurchaseStatus::void_ && referenceKey(other.reference) == key) {
          throw core::AppError(kDuplicate, core::codes::duplicate);
        }
      }
      Purchase p;
      long long ms = core::epochMs(ctx.now());
      while (findPurchase(db, actor.tenantId, "p-" + std::to_string(ms))) ++ms;
      p.id = "p-" + std::to_string(ms);
      p.supplierId = supplier->id;
      p.supplierName = supplier->name;
      p.supplierNif = supplier->nif;
      p.reference = in.reference;
      p.issueDate = in.issueDate;
      p.dueDate = in.dueDate;
      for (auto l : in.lines) {
        // A line without an id gets a random UUID. An empty item id is cleared, so the stored JSON
        // and effectLines treat that line as a service.
        if (l.id.empty()) l.id = documents::randomUuid();
        if (l.itemId && l.itemId->empty()) l.itemId.reset();
        l.description = core::jsTrim(l.description);
        // Quantities are rounded before totals and stock are computed, so both use the same
        // figure.
        l.quantity = stock::roundQuantity(l.quantity);
        p.lines.push_back(std::move(l));
      }
      const auto totals = purchaseTotals(p.lines);
      p.net = totals.net;
      p.tax = totals.tax;
      p.total = totals.total;
      p.status = PurchaseStatus::pending;
      p.notes = in.notes;
      p.createdAt = core::isoTimestamp(ctx.now());
      // Row, stock movement and journal are written in this order within one store_.write. The
      // stock and the hook therefore see a purchase that already exists.
      insertPurchase(db, actor.tenantId, p);
      stock::applyEffect(db, actor.tenantId, effectLines(p.lines),
                         effectOf(ctx, +1, stock::MovementKind::purchase, p.reference));
      post(ctx, db, actor.tenantId, p.id);
      return p;
    });
  });
}

Purchase LocalPurchaseService::markPaid(core::Context& ctx, const std::string& id, const std::string& method) {
  const auto actor = writer(ctx);
  ctx.demoDelay();
  const std::string day = today(ctx);
  return store_.write([&](store::Db& db) {
    auto p = findPurchase(db, actor.tenantId, id);
    if (!p) throw notFound();
    // Only the stored status counts. A purchase that reads overdue is stored pending and can be
    // paid; paid or void purchases are refused.
    if (p->status != PurchaseStatus::pending) {
      throw core::AppError("Esta compra já não pode ser paga.", core::codes::invalidState);
    }
    const auto& methods = paymentMethods();
    if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
      throw invalid("Escolha a forma de pagamento.");
    }
    p->status = PurchaseStatus::paid;
    // paidAt is the calendar day, not a timestamp.
    p->paidAt = day;
    p->paymentMethod = method;
    updatePurchaseState(db, actor.tenantId, *p);
    post(ctx, db, actor.tenantId, p->id);
    return *p;
  });
}

Purchase LocalPurchaseService::void_(core::Context& ctx, const std::string& id, const std::string& reason) {
  const auto actor = writer(ctx);
  ctx.demoDelay();
  const std::string day = today(ctx);
  const std::string why = core::jsTrim(reason);
  return store_.write([&](store::Db& db) {
    auto p = findPurchase(db, actor.tenantId, id);
    if (!p) throw notFound();
    // Only an already void purchase is refused here, so a paid purchase can still be voided.
    if (p->status == PurchaseStatus::void_) {
      throw core::AppError("A compra já está anulada.", core::codes::invalidState);
    }
    // utf8Length counts characters of the trimmed reason, so "erro" (4) is refused and "Erro!" (5)
    // passes.
    if (core::utf8Length(why) < 5) throw invalid("Indique o motivo da anulação.");
    // Refused as a whole when what it brought in has already left.
    stock::applyEffect(db, actor.tenantId, effectLines(p->lines),
                       effectOf(ctx, -1, stock::MovementKind::purchase_void, p->reference));
    // The stock effect runs before the status change, so a refused effect throws before anything
    // is updated.
    p->status = PurchaseStatus::void_;
    p->voidReason = why;
    updatePurchaseState(db, actor.tenantId, *p);
    post(ctx, db, actor.tenantId, p->id);
    // derived leaves void as it is; it is applied so the return has the same form as get.
    return derived(std::move(*p), day);
  });
}

}  // namespace nimbora::purchases
