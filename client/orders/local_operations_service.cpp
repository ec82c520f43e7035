/*
 * Keeps a company's deliverers, delivery services and orders in the local store, and turns orders
 * into invoices through the documents service. Every public method first calls company(). On a
 * company's first use, company() runs makeSamples inside a write and records the company in
 * operations_started, so the samples are made at most once. The sample draws come from a generator
 * seeded with the company id. The items and customers they draw from are read in id order, so a
 * given company's data always yields the same samples. Invoicing checks the order with invoicable
 * and marks it with setInvoiced, in the same write as the document check or save.
 */
#include "client/orders/local_operations_service.hpp"

#include <chrono>
#include <cstdint>
#include <random>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/services.hpp"
#include "client/orders/orders_store.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::orders {

namespace {

using core::AppError;
using Params = store::SqlParams;

// Throws a validation AppError, so it never returns. The callers below rely on this to stop before
// anything is written.
void invalid(const char* message) { throw AppError(message, core::codes::validation); }

// Builds an id from a prefix and the epoch milliseconds of `now`. For example, "e-" at 123 ms
// gives "e-123".
std::string epochId(const char* prefix, core::TimePoint now) { return prefix + std::to_string(core::epochMs(now)); }

// ---- Rows ----

Deliverer delivererFrom(const soci::row& row) {
  // A missing active flag reads as true, which matches the column default of 1.
  return {store::text(row, "id"), store::text(row, "name"), store::text(row, "phone"), store::text(row, "vehicle"),
          store::text(row, "plate"), store::flag(row, "active", true)};
}

DeliveryService serviceFrom(const soci::row& row) {
  // The default kind is "internal", which is one of the two kinds the table's CHECK allows.
  return {store::text(row, "id"), store::text(row, "name"), store::text(row, "kind", "internal"),
          store::number(row, "fee"), store::text(row, "zone"), store::flag(row, "active", true)};
}

Order orderFrom(const soci::row& row) {
  Order o;
  o.id = store::text(row, "id");
  o.number = store::text(row, "number");
  o.customerId = store::text(row, "customer_id");
  o.customerName = store::text(row, "customer_name");
  o.date = store::text(row, "order_date");
  // The lines column holds the JSON written by insertOrder. An empty array is given as the
  // default, so an order without lines reads as zero lines.
  o.lines = documents::linesFromJson(store::jsonColumn(store::text(row, "lines"), nlohmann::json::array()));
  o.total = store::number(row, "total");
  // "pending" is given as the default status, and `invoice_id` stays unset until setInvoiced
  // writes it.
  o.status = store::text(row, "status", "pending");
  o.invoiceId = store::optionalText(row, "invoice_id");
  return o;
}

// The primary key (tenant_id, id) allows at most one row, so `out` is either empty or that single
// order.
std::optional<Order> findOrder(store::Db& db, const std::string& tenant, const std::string& id) {
  Params p;
  std::optional<Order> out;
  store::eachRow(db,
                 "SELECT id, number, customer_id, customer_name, order_date, total, status, invoice_id, lines FROM orders"
                 " WHERE tenant_id = " + p.text(tenant) + " AND id = " + p.text(id),
                 p, [&](const soci::row& row) { out = orderFrom(row); });
  return out;
}

void insertDeliverer(store::Db& db, const std::string& tenant, const Deliverer& d, const std::string& at) {
  Params p;
  // The values must follow the column order of the INSERT below, one for one.
  const std::string values = p.text(tenant) + ", " + p.text(d.id) + ", " + p.text(d.name) + ", " + p.text(d.phone) +
                             ", " + p.text(d.vehicle) + ", " + p.text(d.plate) + ", " + p.integer(d.active) + ", " +
                             p.text(at);
  store::exec(db, "INSERT INTO deliverers (tenant_id, id, name, phone, vehicle, plate, active, created_at) VALUES (" +
                      values + ")", p);
}

void insertOrder(store::Db& db, const std::string& tenant, const Order& o, const std::string& at) {
  Params p;
  // The lines are stored as JSON text, the form orderFrom reads back.
  const std::string values = p.text(tenant) + ", " + p.text(o.id) + ", " + p.text(o.number) + ", " +
                             p.text(o.customerId) + ", " + p.text(o.customerName) + ", " + p.text(o.date) + ", " +
                             p.real(o.total) + ", " + p.text(o.status) + ", " + p.text(at) + ", " +
                             p.text(documents::linesToJson(o.lines).dump());
  store::exec(db,
              "INSERT INTO orders (tenant_id, id, number, customer_id, customer_name, order_date, total, status,"
              " created_at, lines) VALUES (" + values + ")",
              p);
}

// ---- Samples ----

// FNV-1a: the same seed for a company id on every machine and run.
std::uint32_t seedOf(const std::string& text) {
  // The hash is a pure function of the company id's bytes, which is what makes makeSamples
  // repeatable for a company.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// Copies the few item columns that a sample order line needs.
struct SampleItem {
  std::string id, code, name, kind, unit, taxRateId;
  double price = 0;
  std::optional<std::string> exemption;
};

// Makes the sample deliverers and orders from the company's active items and its customers with a
// NIF. Every value comes from `random` in a fixed call order, so adding, removing or reordering
// any pick() call changes the samples made for every company.
void makeSamples(store::Db& db, const std::string& tenant, core::TimePoint now) {
  const std::string at = core::isoTimestamp(now);
  std::mt19937 random(seedOf(tenant));
  // Each call draws one integer in the closed range [from, to].
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };

  std::vector<SampleItem> items;
  {
    Params p;
    store::eachRow(db,
                   "SELECT id, code, name, kind, unit, price, tax_rate_id, exemption_code FROM items WHERE tenant_id = " +
                       p.text(tenant) + " AND active = 1 ORDER BY id",
                   p, [&](const soci::row& r) {
                     items.push_back({store::text(r, "id"), store::text(r, "code"), store::text(r, "name"),
                                      store::text(r, "kind", "product"), store::text(r, "unit", "Un"),
                                      store::text(r, "tax_rate_id"), store::number(r, "price"),
                                      store::optionalText(r, "exemption_code")});
                   });
  }
  // With no active items, no deliverers or orders are made.
  if (items.empty()) return;

  static const char* kNames[] = {"Manuel Quiala", "Domingos Tchissola", "Afonso Cassule", "Pedro Muxito",
                                 "Isabel Nzinga", "Helena Capita"};
  static const char* kVehicles[] = {"Carrinha", "Camião"};
  // The two deliverers take consecutive names, wrapping around the list. For example, first = 5
  // gives indices 5 and 0.
  const int first = pick(0, 5);
  for (int i = 0; i < 2; ++i) {
    Deliverer d;
    // Both share the same millisecond, so the "-1" and "-2" suffixes keep their ids apart.
    d.id = "e-" + std::to_string(core::epochMs(now)) + "-" + std::to_string(i + 1);
    d.name = kNames[(first + i) % 6];
    // This gives the form "+244 9NN NNN NNN", with NN between 10 and 49.
    d.phone = "+244 9" + std::to_string(pick(10, 49)) + " " + std::to_string(pick(100, 999)) + " " +
              std::to_string(pick(100, 999));
    d.vehicle = kVehicles[pick(0, 1)];
    // This gives plates such as "LD-12-34-AB": two two-digit groups, then two capital letters.
    d.plate = "LD-" + std::to_string(pick(10, 99)) + "-" + std::to_string(pick(10, 99)) + "-" +
              std::string(1, static_cast<char>('A' + pick(0, 25))) + std::string(1, static_cast<char>('A' + pick(0, 25)));
    insertDeliverer(db, tenant, d, at);
  }

  std::vector<std::pair<std::string, std::string>> customers;
  {
    Params p;
    store::eachRow(db,
                   "SELECT id, name FROM customers WHERE tenant_id = " + p.text(tenant) +
                       " AND nif IS NOT NULL AND nif <> '' ORDER BY id",
                   p, [&](const soci::row& r) { customers.emplace_back(store::text(r, "id"), store::text(r, "name")); });
  }
  // Without customers that have a NIF, no orders are made, but the deliverers above stay.
  if (customers.empty()) return;
  const auto facts = documents::loadCompanyFacts(db, tenant);
  auto rates = facts ? facts->record.tax.taxRates : std::vector<documents::TaxRate>{};
  // When the company facts are missing or list no rates, the default rates are used instead.
  if (rates.empty()) rates = documents::defaultTaxRates();
  // This makes four orders, "ped-1040" to "ped-1043", numbered "PED 1040" to "PED 1043".
  for (int n = 1040; n <= 1043; ++n) {
    Order o;
    o.id = "ped-" + std::to_string(n);
    o.number = "PED " + std::to_string(n);
    const auto& c = customers[static_cast<std::size_t>(pick(0, static_cast<int>(customers.size()) - 1))];
    o.customerId = c.first;
    o.customerName = c.second;
    // The order date falls between today and six days before, in whole days.
    o.date = core::angolaDate(now - std::chrono::hours(24) * pick(0, 6));
    // Each order gets 1 to 3 lines, and each line gets a quantity from 1 to 12.
    const int lines = pick(1, 3);
    for (int i = 0; i < lines; ++i) {
      const auto& item = items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
      documents::DocumentLine l;
      l.id = std::to_string(i + 1);
      l.itemId = item.id;
      l.code = item.code;
      l.kind = documents::lineKindFromCode(item.kind);
      l.description = item.name;
      l.unit = item.unit;
      l.unitPrice = item.price;
      l.quantity = pick(1, 12);
      l.taxRate = documents::rateOfEntry(rates, item.taxRateId);
      // A line taxed at zero carries an exemption code: the item's own code, or "M10" when the
      // item has none.
      if (l.taxRate == 0) l.exemptionCode = item.exemption.value_or("M10");
      o.lines.push_back(std::move(l));
    }
    // No discounts are passed, so the total is that of the lines alone.
    o.total = documents::computeTotals(o.lines, 0, 0).total;
    insertOrder(db, tenant, o, at);
  }
}

// Only an FT or an FR that is neither a draft nor void counts as issued.
bool issuedInvoice(const documents::Document& d) {
  return d.status != documents::DocumentStatus::draft && d.status != documents::DocumentStatus::void_ &&
         (d.type == documents::DocumentType::FT || d.type == documents::DocumentType::FR);
}

// The order as it may become invoiced by `doc`: refusals first, nothing changed.
Order invoicable(store::Db& db, const std::string& tenant, const std::string& orderId) {
  // Used for its refusals. The missing-order and already-invoiced checks run before any document
  // is touched.
  auto o = findOrder(db, tenant, orderId);
  if (!o) throw AppError(kOrderNotFound, core::codes::notFound);
  if (o->status == "invoiced") throw AppError(kAlreadyInvoiced, core::codes::invalidState);
  return std::move(*o);
}

// Writes the status and the invoice together, so an invoiced order always carries its invoice id.
void setInvoiced(store::Db& db, const std::string& tenant, const std::string& orderId, const std::string& documentId) {
  Params p;
  store::exec(db, "UPDATE orders SET status = 'invoiced', invoice_id = " + p.text(documentId) +
                      " WHERE tenant_id = " + p.text(tenant) + " AND id = " + p.text(orderId), p);
}

}  // namespace

