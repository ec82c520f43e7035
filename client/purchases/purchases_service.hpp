#pragma once
// The purchase service over the local store (the demo store's rules; the backend keeps the same
// ones remotely).
#include "client/purchases/purchases.hpp"

namespace nimbora::purchases {

class LocalPurchaseService : public PurchaseService {
 public:
  explicit LocalPurchaseService(store::Store& store) : store_(store) {}
  std::vector<Purchase> list(core::Context& ctx, const PurchaseFilter& filter) override;
  core::Page<Purchase> page(core::Context& ctx, const PurchaseFilter& filter, const PurchaseSort& sort,
                            core::PageRequest request) override;
  Purchase get(core::Context& ctx, const std::string& id) override;
  Purchase create(core::Context& ctx, const NewPurchase& input) override;
  Purchase markPaid(core::Context& ctx, const std::string& id, const std::string& method) override;
  Purchase void_(core::Context& ctx, const std::string& id, const std::string& reason) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::purchases
