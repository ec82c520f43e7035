#pragma once
// Suppliers: the companies the tenant buys from. The record, the supplier service (registered in
// core::Services; screens and the purchases call ctx.services().get<suppliers::SupplierService>()),
// the checks a supplier passes before it is stored and the store functions of its table.
//
// Unlike a customer, a supplier always has a tax number, checked with the customers' rules for
// its country; an inactive supplier stays listed but takes no new purchases.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::suppliers {

struct Supplier {
  std::string id;  // "s-" + epoch milliseconds; samples: tenant id, "-s" and a number
  std::string name;
  std::string nif;  // trimmed, upper-cased
  std::string email;
  std::string phone;
  std::string address;
  std::string city;
  std::string country = "AO";
  int paymentTermsDays = 30;  // 0: "Pronto pagamento"
  std::optional<std::string> notes;
  bool active = true;
  bool operator==(const Supplier&) const = default;
};

class SupplierService {
 public:
  virtual ~SupplierService() = default;
  // Every supplier of the company, by name then id.
  virtual std::vector<Supplier> list(core::Context& ctx) = 0;
  // AppError not_found "Fornecedor não encontrado.".
  virtual Supplier get(core::Context& ctx, const std::string& id) = 0;
  // The stored supplier. AppError validation (the form's messages) or duplicate
  // "Já existe um fornecedor com este NIF.". Both need customers.write.
  virtual Supplier create(core::Context& ctx, const Supplier& supplier) = 0;
  virtual Supplier update(core::Context& ctx, const std::string& id, const Supplier& supplier) = 0;
};

// ---- Rules (pure) ----

// The stored form: texts trimmed, NIF trimmed and upper-cased, country a code ("AO" when
// missing), notes absent when blank.
Supplier normalized(Supplier s);
// The rules `s` (normalised) breaks, by form field, in the form's order: name, NIF (required,
// valid for the country), e-mail, city, payment terms.
struct Problem {
  std::string field;  // name, nif, email, city, paymentTermsDays
  std::string message;
};
std::vector<Problem> supplierProblems(const Supplier& s);
// AppError validation with the first problem's message.
void validateSupplier(const Supplier& s);
// Name, NIF and e-mail joined by spaces, lower-cased, contain the trimmed lower-cased text.
bool matchesSearch(const Supplier& s, std::string_view text);
// "{n} dias", or "Pronto pagamento" for 0.
std::string paymentTermsText(int days);
// The other supplier with exactly this NIF (trimmed, upper-cased), none for less than 9 characters.
std::optional<Supplier> findDuplicateNif(const std::vector<Supplier>& all, std::string_view nif,
                                         std::string_view exceptId = {});

// ---- Store (inside the caller's transaction) ----

const store::MigrationSet& suppliersSchema();
// Writes the record as given (id included); the table refuses a NIF the company already has.
void insertSupplier(store::Db& db, const std::string& tenantId, const Supplier& s);
void replaceSupplier(store::Db& db, const std::string& tenantId, const Supplier& s);
std::optional<Supplier> findSupplier(store::Db& db, const std::string& tenantId, const std::string& id);
std::vector<Supplier> loadSuppliers(store::Db& db, const std::string& tenantId);
// The samples a demo company starts with (one of them inactive).
std::vector<Supplier> sampleSuppliers(const std::string& tenantId);

}  // namespace nimbora::suppliers
