#pragma once
// The operations service over the local store. A company's first read makes its sample lists
// (two deliverers when it has products, four pending orders when it also has customers with a
// NIF), drawn from a generator seeded with the company id, so every run makes the same ones.
#include "client/orders/orders.hpp"
#include "client/store/store.hpp"

namespace nimbora::orders {

class LocalOperationsService : public OperationsService {
 public:
  explicit LocalOperationsService(store::Store& store) : store_(store) {}

  std::vector<Deliverer> deliverers(core::Context& ctx) override;
  Deliverer saveDeliverer(core::Context& ctx, const Deliverer& deliverer) override;
  std::vector<DeliveryService> services(core::Context& ctx) override;
  DeliveryService saveService(core::Context& ctx, const DeliveryService& service) override;
  void removeService(core::Context& ctx, const std::string& id) override;
  std::vector<Order> orders(core::Context& ctx) override;
  Order order(core::Context& ctx, const std::string& id) override;
  void markInvoiced(core::Context& ctx, const std::string& orderId, const std::string& documentId) override;
  documents::Document invoiceOrder(core::Context& ctx, const std::string& orderId,
                                   const documents::DocumentInput& invoice) override;

 private:
  // The company, its sample lists made on first use.
  std::string company(core::Context& ctx);
  store::Store& store_;
};

}  // namespace nimbora::orders