// A single migration step creates all four tables. Each table is keyed by tenant and cascades when
// its tenant is deleted.
const store::MigrationSet& ordersSchema() {
  static const store::MigrationSet set{
      "orders",
      {store::sqlStep(
          1, "entregadores, serviços de entrega e pedidos",
          {
              "CREATE TABLE deliverers ("
              " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
              " id TEXT NOT NULL,"
              " name TEXT NOT NULL,"
              " phone TEXT NOT NULL DEFAULT '',"
              " vehicle TEXT NOT NULL DEFAULT '',"
              " plate TEXT NOT NULL DEFAULT '',"
              " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
              " created_at TEXT NOT NULL,"
              " PRIMARY KEY (tenant_id, id))",
              "CREATE TABLE delivery_services ("
              " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
              " id TEXT NOT NULL,"
              " name TEXT NOT NULL,"
              " kind TEXT NOT NULL CHECK (kind = 'internal' OR kind = 'partner'),"
              " fee DOUBLE PRECISION NOT NULL DEFAULT 0 CHECK (fee >= 0),"
              " zone TEXT NOT NULL DEFAULT '',"
              " active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),"
              " created_at TEXT NOT NULL,"
              " PRIMARY KEY (tenant_id, id))",
              "CREATE TABLE orders ("
              " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
              " id TEXT NOT NULL,"
              " number TEXT NOT NULL,"
              " customer_id TEXT NOT NULL,"
              " customer_name TEXT NOT NULL DEFAULT '',"
              " order_date TEXT NOT NULL,"
              " total DOUBLE PRECISION NOT NULL DEFAULT 0,"
              " status TEXT NOT NULL CHECK (status = 'pending' OR status = 'invoiced'),"
              " invoice_id TEXT,"
              " created_at TEXT NOT NULL,"
              " lines TEXT NOT NULL DEFAULT '[]',"
              " PRIMARY KEY (tenant_id, id))",
              // A company whose sample lists were made (or found nothing to make them from).
              "CREATE TABLE operations_started ("
              " tenant_id TEXT PRIMARY KEY REFERENCES tenants (id) ON DELETE CASCADE,"
              " created_at TEXT NOT NULL)",
          })}};
  // The set is built once, on the first call, and the same instance is returned after that.
  return set;
}

