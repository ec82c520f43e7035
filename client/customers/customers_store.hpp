#pragma once
// The table `customers` as the customer service uses it. Every function runs on the session it
// is given (inside the caller's transaction), with bound parameters and portable SQL, on one
// company's rows.
#include <optional>
#include <string>
#include <vector>

#include "client/customers/customers.hpp"

namespace nimbora::customers {

// Lower case without the accents of Portuguese (Latin-1 letters in UTF-8).
std::string foldText(std::string_view text);
// Name, NIF and city folded (lower case, no accents) and joined by spaces: what search matches.
std::string searchKey(const Customer& c);
// The name folded: what the list sorts by, so that "Álvaro" sits beside "Alvaro".
std::string sortKey(const std::string& name);
// The search text folded; empty means every row.
std::string foldSearch(const std::string& search);

std::optional<Customer> findCustomer(store::Db& db, const std::string& tenantId, const std::string& id);
// Rewrites every column of an existing row.
void replaceCustomer(store::Db& db, const std::string& tenantId, const Customer& customer);
bool customerExists(store::Db& db, const std::string& tenantId, const std::string& id);
// Another customer of the company with exactly this NIF.
bool nifTaken(store::Db& db, const std::string& tenantId, const std::string& nif, const std::string& exceptId);

// One page of matches with their open balances (read for the page's rows only).
CustomerPage pageCustomers(store::Db& db, const std::string& tenantId, const std::string& search,
                           const CustomerPageRequest& request);
// How SQLite reads what pageCustomers runs (EXPLAIN QUERY PLAN details), for the plan tests.
std::vector<std::string> pagePlan(store::Db& db, const std::string& tenantId, const std::string& search,
                                  const CustomerPageRequest& request);
// Every match with its balance, by name then id.
std::vector<Customer> listCustomers(store::Db& db, const std::string& tenantId, const std::string& search,
                                    bool withBalance = true);
// `sinceDate`: the first creation date that counts as recent.
CustomerStats countCustomers(store::Db& db, const std::string& tenantId, const std::string& sinceDate);
// The oldest customer without a NIF.
std::optional<Customer> oldestConsumer(store::Db& db, const std::string& tenantId);
// The customer's documents that are neither draft nor void, by issue date then id.
std::vector<documents::Document> statementDocuments(store::Db& db, const std::string& tenantId,
                                                    const std::string& customerId);

}  // namespace nimbora::customers
