/*
 * Implements the customer service on the local store. Each call resolves the acting user from the
 * context, then reads or writes that tenant's rows through store_.read or store_.write callbacks
 * that call the store functions for the SQL. Reads need only a current actor, while create, update
 * and createMany first require customers.write. Writes validate with validateCustomer, bring the
 * record to its stored form with written, and check NIF uniqueness inside the same write callback,
 * wrapped by store::refusingDuplicates with the duplicate message. Statements fetch documents in
 * one read and compute the balance outside the store.
 */
#include "client/customers/customers_service.hpp"

#include <chrono>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/core/random.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/customers/customers_store.hpp"
#include "client/store/duplicates.hpp"

namespace nimbora::customers {

namespace {

constexpr const char* kDuplicate = "Já existe um cliente com este NIF.";
constexpr const char* kNotFound = "Cliente não encontrado.";

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so 'Zé', three bytes, counts
// as two and passes the two-character name rule.
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Always throws with the validation code, so validateCustomer stops at the first broken rule.
void invalid(const char* message) { throw core::AppError(message, core::codes::validation); }

// The stored form: texts trimmed, NIF upper-cased (none when empty), country a code.
Customer written(Customer c) {
  c.name = core::jsTrim(c.name);
  c.email = core::jsTrim(c.email);
  c.phone = core::jsTrim(c.phone);
  c.address = core::jsTrim(c.address);
  c.city = core::jsTrim(c.city);
  c.country = normalizeCountry(c.country);
  if (c.nif) {
    std::string n = core::jsTrim(*c.nif);
    for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The NIF is only trimmed and upper-cased, not passed through normalizeNif, so inner dots or
    // spaces stay; a blank NIF becomes none.
    c.nif = n.empty() ? std::nullopt : std::optional<std::string>(n);
  }
  // A zero share is kept as none, the same form fromRow reads back from the table.
  if (c.vatWithholdingPct && *c.vatWithholdingPct == 0) c.vatWithholdingPct.reset();
  if (c.notes) {
    std::string n = core::jsTrim(*c.notes);
    c.notes = n.empty() ? std::nullopt : std::optional<std::string>(n);
  }
  return c;
}


}  // namespace

bool isValidEmail(std::string_view email) {
  const std::string e = core::jsTrim(email);
  const auto at = e.find('@');
  // Exactly one '@', and not in first place. The npos test on the domain's dot runs before
  // domain.back(), so an empty domain never reaches back().
  if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
  const std::string domain = e.substr(at + 1);
  const auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  // A space or control byte anywhere rejects the address; bytes above 127 are allowed.
  for (char c : e)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  return true;
}

void validateCustomer(const Customer& c, bool requireCity) {
  // Checks run in a fixed order and the first failure throws, so the user sees one message at a
  // time. The name is measured in code points after trimming.
  if (codePoints(core::jsTrim(c.name)) < 2) invalid("Indique o nome do cliente.");
  // A blank NIF skips the tax check. The country is normalized first, so 'Angola' or an empty
  // country selects the Angolan format.
  if (c.nif && !core::isBlank(*c.nif)) {
    if (normalizeCountry(c.country) == "AO") {
      if (!isValidAngolanNif(*c.nif)) invalid("NIF inválido. Use 10 dígitos ou o formato 000000000AA000.");
    } else if (!isValidForeignTaxId(*c.nif)) {
      invalid("Identificação fiscal inválida: letras, números, «.», «/» ou «-» (até 50).");
    }
  }
  if (!core::isBlank(c.email) && !isValidEmail(c.email)) invalid("Email inválido.");
  if (requireCity && core::isBlank(c.city)) invalid("Indique a cidade.");
  if (c.paymentTermsDays < 0 || c.paymentTermsDays > 365)
    invalid("O prazo de pagamento deve ser um número inteiro de 0 a 365 dias.");
  // Written as a negated comparison so that NaN also fails.
  if (!(c.creditLimit >= 0)) invalid("O limite de crédito não pode ser negativo.");
  // Only 0, 50 or 100 are accepted, the same values the column's CHECK constraint allows.
  if (c.vatWithholdingPct && *c.vatWithholdingPct != 0 && *c.vatWithholdingPct != 50 && *c.vatWithholdingPct != 100)
    invalid("A cativação de IVA só pode ser 0, 50 ou 100% do IVA.");
}

CustomerPage LocalCustomerService::page(core::Context& ctx, const std::string& search,
                                        const CustomerPageRequest& request) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return pageCustomers(db, actor.tenantId, search, request); });
}

CustomerStats LocalCustomerService::stats(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  // Recent means created on or after the UTC date 24 × 30 hours before now.
  const std::string since = core::utcDate(ctx.now() - std::chrono::hours(24 * 30));
  return store_.read([&](store::Db& db) { return countCustomers(db, actor.tenantId, since); });
}

std::vector<Customer> LocalCustomerService::list(core::Context& ctx, const std::string& search) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) { return listCustomers(db, actor.tenantId, search); });
}

std::vector<Customer> LocalCustomerService::choices(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  // The picker's list: every customer of the tenant, no search and no balance subquery.
  return store_.read([&](store::Db& db) { return listCustomers(db, actor.tenantId, {}, false); });
}