// The due date equals the issue date. The order's lines are copied as they are.
documents::DocumentInput invoiceInput(const Order& order, const std::string& today) {
  documents::DocumentInput in;
  in.type = documents::DocumentType::FT;
  in.customerId = order.customerId;
  in.issueDate = today;
  in.dueDate = today;
  in.lines = order.lines;
  // After this loop every line has an exemption code present, set to an empty string where the
  // order had none.
  for (auto& l : in.lines)
    if (!l.exemptionCode) l.exemptionCode = std::string();
  return in;
}

// Returns the current actor's tenant id. It makes the company's samples first if
// operations_started has no row for it.
std::string LocalOperationsService::company(core::Context& ctx) {
  const auto actor = documents::currentActor(ctx);
  const bool started = store_.read([&](store::Db& db) {
    Params p;
    return store::countOf(db, "SELECT count(*) FROM operations_started WHERE tenant_id = " + p.text(actor.tenantId), p) > 0;
  });
  // Only a company not yet marked pays for the write. Every later call needs only the read.
  if (!started) {
    store_.write([&](store::Db& db) {
      Params p;
      // Checked again inside the write, because another call may have added the mark between the
      // read above and this write.
      if (store::countOf(db, "SELECT count(*) FROM operations_started WHERE tenant_id = " + p.text(actor.tenantId), p) > 0)
        return;
      makeSamples(db, actor.tenantId, ctx.now());
      // A fresh Params is used because `p` already holds the values of the count query above.
      Params q;
      // The mark is written even when makeSamples found nothing to make, so that a company without
      // items is not tried again on every call.
      store::exec(db, "INSERT INTO operations_started (tenant_id, created_at) VALUES (" + q.text(actor.tenantId) + ", " +
                          q.text(core::isoTimestamp(ctx.now())) + ")", q);
    });
  }
  return actor.tenantId;
}

