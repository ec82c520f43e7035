/*
 * Creates the fixed set of four sample users and seeds them into the store. demoUsers builds the
 * list and seedDemoUsers walks it, inserting each missing profile and then each missing
 * membership. A membership is added only when its tenant row already exists, so companies must be
 * seeded first. Running the seed again adds nothing that is already present.
 */
#include "client/accounts/demo_users.hpp"

namespace nimbora::accounts {

namespace {

// Returns whether a count query finds any row. An empty b binds only a, so a query with two
// placeholders needs a non-empty second value.
bool exists(store::Db& db, const char* sql, const std::string& a, const std::string& b = {}) {
  long long n = 0;
  if (b.empty()) {
    db << sql, soci::use(a), soci::into(n);
  } else {
    db << sql, soci::use(a), soci::use(b), soci::into(n);
  }
  return n > 0;
}

}  // namespace

std::vector<DemoUser> demoUsers(const std::string& demoAccountEmail) {
  // u-1 gets all four tenants as admin, and the other users get only the first. When the
  // deployment setting is empty, u-1 falls back to kDefaultDemoEmail.
  const std::vector<std::string> all = {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};
  const std::vector<std::string> first = {"t-kianda"};
  return {
      {"u-1", "Joana Kiala", demoAccountEmail.empty() ? kDefaultDemoEmail : demoAccountEmail, "admin", all},
      {"u-2", "Mateus Ndala", "faturacao@nimbora.example", "billing", first},
      {"u-3", "Filomena Cassoma", "vendas@nimbora.example", "sales", first},
      {"u-4", "Adriano Lukeny", "consulta@nimbora.example", "readonly", first},
  };
}

// Every row written in one run shares the same created_at stamp.
void seedDemoUsers(store::Db& db, const std::string& demoAccountEmail, core::TimePoint now) {
  const std::string stamp = core::isoTimestamp(now);
  for (const auto& user : demoUsers(demoAccountEmail)) {
    if (!exists(db, "SELECT count(*) FROM profiles WHERE id = :id", user.id)) {
      db << "INSERT INTO profiles (id, full_name, email, active, created_at) VALUES (:id, :name, :email, 1, :at)",
          soci::use(user.id), soci::use(user.name), soci::use(user.email), soci::use(stamp);
    }
    for (const auto& tenant : user.tenantIds) {
      // A user's tenant that was never seeded is skipped rather than inserted, so no membership
      // points at a missing company.
      if (!exists(db, "SELECT count(*) FROM tenants WHERE id = :id", tenant)) continue;
      if (exists(db, "SELECT count(*) FROM memberships WHERE tenant_id = :t AND user_id = :u", tenant, user.id)) {
        continue;
      }
      db << "INSERT INTO memberships (tenant_id, user_id, role, active, created_at)"
            " VALUES (:t, :u, :role, 1, :at)",
          soci::use(tenant), soci::use(user.id), soci::use(user.role), soci::use(stamp);
    }
  }
}

}  // namespace nimbora::accounts
