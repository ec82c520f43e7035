#pragma once
// The import itself: the checked rows go to the customer or product service in batches of 200,
// one transaction each, skipping customers whose NIF and products whose code already exist.
// A batch is stored whole or not at all; a refused batch or a cancellation stops the import and
// the batches before it stay.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/customers/customers.hpp"
#include "client/import/rules.hpp"
#include "client/products/items.hpp"

namespace nimbora::import {

inline constexpr std::size_t kBatchSize = 200;

struct Skipped {
  long line = 0;
  std::string message;
  bool operator==(const Skipped&) const = default;
};

struct ImportResult {
  std::size_t created = 0;
  std::vector<Skipped> skipped;
  // Why the import stopped before the end (a refused batch, a cancellation); none when it ran
  // through.
  std::optional<std::string> stopped;
  bool cancelled = false;
};

// Shared with whoever shows the progress: rows stored so far, and the request to stop, honoured
// between batches.
struct ImportProgress {
  std::atomic<std::size_t> imported{0};
  std::atomic<bool> cancel{false};
};

// AppError "Não foi possível ler os clientes atuais." when the existing NIFs cannot be read.
ImportResult importCustomers(core::Context& ctx, customers::CustomerService& service,
                             const std::vector<CustomerRow>& rows, ImportProgress* progress = nullptr);
// `rates`: the company's VAT rates (a row's rate id is the first of that value, else the first
// rate, else "iva14"). Rows without a code get the next automatic code of their kind over the
// existing codes and those given to earlier rows. AppError "Não foi possível ler os produtos
// atuais." when the existing codes cannot be read.
ImportResult importProducts(core::Context& ctx, products::ItemService& service, const std::vector<ProductRow>& rows,
                            const std::vector<companies::TaxRate>& rates, ImportProgress* progress = nullptr);

}  // namespace nimbora::import