std::vector<Deliverer> LocalOperationsService::deliverers(core::Context& ctx) {
  // company() runs before anything else, so even a plain list makes the samples on first use.
  const std::string tenant = company(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) {
    Params p;
    std::vector<Deliverer> out;
    store::eachRow(db,
                   "SELECT id, name, phone, vehicle, plate, active FROM deliverers WHERE tenant_id = " + p.text(tenant) +
                       " ORDER BY created_at, id",
                   p, [&](const soci::row& r) { out.push_back(delivererFrom(r)); });
    return out;
  });
}

Deliverer LocalOperationsService::saveDeliverer(core::Context& ctx, const Deliverer& input) {
  const std::string tenant = company(ctx);
  // The permission is checked after company(), so a refused save may still have made the samples.
  documents::requireActor(ctx, core::perm::documentsCreate);
  ctx.demoDelay();
  Deliverer d = input;
  d.name = core::jsTrim(d.name);
  d.phone = core::jsTrim(d.phone);
  d.vehicle = core::jsTrim(d.vehicle);
  d.plate = core::jsTrim(d.plate);
  // The length is counted in UTF-8 characters after trimming. For example, " A " trims to "A",
  // length 1, and is refused.
  if (core::utf8Length(d.name) < 2) invalid("Indique o nome do entregador.");
  return store_.write([&](store::Db& db) {
    Params p;
    // An empty id, or an id with no row for this tenant, falls through to an insert.
    const bool exists = !d.id.empty() && store::countOf(db, "SELECT count(*) FROM deliverers WHERE tenant_id = " +
                                                                p.text(tenant) + " AND id = " + p.text(d.id), p) > 0;
    if (!exists) {
      // The caller's id is replaced with a new one, so a save with an unknown id creates a record
      // under a fresh id.
      d.id = epochId("e-", ctx.now());
      insertDeliverer(db, tenant, d, core::isoTimestamp(ctx.now()));
      return d;
    }
    Params u;
    // An update overwrites every editable column with the trimmed input; only `id` and
    // `created_at` are kept.
    store::exec(db, "UPDATE deliverers SET name = " + u.text(d.name) + ", phone = " + u.text(d.phone) +
                        ", vehicle = " + u.text(d.vehicle) + ", plate = " + u.text(d.plate) +
                        ", active = " + u.integer(d.active) + " WHERE tenant_id = " + u.text(tenant) +
                        " AND id = " + u.text(d.id), u);
    return d;
  });
}

