#pragma once
// The supplier service over the local store (the demo store's rules; the backend keeps the
// same ones remotely).
#include "client/suppliers/suppliers.hpp"

namespace nimbora::suppliers {

class LocalSupplierService : public SupplierService {
 public:
  explicit LocalSupplierService(store::Store& store) : store_(store) {}
  std::vector<Supplier> list(core::Context& ctx) override;
  Supplier get(core::Context& ctx, const std::string& id) override;
  Supplier create(core::Context& ctx, const Supplier& supplier) override;
  Supplier update(core::Context& ctx, const std::string& id, const Supplier& supplier) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::suppliers
