#pragma once
// The product service and the similar-names suggestions over the local store. Every change
// checks the role (items.write) and the product's rules, and runs in one store transaction, so a
// refused change leaves nothing behind.
#include "client/companies/company.hpp"
#include "client/products/items.hpp"
#include "client/store/demo.hpp"

namespace nimbora::products {

// `demo` (null in remote mode) seeds the company's data set on its first read.
class LocalItemService : public ItemService {
 public:
  explicit LocalItemService(store::Store& store, store::DemoStore* demo = nullptr) : store_(store), demo_(demo) {}

  ItemPage page(core::Context& ctx, const std::string& search, std::optional<ItemKind> kind,
                const ItemPaging& paging) override;
  ItemStats stats(core::Context& ctx) override;
  std::vector<Item> list(core::Context& ctx, const std::string& search = {}) override;
  Item get(core::Context& ctx, const std::string& id) override;
  std::vector<Item> getMany(core::Context& ctx, const std::vector<std::string>& ids) override;
  Item create(core::Context& ctx, const Item& item) override;
  Item update(core::Context& ctx, const std::string& id, const ItemChanges& changes) override;
  std::vector<Item> createMany(core::Context& ctx, const std::vector<Item>& batch) override;

 private:
  store::Store& store_;
  store::DemoStore* demo_;
};

class LocalSuggestionService : public SuggestionService {
 public:
  explicit LocalSuggestionService(store::Store& store, store::DemoStore* demo = nullptr) : store_(store), demo_(demo) {}
  std::vector<ItemSuggestion> items(core::Context& ctx, const std::string& name) override;

 private:
  store::Store& store_;
  store::DemoStore* demo_;
};

// The checks of a product about to be stored, against the company's VAT rates (a rate id not
// among them counts as 14 %). Throws AppError validation with the form's message. Also drops
// what the item may not carry: the exemption code beside a rate above 0, stock for a non-product.
// Stock figures are checked only when `checkStock` (an update checks only those it changes:
// movements may have left a stored stock that no form would accept).
Item checkedItem(Item item, const companies::Company* company, bool checkStock = true);

// The rate of a company's VAT rate id, 14 when it has none of that id.
double vatRateOf(const companies::Company* company, const std::string& taxRateId);

// Sorting of the product list: two numbers numerically, otherwise texts in Portuguese order with
// digit runs compared as numbers.
bool itemLess(const Item& a, const Item& b, const std::string& sort);

}  // namespace nimbora::products