std::vector<DeliveryService> LocalOperationsService::services(core::Context& ctx) {
  const std::string tenant = company(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) {
    Params p;
    std::vector<DeliveryService> out;
    store::eachRow(db,
                   "SELECT id, name, kind, fee, zone, active FROM delivery_services WHERE tenant_id = " +
                       p.text(tenant) + " ORDER BY created_at, id",
                   p, [&](const soci::row& r) { out.push_back(serviceFrom(r)); });
    return out;
  });
}

DeliveryService LocalOperationsService::saveService(core::Context& ctx, const DeliveryService& input) {
  const std::string tenant = company(ctx);
  // Delivery services need settingsManage, while deliverers need documentsCreate.
  documents::requireActor(ctx, core::perm::settingsManage);
  ctx.demoDelay();
  DeliveryService s = input;
  s.name = core::jsTrim(s.name);
  s.zone = core::jsTrim(s.zone);
  if (core::utf8Length(s.name) < 2) invalid("Indique o nome do serviço.");
  // The check is written as a negation so that NaN is refused as well as negative numbers.
  if (!(s.fee >= 0)) invalid("A taxa não pode ser negativa.");
  // Any kind other than "partner" is stored as "internal", so the table's CHECK on kind always
  // holds.
  if (s.kind != "partner") s.kind = "internal";
  return store_.write([&](store::Db& db) {
    Params p;
    const bool exists = !s.id.empty() && store::countOf(db, "SELECT count(*) FROM delivery_services WHERE tenant_id = " +
                                                                p.text(tenant) + " AND id = " + p.text(s.id), p) > 0;
    // Shared by the insert and the update; `p` already holds the values of the existence query.
    Params u;
    if (!exists) {
      // A new id is "ds-" followed by the epoch milliseconds.
      s.id = epochId("ds-", ctx.now());
      store::exec(db,
                  "INSERT INTO delivery_services (tenant_id, id, name, kind, fee, zone, active, created_at) VALUES (" +
                      u.text(tenant) + ", " + u.text(s.id) + ", " + u.text(s.name) + ", " + u.text(s.kind) + ", " +
                      u.real(s.fee) + ", " + u.text(s.zone) + ", " + u.integer(s.active) + ", " +
                      u.text(core::isoTimestamp(ctx.now())) + ")",
                  u);
      return s;
    }
    store::exec(db, "UPDATE delivery_services SET name = " + u.text(s.name) + ", kind = " + u.text(s.kind) +
                        ", fee = " + u.real(s.fee) + ", zone = " + u.text(s.zone) + ", active = " +
                        u.integer(s.active) + " WHERE tenant_id = " + u.text(tenant) + " AND id = " + u.text(s.id), u);
    return s;
  });
}