Customer LocalCustomerService::ensureConsumer(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  // Read and create in one transaction: two tills asking at once still make one.
  return store_.write([&](store::Db& db) {
    // Any customer without a NIF qualifies. The oldest is reused, so the till keeps getting the
    // same one.
    if (auto found = oldestConsumer(db, actor.tenantId)) return *found;
    Customer c;
    const long long ms = core::epochMs(ctx.now());
    // Ids start from the current epoch milliseconds and step up by one until free: if 'c-cf-1000'
    // exists, 'c-cf-1001' is tried next.
    for (long long k = 0;; ++k) {
      c.id = "c-cf-" + std::to_string(ms + k);
      if (!customerExists(db, actor.tenantId, c.id)) break;
    }
    c.name = kConsumerName;
    c.country = "AO";
    c.createdAt = core::utcDate(ctx.now());
    insertCustomer(db, actor.tenantId, c);
    return c;
  });
}

Customer LocalCustomerService::get(core::Context& ctx, const std::string& id) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  auto found = store_.read([&](store::Db& db) { return findCustomer(db, actor.tenantId, id); });
  if (!found) throw core::AppError(kNotFound, core::codes::notFound);
  return *found;
}

Customer LocalCustomerService::create(core::Context& ctx, const Customer& input) {
  const auto actor = documents::requireActor(ctx, core::perm::customersWrite);
  // The raw input is checked before written, outside the transaction, so a failure throws before
  // any delay or store access.
  validateCustomer(input);
  Customer c = written(input);
  c.balance = 0;
  c.createdAt = core::utcDate(ctx.now());
  ctx.demoDelay();
  return store::refusingDuplicates(kDuplicate, [&] {
    return store_.write([&](store::Db& db) {
      // The NIF check and the insert run in the same write callback. The empty exceptId excludes
      // no row.
      if (c.nif && nifTaken(db, actor.tenantId, *c.nif, {})) throw core::AppError(kDuplicate, core::codes::duplicate);
      const long long ms = core::epochMs(ctx.now());
      for (long long k = 0;; ++k) {
        c.id = "c-" + std::to_string(ms + k);
        if (!customerExists(db, actor.tenantId, c.id)) break;
      }
      insertCustomer(db, actor.tenantId, c);
      return c;
    });
  });
}

Customer LocalCustomerService::update(core::Context& ctx, const std::string& id, const CustomerPatch& patch) {
  const auto actor = documents::requireActor(ctx, core::perm::customersWrite);
  ctx.demoDelay();
  return store::refusingDuplicates(kDuplicate, [&] {
    return store_.write([&](store::Db& db) {
      auto found = findCustomer(db, actor.tenantId, id);
      if (!found) throw core::AppError(kNotFound, core::codes::notFound);
      Customer c = *found;
      // Fields absent from the patch keep their stored values, and the merged record is then
      // validated as a whole.
      if (patch.name) c.name = *patch.name;
      if (patch.nif) c.nif = *patch.nif;
      if (patch.email) c.email = *patch.email;
      if (patch.phone) c.phone = *patch.phone;
      if (patch.address) c.address = *patch.address;
      if (patch.city) c.city = *patch.city;
      if (patch.country) c.country = *patch.country;
      if (patch.paymentTermsDays) c.paymentTermsDays = *patch.paymentTermsDays;
      if (patch.creditLimit) c.creditLimit = *patch.creditLimit;
      if (patch.vatWithholdingPct) c.vatWithholdingPct = *patch.vatWithholdingPct;
      if (patch.withholds) c.withholds = *patch.withholds;
      if (patch.notes) c.notes = *patch.notes;
      // The till's final consumer has no city; an edit that leaves the city alone keeps it so.
      validateCustomer(c, patch.city.has_value() || !found->city.empty());
      c = written(c);
      // The customer's own id is excluded, so saving without changing the NIF is not reported as a
      // duplicate.
      if (c.nif && nifTaken(db, actor.tenantId, *c.nif, c.id))
        throw core::AppError(kDuplicate, core::codes::duplicate);
      replaceCustomer(db, actor.tenantId, c);
      return c;
    });
  });
}

std::vector<Customer> LocalCustomerService::createMany(core::Context& ctx, const std::vector<Customer>& batch) {
  const auto actor = documents::requireActor(ctx, core::perm::customersWrite);
  std::vector<Customer> out;
  out.reserve(batch.size());
  const std::string today = core::utcDate(ctx.now());
  // Every row is validated and given an id before the store is touched, so a bad row anywhere in
  // the batch throws before anything is written.
  for (const auto& input : batch) {
    // Imported rows may lack a city: the spreadsheet is what the company had.
    validateCustomer(input, false);
    Customer c = written(input);
    c.balance = 0;
    c.createdAt = today;
    // Random ids rather than the clock, so that many rows made in the same millisecond cannot
    // collide.
    c.id = "c-imp-" + core::randomUuid();
    out.push_back(std::move(c));
  }
  ctx.demoDelay();
  return store::refusingDuplicates(kDuplicate, [&] {
    return store_.write([&](store::Db& db) {
      for (const auto& c : out) {
        // Rows are inserted one at a time, so a NIF repeated inside the batch is caught by
        // nifTaken against the row inserted earlier in the same write, and the message names that
        // NIF.
        if (c.nif && nifTaken(db, actor.tenantId, *c.nif, {}))
          throw core::AppError("Já existe um cliente com o NIF " + *c.nif + ".", core::codes::duplicate);
        insertCustomer(db, actor.tenantId, c);
      }
      return out;
    });
  });
}

Statement LocalCustomerService::statement(core::Context& ctx, const std::string& customerId) {
  const auto actor = documents::currentActor(ctx);
  ctx.demoDelay();
  auto docs = store_.read([&](store::Db& db) { return statementDocuments(db, actor.tenantId, customerId); });
  // Today's UTC date decides which open documents count as overdue.
  return computeStatement(std::move(docs), core::utcDate(ctx.now()));
}

}  // namespace nimbora::customers
