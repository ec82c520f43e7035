// The stock service (history and adjustments) and the documents' stock effect.
#include "client/stock/stock_service.hpp"

#include <cmath>

#include <soci/soci.h>

#include "client/core/app_error.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/types.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::stock {

namespace {

// The cap on the company-wide movements list.
constexpr int kHistoryLimit = 1000;

core::AppError invalid(std::string message) { return core::AppError(std::move(message), core::codes::validation); }

// The movement reference is the document's full number, and the user and time come from the
// context, so every movement of one effect shares them.
Effect effectOf(const core::Context& ctx, int sign, MovementKind kind, const documents::Document& doc, bool check) {
  Effect e;
  e.sign = sign;
  e.kind = kind;
  e.reference = doc.fullNumber;
  e.check = check;
  e.userName = movementUser(ctx);
  e.now = ctx.now();
  return e;
}

}  // namespace

// currentActor throws AppError when no one is signed in. That case, like a user with a blank name,
// is recorded as "Sistema".
std::string movementUser(const core::Context& ctx) {
  try {
    const auto actor = documents::currentActor(ctx);
    if (actor.user && !core::isBlank(actor.user->name)) return actor.user->name;
  } catch (const core::AppError&) {
    // No signed-in user: the system moved it.
  }
  return "Sistema";
}

std::vector<StockMovement> LocalStockService::movements(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadMovements(db, actor.tenantId, kHistoryLimit); });
}

std::vector<StockMovement> LocalStockService::history(core::Context& ctx, const std::string& itemId) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadItemMovements(db, actor.tenantId, itemId); });
}

double LocalStockService::adjust(core::Context& ctx, const Adjustment& a) {
  // Adjusting needs items.write before anything is read. movements and history only need a current
  // actor.
  const auto actor = documents::requireActor(ctx, core::perm::itemsWrite);
  ctx.demoDelay();
  const std::string reason = core::jsTrim(a.reason);
  // The product read, the stock update and the movement insert run inside one store_.write call.
  // Every check throws before the update, so a refused adjustment changes nothing.
  return store_.write([&](store::Db& db) {
    store::SqlParams p;
    std::optional<std::pair<std::string, std::string>> item;  // name, kind
    std::optional<double> stored;
    store::eachRow(db,
                   "SELECT name, kind, stock FROM items WHERE tenant_id = " + p.text(actor.tenantId) +
                       " AND id = " + p.text(a.itemId),
                   p, [&](const soci::row& row) {
                     // A null stock column leaves stored empty, which counts as 0 below.
                     item.emplace(store::text(row, "name"), store::text(row, "kind"));
                     if (row.get_indicator("stock") != soci::i_null) stored = store::number(row, "stock");
                   });
    // 1. A physical product.
    if (!item) throw core::AppError("Produto não encontrado.", core::codes::notFound);
    if (item->second != "product") throw invalid("Só os produtos físicos têm stock.");
    // 2. Why.
    if (core::utf8Length(reason) < 3) throw invalid("Indique o motivo do ajuste.");
    const double stock = stored.value_or(0);
    double balance = 0, moved = 0;
    if (a.mode == "count") {
      // 3. A count sets the stock; the movement is the difference found.
      if (!std::isfinite(a.qty) || a.qty < 0) throw invalid("A contagem não pode ser negativa.");
      balance = roundQuantity(a.qty);
      // Example: stored stock 7 and a count of 4 give balance 4 and a movement of -3. A count
      // equal to the stock records a movement of 0.
      moved = roundQuantity(balance - stock);
    } else if (a.mode == "in" || a.mode == "out") {
      // 4. Entry or exit of a positive quantity, never more than there is.
      if (!std::isfinite(a.qty) || !(a.qty > 0)) throw invalid("A quantidade tem de ser positiva.");
      // The check uses the unrounded quantity. With stock 2, taking out 3 is refused with "Só há 2
      // em stock."
      if (a.mode == "out" && a.qty > stock) throw invalid("Só há " + core::jsNumberText(stock) + " em stock.");
      moved = roundQuantity(a.mode == "in" ? a.qty : -a.qty);
      // Example: an entry of 1.5 on stock 2 gives a movement of 1.5 and a balance of 3.5.
      balance = roundQuantity(stock + moved);
    } else {
      throw invalid("Tipo de ajuste inválido.");
    }
    // 5. The movement, with the reason and no reference.
    store::SqlParams u;
    // The items row gets the same balance the movement records, so the product's stock and the
    // last movement's balance agree.
    store::exec(db,
                "UPDATE items SET stock = " + u.real(balance) + " WHERE tenant_id = " + u.text(actor.tenantId) +
                    " AND id = " + u.text(a.itemId),
                u);
    StockMovement m;
    m.id = newMovementId(ctx.now());
    m.date = core::isoTimestamp(ctx.now());
    m.itemId = a.itemId;
    m.itemName = item->first;
    // By this point mode is known to be "count", "in" or "out".
    m.kind = a.mode == "count" ? MovementKind::count : a.mode == "in" ? MovementKind::in : MovementKind::out;
    m.qty = moved;
    m.balance = balance;
    m.reason = reason;
    m.userName = movementUser(ctx);
    insertMovement(db, actor.tenantId, m);
    return balance;
  });
}

// Order matters: the rejected document's stock comes back before the correction's is checked.
// Example: correcting a 5-unit invoice with another of 5 units while stock is 0 passes, because
// the 5 are returned first.
void DocumentStock::onIssue(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                            const documents::Document& issued, const documents::Document* corrected) {
  using documents::stockOutTypes;
  // The rejected document's stock comes back before the correction's leaves.
  if (corrected && stockOutTypes.contains(corrected->type)) {
    applyEffect(db, tenantId, effectLines(corrected->lines), effectOf(ctx, +1, MovementKind::void_, *corrected, false));
  }
  if (stockOutTypes.contains(issued.type)) {
    // With check on, applyEffect throws insufficient_stock before any change, and the throw leaves
    // the documents' transaction.
    applyEffect(db, tenantId, effectLines(issued.lines), effectOf(ctx, -1, MovementKind::sale, issued, true));
  } else if (issued.type == documents::DocumentType::NC) {
    // A credit note brings its quantities back unchecked, recorded as returns.
    applyEffect(db, tenantId, effectLines(issued.lines), effectOf(ctx, +1, MovementKind::return_, issued, false));
  }
}

void DocumentStock::onVoid(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                           const documents::Document& voided) {
  // Documents that are neither stock-out types nor credit notes move no stock when voided.
  if (documents::stockOutTypes.contains(voided.type)) {
    applyEffect(db, tenantId, effectLines(voided.lines), effectOf(ctx, +1, MovementKind::void_, voided, false));
  } else if (voided.type == documents::DocumentType::NC) {
    // A voided credit note takes back what it returned, floored at 0, never refused.
    applyEffect(db, tenantId, effectLines(voided.lines), effectOf(ctx, -1, MovementKind::void_, voided, false));
  }
}

}  // namespace nimbora::stock
