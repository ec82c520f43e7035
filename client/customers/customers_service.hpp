#pragma once
// The customer service over the local store. It keeps the rules the backend keeps remotely: one
// NIF per customer of a company, valid tax numbers and fields, changes only with customers.write.
#include <string>

#include "client/customers/customers.hpp"

namespace nimbora::customers {

class LocalCustomerService : public CustomerService {
 public:
  explicit LocalCustomerService(store::Store& store) : store_(store) {}

  CustomerPage page(core::Context& ctx, const std::string& search, const CustomerPageRequest& request) override;
  CustomerStats stats(core::Context& ctx) override;
  std::vector<Customer> list(core::Context& ctx, const std::string& search = {}) override;
  std::vector<Customer> choices(core::Context& ctx) override;
  Customer ensureConsumer(core::Context& ctx) override;
  Customer get(core::Context& ctx, const std::string& id) override;
  Customer create(core::Context& ctx, const Customer& customer) override;
  Customer update(core::Context& ctx, const std::string& id, const CustomerPatch& patch) override;
  std::vector<Customer> createMany(core::Context& ctx, const std::vector<Customer>& batch) override;
  Statement statement(core::Context& ctx, const std::string& customerId) override;

 private:
  store::Store& store_;
};

// The first rule a customer breaks, as the Portuguese message of an AppError (validation).
// Checks name, city, tax number for the country, e-mail, payment terms, credit limit and the
// VAT withholding share.
void validateCustomer(const Customer& customer, bool requireCity = true);
bool isValidEmail(std::string_view email);

}  // namespace nimbora::customers
