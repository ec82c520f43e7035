#pragma once
// The `items` table as the local service uses it; each function runs on the session it is given
// (inside the caller's transaction) and reads or writes one company's rows.
#include <optional>
#include <string>
#include <vector>

#include "client/products/items.hpp"

namespace nimbora::products {

std::optional<Item> findItem(store::Db& db, const std::string& tenantId, const std::string& id);
// Every column of the row with the item's id.
void replaceItem(store::Db& db, const std::string& tenantId, const Item& item);
// The id of the item whose code equals `code` ignoring case.
std::optional<std::string> itemIdWithCode(store::Db& db, const std::string& tenantId, const std::string& code);
bool itemIdTaken(store::Db& db, const std::string& tenantId, const std::string& id);
// In the order they were added; `search` (lower-cased here) is looked for in "code name".
std::vector<Item> loadItems(store::Db& db, const std::string& tenantId, const std::string& search,
                            std::optional<ItemKind> kind = std::nullopt);
ItemStats countItems(store::Db& db, const std::string& tenantId);
std::string itemSearchText(std::string_view code, std::string_view name);

}  // namespace nimbora::products