void LocalOperationsService::removeService(core::Context& ctx, const std::string& id) {
  const std::string tenant = company(ctx);
  documents::requireActor(ctx, core::perm::settingsManage);
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    Params p;
    // An id with no row deletes nothing and raises no error.
    store::exec(db, "DELETE FROM delivery_services WHERE tenant_id = " + p.text(tenant) + " AND id = " + p.text(id), p);
  });
}

std::vector<Order> LocalOperationsService::orders(core::Context& ctx) {
  const std::string tenant = company(ctx);
  ctx.demoDelay();
  return store_.read([&](store::Db& db) {
    Params p;
    std::vector<Order> out;
    // Sorting is on the number text, then the id. The samples "PED 1040" to "PED 1043" come out in
    // numeric order.
    store::eachRow(db,
                   "SELECT id, number, customer_id, customer_name, order_date, total, status, invoice_id, lines FROM"
                   " orders WHERE tenant_id = " + p.text(tenant) + " ORDER BY number, id",
                   p, [&](const soci::row& r) { out.push_back(orderFrom(r)); });
    return out;
  });
}

Order LocalOperationsService::order(core::Context& ctx, const std::string& id) {
  const std::string tenant = company(ctx);
  ctx.demoDelay();
  auto o = store_.read([&](store::Db& db) { return findOrder(db, tenant, id); });
  // The same refusal text as invoicable, so screens and tests see one message for a missing order.
  if (!o) throw AppError(kOrderNotFound, core::codes::notFound);
  return std::move(*o);
}

void LocalOperationsService::markInvoiced(core::Context& ctx, const std::string& orderId,
                                          const std::string& documentId) {
  const std::string tenant = company(ctx);
  documents::requireActor(ctx, core::perm::documentsCreate);
  // The order check, the document check and the status update all happen in a single write.
  store_.write([&](store::Db& db) {
    invoicable(db, tenant, orderId);
    const auto doc = documents::findDocument(db, tenant, documentId);
    // A missing document and one that is not an issued FT or FR get the same refusal, and the
    // order stays pending.
    if (!doc || !issuedInvoice(*doc)) throw AppError(kInvoiceNotIssued, core::codes::invalidState);
    setInvoiced(db, tenant, orderId, documentId);
  });
}

documents::Document LocalOperationsService::invoiceOrder(core::Context& ctx, const std::string& orderId,
                                                         const documents::DocumentInput& invoice) {
  const std::string tenant = company(ctx);
  // The documents service is fetched before the write begins.
  auto& docs = ctx.services().get<documents::DocumentService>();
  ctx.demoDelay();
  // One transaction (the documents service joins it): two issues of one order leave one invoice.
  return store_.write([&](store::Db& db) {
    // The same request again (a double click): the invoice it issued, not a refusal.
    if (invoice.issueKey) {
      // A repeat counts only when the document found by the issue key is exactly the order's
      // recorded invoice. Anything else goes on to the normal checks and is refused if the order
      // is already invoiced.
      const auto o = findOrder(db, tenant, orderId);
      auto done = documents::findDocumentByIssueKey(db, tenant, *invoice.issueKey);
      if (o && done && o->invoiceId == done->id) return std::move(*done);
    }
    // The order is checked before the save, so an already invoiced order issues no new document.
    invoicable(db, tenant, orderId);
    auto doc = docs.save(ctx, invoice, true);
    // A document saved without being issued, such as a draft, leaves the order pending and the
    // call fails.
    if (!issuedInvoice(doc)) throw AppError(kInvoiceNotIssued, core::codes::invalidState);
    setInvoiced(db, tenant, orderId, doc.id);
    return doc;
  });
}

}  // namespace nimbora::orders
