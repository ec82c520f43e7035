#pragma once
// The stock service over the local store, and the hook through which the documents service
// applies the stock effect of issuing and voiding inside its own transaction.
#include "client/documents/services.hpp"
#include "client/stock/stock.hpp"

namespace nimbora::stock {

class LocalStockService : public StockService {
 public:
  explicit LocalStockService(store::Store& store) : store_(store) {}
  std::vector<StockMovement> movements(core::Context& ctx) override;
  std::vector<StockMovement> history(core::Context& ctx, const std::string& itemId) override;
  double adjust(core::Context& ctx, const Adjustment& adjustment) override;

 private:
  store::Store& store_;
};

// Issuing FT FR GR TV FG GF takes their products out (refused without stock), an NC brings them
// back; voiding reverses either (a voided NC never fails, the stock floors at 0); a correction
// first gives back the rejected document's stock.
class DocumentStock : public documents::DocumentStockHook {
 public:
  void onIssue(store::Db& db, const core::Context& ctx, const std::string& tenantId, const documents::Document& issued,
               const documents::Document* corrected) override;
  void onVoid(store::Db& db, const core::Context& ctx, const std::string& tenantId,
              const documents::Document& voided) override;
};

// The name movements record for the context's user, "Sistema" when unknown.
std::string movementUser(const core::Context& ctx);

}  // namespace nimbora::stock
