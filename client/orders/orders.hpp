#pragma once
// A company's operations lists: its deliverers (who carries the goods of delivery and
// transport notes), its delivery services (internal or partner, with a zone and a fee) and the
// customer orders that become invoices.
#include <optional>
#include <string>
#include <vector>

#include "client/core/context.hpp"
#include "client/documents/document.hpp"

namespace nimbora::orders {

struct Deliverer {
  std::string id;  // empty for a new one
  std::string name;
  std::string phone;
  std::string vehicle;
  std::string plate;
  bool active = true;
};

struct DeliveryService {
  std::string id;  // empty for a new one
  std::string name;
  std::string kind = "internal";  // internal or partner
  double fee = 0;                 // kwanza
  std::string zone;
  bool active = true;
};

struct Order {
  std::string id;
  std::string number;
  std::string customerId;
  std::string customerName;
  std::string date;
  std::vector<documents::DocumentLine> lines;
  double total = 0;
  std::string status = "pending";  // pending, or invoiced once its invoice is issued
  std::optional<std::string> invoiceId;
};

// Refusals of the service, kept here so the screens and tests speak the same words.
inline constexpr const char* kOrderNotFound = "Pedido não encontrado.";
inline constexpr const char* kAlreadyInvoiced = "Este pedido já foi faturado.";
inline constexpr const char* kInvoiceNotIssued = "O pedido só fica faturado quando a fatura for emitida.";

class OperationsService {
 public:
  virtual ~OperationsService() = default;

  // Oldest first.
  virtual std::vector<Deliverer> deliverers(core::Context& ctx) = 0;
  // An existing id is merged into its record; otherwise a new one ("e-" and the epoch ms).
  virtual Deliverer saveDeliverer(core::Context& ctx, const Deliverer& deliverer) = 0;
  virtual std::vector<DeliveryService> services(core::Context& ctx) = 0;
  // Validation: a name under 2 characters (trimmed), a negative fee.
  virtual DeliveryService saveService(core::Context& ctx, const DeliveryService& service) = 0;
  virtual void removeService(core::Context& ctx, const std::string& id) = 0;
  // By number.
  virtual std::vector<Order> orders(core::Context& ctx) = 0;
  virtual Order order(core::Context& ctx, const std::string& id) = 0;
  // Marks the order invoiced by `documentId`, which must be an issued invoice; an order already
  // invoiced is refused.
  virtual void markInvoiced(core::Context& ctx, const std::string& orderId, const std::string& documentId) = 0;
  // Issues the order's invoice and marks the order, together: an order already invoiced issues
  // nothing.
  virtual documents::Document invoiceOrder(core::Context& ctx, const std::string& orderId,
                                           const documents::DocumentInput& invoice) = 0;
};

// The invoice an order starts in the editor: an FT for its customer with its lines, dated today.
documents::DocumentInput invoiceInput(const Order& order, const std::string& today);

}  // namespace nimbora::orders
