// The import in batches through the customer and product services.
#include "client/import/importer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "client/core/app_error.hpp"
#include "client/core/text.hpp"

namespace nimbora::import {

namespace {

// Message for a refused batch; the line given is the first row of that batch, since a refused
// batch stores none of its rows.
std::string stoppedAt(long line, const std::string& message) {
  return "Parou na linha " + std::to_string(line) + ": " + message + " As linhas anteriores ficaram importadas.";
}

// Runs `store` on each batch [start, end) of `pending`, the rows in the order they go in.
template <class Row, class Store>
void inBatches(const std::vector<Row>& pending, ImportResult& result, ImportProgress* progress, Store&& store) {
  // With 450 pending rows this runs [0,200), [200,400) and [400,450); an empty `pending` runs no
  // batch and leaves the result untouched.
  for (std::size_t start = 0; start < pending.size(); start += kBatchSize) {
    const long first = pending[start].line;
    // Cancellation is looked at only between batches; a `store` call already under way is not
    // interrupted here.
    if (progress && progress->cancel.load()) {
      result.cancelled = true;
      result.stopped = "Importação cancelada antes da linha " + std::to_string(first) +
                       ". As linhas anteriores ficaram importadas.";
      return;
    }
    const std::size_t end = std::min(pending.size(), start + kBatchSize);
    try {
      store(start, end);
    } catch (const core::AppError& e) {
      result.stopped = stoppedAt(first, e.message());
      return;
    } catch (const std::exception&) {
      result.stopped = stoppedAt(first, "Erro inesperado.");
      return;
    }
    result.created += end - start;
    if (progress) progress->imported += end - start;
  }
}

// The number of an automatic-looking code of this prefix ("P0012" -> 12), as the product
// screen counts them.
std::optional<unsigned long long> codeNumber(char prefix, const std::string& code) {
  // Case is ignored for the prefix and the rest must be all digits: "p12" gives 12, while "P" and
  // "P12a" give nothing.
  const std::string t = core::jsTrim(code);
  if (t.size() < 2 || std::tolower(static_cast<unsigned char>(t[0])) != std::tolower(static_cast<unsigned char>(prefix)))
    return std::nullopt;
  const std::string_view digits = std::string_view(t).substr(1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  unsigned long long n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  (void)ptr;
  // A number too large for the type is held at one below the maximum, so the caller's largest + 1
  // cannot wrap to zero.
  if (ec == std::errc::result_out_of_range) n = ~0ULL - 1;
  return n;
}

}  // namespace

ImportResult importCustomers(core::Context& ctx, customers::CustomerService& service,
                             const std::vector<CustomerRow>& rows, ImportProgress* progress) {
  // Existing NIFs, upper-cased; the rows' NIFs are added as they are accepted, so a second row
  // with the same NIF in this call is skipped too.
  std::set<std::string> nifs;
  try {
    for (const auto& c : service.list(ctx))
      if (c.nif) nifs.insert(core::upper(*c.nif));
  } catch (const std::exception&) {
    throw core::AppError("Não foi possível ler os clientes atuais.", core::codes::error);
  }
  ImportResult result;
  // `pending` and `pendingRows` grow together, so index i of one is the same row in the other;
  // inBatches reads line numbers from `pendingRows` while each batch slices `pending`.
  std::vector<customers::Customer> pending;
  std::vector<CustomerRow> pendingRows;
  for (const auto& row : rows) {
    if (row.nif && !nifs.insert(*row.nif).second) {
      result.skipped.push_back({row.line, "Já existe um cliente com o NIF " + *row.nif + "."});
      continue;
    }
    customers::Customer c;
    c.name = row.name;
    c.nif = row.nif;
    c.email = row.email;
    c.phone = row.phone;
    c.address = row.address;
    c.city = row.city;
    c.country = "AO";
    c.paymentTermsDays = row.paymentTermsDays;
    c.creditLimit = row.creditLimit;
    pending.push_back(std::move(c));
    pendingRows.push_back(row);
  }
  inBatches(pendingRows, result, progress, [&](std::size_t start, std::size_t end) {
    service.createMany(ctx, std::vector<customers::Customer>(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                                             pending.begin() + static_cast<std::ptrdiff_t>(end)));
  });
  return result;
}

ImportResult importProducts(core::Context& ctx, products::ItemService& service, const std::vector<ProductRow>& rows,
                            const std::vector<companies::TaxRate>& rates, ImportProgress* progress) {
  using products::ItemKind;
  // Rows' codes, given or generated, join the existing ones as they are accepted, so "p0001" and
  // "P0001" collide.
  std::set<std::string> codes;  // upper case
  constexpr std::array<ItemKind, 3> kinds{ItemKind::product, ItemKind::service, ItemKind::digital};
  // Per kind, in the order of `kinds`, the highest number seen in codes with that kind's prefix;
  // the next automatic code is one above it.
  std::array<unsigned long long, 3> largest{0, 0, 0};
  auto count = [&](const std::string& code) {
    for (std::size_t k = 0; k < kinds.size(); ++k)
      if (auto n = codeNumber(products::codePrefix(kinds[k]), code)) largest[k] = std::max(largest[k], *n);
  };
  try {
    for (const auto& it : service.list(ctx)) {
      codes.insert(core::upper(it.code));
      count(it.code);
    }
  } catch (const std::exception&) {
    throw core::AppError("Não foi possível ler os produtos atuais.", core::codes::error);
  }
  // The rate values are compared exactly, so only a rate equal to one in `rates` finds its own id.
  auto rateId = [&](double rate) -> std::string {
    for (const auto& r : rates)
      if (r.rate == rate) return r.id;
    return rates.empty() ? "iva14" : rates.front().id;
  };

  ImportResult result;
  std::vector<products::Item> pending;
  std::vector<ProductRow> pendingRows;
  for (const auto& row : rows) {
    std::string code = row.code;
    if (code.empty()) {
      // Position of the row's kind in `kinds`, which is also its slot in `largest`.
      const auto k = static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), row.kind) - kinds.begin());
      std::string number = std::to_string(largest[k] + 1);
      // Padded to at least 4 digits: largest 12 gives 0013, while largest 12345 gives 12346
      // unpadded.
      if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
      code = products::codePrefix(row.kind) + number;
    }
    // Counted before the duplicate check, so a given code such as prefix plus 0050 raises later
    // automatic codes even when this row is then skipped.
    count(code);
    if (!codes.insert(core::upper(code)).second) {
      result.skipped.push_back({row.line, "Já existe um produto com o código " + code + "."});
      continue;
    }
    products::Item it;
    it.code = code;
    it.name = row.name;
    it.kind = row.kind;
    it.unit = row.unit;
    it.price = row.price;
    it.taxRateId = rateId(row.vatRate);
    // The exemption code is kept only for a 0 rate.
    if (row.vatRate == 0) it.exemptionCode = row.exemptionCode;
    // Stock fields are set for physical products only; services and digital items keep the Item
    // defaults.
    if (row.kind == ItemKind::product) {
      it.stock = row.stock;
      it.minStock = row.minStock;
    }
    it.active = true;
    pending.push_back(std::move(it));
    pendingRows.push_back(row);
  }
  inBatches(pendingRows, result, progress, [&](std::size_t start, std::size_t end) {
    service.createMany(ctx, std::vector<products::Item>(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                                        pending.begin() + static_cast<std::ptrdiff_t>(end)));
  });
  return result;
}

}  // namespace nimbora::import
