// The supplier service over the local store: reads of the company's suppliers, and changes with
// customers.write that pass the supplier's checks and keep one NIF per company.
#include "client/suppliers/suppliers_service.hpp"

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/documents/access.hpp"
#include "client/store/duplicates.hpp"

namespace nimbora::suppliers {

namespace {

// Used both by the in-transaction check below and by store::refusingDuplicates, so both report the
// same text.
constexpr const char* kDuplicate = "Já existe um fornecedor com este NIF.";

core::AppError notFound() { return core::AppError("Fornecedor não encontrado.", core::codes::notFound); }

// Skips the record with the same id, so an update does not clash with its own stored NIF; NIFs
// compare exactly, after normalized.
void refuseDuplicate(const std::vector<Supplier>& all, const Supplier& s) {
  for (const auto& other : all) {
    if (other.id != s.id && other.nif == s.nif) throw core::AppError(kDuplicate, core::codes::duplicate);
  }
}


}  // namespace

// Rows are limited to the current actor's tenant and come back in loadSuppliers' order.
std::vector<Supplier> LocalSupplierService::list(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return loadSuppliers(db, actor.tenantId); });
}

Supplier LocalSupplierService::get(core::Context& ctx, const std::string& id) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  auto found = store_.read([&](store::Db& db) { return findSupplier(db, actor.tenantId, id); });
  if (!found) throw notFound();
  return std::move(*found);
}

Supplier LocalSupplierService::create(core::Context& ctx, const Supplier& input) {
  // Permission, normalising and validation all happen before the demo delay and the write, so a
  // refused form never opens a transaction.
  const auto actor = documents::requireActor(ctx, core::perm::customersWrite);
  Supplier s = normalized(input);
  validateSupplier(s);
  ctx.demoDelay();
  return store::refusingDuplicates(kDuplicate, [&] {
    return store_.write([&](store::Db& db) {
      // Starts from the current epoch milliseconds and steps up while that id exists: if s-1000 is
      // taken, the supplier gets s-1001.
      long long ms = core::epochMs(ctx.now());
      while (findSupplier(db, actor.tenantId, "s-" + std::to_string(ms))) ++ms;
      s.id = "s-" + std::to_string(ms);
      refuseDuplicate(loadSuppliers(db, actor.tenantId), s);
      insertSupplier(db, actor.tenantId, s);
      return s;
    });
  });
}

Supplier LocalSupplierService::update(core::Context& ctx, const std::string& id, const Supplier& input) {
  const auto actor = documents::requireActor(ctx, core::perm::customersWrite);
  Supplier s = normalized(input);
  // The path id wins over any id in the input, which also lets refuseDuplicate skip this
  // supplier's own row.
  s.id = id;
  validateSupplier(s);
  ctx.demoDelay();
  return store::refusingDuplicates(kDuplicate, [&] {
    return store_.write([&](store::Db& db) {
      // Existence is checked inside the write transaction, so not_found and the duplicate check
      // see the same state as the replace.
      if (!findSupplier(db, actor.tenantId, id)) throw notFound();
      refuseDuplicate(loadSuppliers(db, actor.tenantId), s);
      replaceSupplier(db, actor.tenantId, s);
      return s;
    });
  });
}

}  // namespace nimbora::suppliers
