#include "client/store/demo.hpp"

#include <cmath>

#include "client/store/tenants.hpp"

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

bool exists(Db& db, const char* sql, const std::string& a, const std::string& b = {}) {
  long long n = 0;
  if (b.empty()) {
    db << sql, soci::use(a), soci::into(n);
  } else {
    db << sql, soci::use(a), soci::use(b), soci::into(n);
  }
  return n > 0;
}

// JavaScript's truthiness of a parsed value.
bool truthy(const nlohmann::json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    const double d = v.get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) return !v.get<std::string>().empty();
  return true;
}

}  // namespace

DemoStore::DemoStore(Store& store, std::string demoAccountEmail)
    : store_(store), demoAccountEmail_(std::move(demoAccountEmail)) {}

void DemoStore::seed(core::TimePoint now) {
  store_.write([&](Db& db) {
    if (!seeded(db, "tenants")) {
      for (const auto& company : demoCompanies(now)) {
        const std::string id = company["id"].get<std::string>();
        if (exists(db, "SELECT count(*) FROM tenants WHERE id = :id", id)) continue;
        saveTenant(db, company, now);
        for (const auto& hook : companySeeded_) hook(db, company, now);
      }
      markSeeded(db, "tenants", now);
    }
    if (!seeded(db, "users")) {
      const std::string stamp = core::isoTimestamp(now);
      for (const auto& user : demoUsers(demoAccountEmail_)) {
        if (!exists(db, "SELECT count(*) FROM profiles WHERE id = :id", user.id)) {
          db << "INSERT INTO profiles (id, full_name, email, active, created_at) VALUES (:id, :name, :email, 1, :at)",
              soci::use(user.id), soci::use(user.name), soci::use(user.email), soci::use(stamp);
        }
        for (const auto& tenant : user.tenantIds) {
          if (!exists(db, "SELECT count(*) FROM tenants WHERE id = :id", tenant)) continue;
          if (exists(db, "SELECT count(*) FROM memberships WHERE tenant_id = :t AND user_id = :u", tenant, user.id)) {
            continue;
          }
          db << "INSERT INTO memberships (tenant_id, user_id, role, active, created_at)"
                " VALUES (:t, :u, :role, 1, :at)",
              soci::use(tenant), soci::use(user.id), soci::use(user.role), soci::use(stamp);
        }
      }
      markSeeded(db, "users", now);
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
    if (seeded(db, mark)) return;
    auto company = findTenant(db, tenantId);
    if (!company) throw core::AppError("Empresa não encontrada.", core::codes::notFound);
    companyData_(db, *company, now);
    markSeeded(db, mark, now);
  });
  std::lock_guard lock(seededMutex_);
  seededData_.insert(tenantId);
}

nlohmann::json DemoStore::demoRead(std::string_view table, const std::function<nlohmann::json()>& seed) {
  const std::string name(table);
  auto stored = [&](Db& db) -> std::optional<nlohmann::json> {
    std::string text;
    db << "SELECT value FROM demo_tables WHERE name = :name", soci::use(name), soci::into(text);
    if (!db.got_data()) return std::nullopt;
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !truthy(value)) return std::nullopt;
    return value;
  };
  try {
    if (auto value = store_.read(stored)) return *value;
  } catch (const std::exception& e) {
    store_.log("leitura da tabela de demonstração " + name + " falhou: " + e.what());
  }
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
