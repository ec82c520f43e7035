/*
 * Runs the demo store's once-only seeds and keeps whole demo tables as JSON text. Each seed, and
 * each company's data set under the name "data." plus the tenant id, is recorded in demo_seed in
 * the same transaction that runs it. It is then skipped on later calls even after its rows change.
 * A per-object set of tenants already handled spares later requests the transaction. demoRead and
 * demoWrite log store errors instead of throwing them.
 */
#include "client/store/demo.hpp"

#include <cmath>


namespace nimbora::store {

namespace {

bool seeded(Db& db, const std::string& name) {
  long long n = 0;
  db << "SELECT count(*) FROM demo_seed WHERE name = :name", soci::use(name), soci::into(n);
  return n > 0;
}

void markSeeded(Db& db, const std::string& name, core::TimePoint now) {
  const std::string stamp = core::isoTimestamp(now);
  db << "INSERT INTO demo_seed (name, seeded_at) VALUES (:name, :at)", soci::use(name), soci::use(stamp);
}

// JavaScript's truthiness of a parsed value.
bool truthy(const nlohmann::json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    const double d = v.get<double>();
    // NaN and both zeros are falsy, as in JavaScript. For example, 0.0 and -0.0 give false, and 2
    // gives true.
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) return !v.get<std::string>().empty();
  // Objects and arrays, even empty ones, count as true.
  return true;
}

}  // namespace

DemoStore::DemoStore(Store& store) : store_(store) {}

void DemoStore::seed(core::TimePoint now) {
  store_.write([&](Db& db) {
    for (const auto& [name, step] : seeds_) {
      // Each seed is checked inside the one write, so a seed added later runs alone on the next
      // call while the earlier ones are skipped.
      if (seeded(db, name)) continue;
      step(db, now);
      markSeeded(db, name, now);
    }
  });
}

std::string DemoStore::demoData(const core::Context& ctx) {
  std::string id = ctx.requireCompany();
  ensureCompanyData(id, ctx.now());
  return id;
}

void DemoStore::ensureCompanyData(const std::string& tenantId, core::TimePoint now) {
  if (!companyData_) return;  // empty data set: nothing to write
  {
    std::lock_guard lock(seededMutex_);
    if (seededData_.count(tenantId)) return;
  }
  const std::string mark = "data." + tenantId;
  store_.write([&](Db& db) {
    // Checked again inside the transaction, because the in-memory set starts empty and another
    // caller may have seeded this company since the check above.
    if (seeded(db, mark)) return;
    companyData_(db, tenantId, now);
    markSeeded(db, mark, now);
  });
  std::lock_guard lock(seededMutex_);
  // The tenant is added only after the write returns, so a seed that throws is tried again on the
  // next read.
  seededData_.insert(tenantId);
}

nlohmann::json DemoStore::demoRead(std::string_view table, const std::function<nlohmann::json()>& seed) {
  const std::string name(table);
  auto stored = [&](Db& db) -> std::optional<nlohmann::json> {
    std::string text;
    db << "SELECT value FROM demo_tables WHERE name = :name", soci::use(name), soci::into(text);
    if (!db.got_data()) return std::nullopt;
    auto value = nlohmann::json::parse(text, nullptr, false);
    // Unparsable text, or a stored null, false, 0 or empty string, falls through to reseeding.
    if (value.is_discarded() || !truthy(value)) return std::nullopt;
    return value;
  };
  try {
    if (auto value = store_.read(stored)) return *value;
  } catch (const std::exception& e) {
    store_.log("leitura da tabela de demonstração " + name + " falhou: " + e.what());
  }
  // Reached on a missing or falsy value and on a failed read. The seed's value is returned even if
  // writing it fails.
  nlohmann::json value = seed();
  demoWrite(table, value);
  return value;
}

void DemoStore::demoWrite(std::string_view table, const nlohmann::json& value) {
  try {
    store_.write([&](Db& db) {
      const std::string name(table), text = value.dump();
      const std::string stamp = core::isoTimestamp(std::chrono::system_clock::now());
      db << "INSERT INTO demo_tables (name, value, updated_at) VALUES (:name, :value, :at)"
            " ON CONFLICT (name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
          soci::use(name), soci::use(text), soci::use(stamp);
    });
  } catch (const std::exception& e) {
    store_.log("escrita da tabela de demonstração " + std::string(table) + " falhou: " + e.what());
  }
}

}  // namespace nimbora::store
