/*
 * Serves company reads and updates, member listing and member management over the store's tenants,
 * profiles and memberships tables. Each TenantService operation waits ctx.demoDelay and then runs
 * inside store_.read or store_.write. There, requireMember resolves the caller's active membership
 * role, and write paths check it with requirePermission. Changes to a member go through
 * memberToChange, which forbids acting on oneself, and are followed by keepAnAdmin, which throws
 * if no active administrator remains. The TenantDirectory overloads return empty results instead
 * of throwing when there is no session or membership.
 */
#include "client/companies/local_tenant_service.hpp"

#include <chrono>

#include "client/companies/company.hpp"
#include "client/companies/identity_rules.hpp"
#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/companies/company_store.hpp"

namespace nimbora::companies {

using core::AppError;

namespace {

constexpr const char* kCompanyNotFound = "Empresa não encontrada.";
constexpr const char* kUserNotFound = "Utilizador não encontrado.";

// Throws forbidden when there is no session; otherwise returns the session user's id.
std::string signedInUser(const core::Context& ctx) {
  if (!ctx.session()) throw AppError("Inicie sessão para continuar.", core::codes::forbidden);
  return ctx.session()->user.id;
}

// The caller's role in the company; companies they are not in do not exist for them.
std::string requireMember(store::Db& db, const core::Context& ctx, const std::string& tenantId) {
  // membershipRole counts only active memberships, so a deactivated member is also told the
  // company does not exist.
  auto role = membershipRole(db, tenantId, signedInUser(ctx));
  if (!role) throw AppError(kCompanyNotFound, core::codes::notFound);
  return *role;
}

std::optional<CompanyUser> loadUser(store::Db& db, const std::string& tenantId, const std::string& userId) {
  // Reads the membership whatever its active flag. The loop returns on the first row, so at most
  // one user is built.
  soci::rowset<soci::row> rows =
      (db.prepare << "SELECT p.id, p.full_name, p.email, m.role, m.active FROM memberships m"
                     " JOIN profiles p ON p.id = m.user_id WHERE m.tenant_id = :t AND m.user_id = :u",
       soci::use(tenantId), soci::use(userId));
  for (const auto& row : rows) {
    CompanyUser u;
    u.id = store::text(row, "id");
    u.email = store::text(row, "email");
    const std::string name = store::text(row, "full_name");
    // The display name falls back to the e-mail, and then to "Utilizador" when both are empty.
    u.name = !name.empty() ? name : !u.email.empty() ? u.email : "Utilizador";
    u.role = store::text(row, "role");
    u.tenantIds = {tenantId};
    // An active column with no value reads as active.
    u.active = store::flag(row, "active", true);
    return u;
  }
  return std::nullopt;
}

long long activeAdmins(store::Db& db, const std::string& tenantId) {
  long long n = 0;
  // Counts admins who are active in both the membership and the profile. A deactivated profile
  // does not count, even if its membership is active.
  db << "SELECT count(*) FROM memberships m JOIN profiles p ON p.id = m.user_id"
        " WHERE m.tenant_id = :t AND m.role = 'admin' AND m.active = 1 AND p.active = 1",
      soci::use(tenantId), soci::into(n);
  return n;
}

// The backend refuses to leave a company without an administrator; the demo does the same.
void keepAnAdmin(store::Db& db, const std::string& tenantId) {
  // Called after the UPDATE, so the count already reflects the change just made.
  if (activeAdmins(db, tenantId) == 0) {
    throw AppError("A empresa precisa de pelo menos um administrador ativo.", core::codes::validation);
  }
}

// The member whose role or access an administrator changes: never the administrator themselves,
// who could otherwise lock themselves out or leave the company without anyone to manage it.
CompanyUser memberToChange(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                           const std::string& userId) {
  // Permission is checked before the target is loaded, so a caller without usersManage gets the
  // permission error even for an unknown id. The self check runs last, after the target is known
  // to exist.
  core::requirePermission(requireMember(db, ctx, tenantId), core::perm::usersManage);
  auto user = loadUser(db, tenantId, userId);
  if (!user) throw AppError(kUserNotFound, core::codes::notFound);
  if (userId == signedInUser(ctx)) {
    throw AppError("Não pode alterar o seu próprio perfil nem o seu próprio acesso.", core::codes::forbidden);
  }
  return *user;
}

}  // namespace

std::optional<std::string> membershipRole(store::Db& db, const std::string& tenantId, const std::string& userId) {
  std::string role;
  // Only active memberships count. got_data is false when no row matched, which gives nullopt.
  db << "SELECT role FROM memberships WHERE tenant_id = :t AND user_id = :u AND active = 1", soci::use(tenantId),
      soci::use(userId), soci::into(role);
  if (!db.got_data()) return std::nullopt;
  return role;
}

Company LocalTenantService::get(core::Context& ctx, const std::string& id) const {
  ctx.demoDelay(std::chrono::milliseconds(120));
  return store_.read([&](store::Db& db) {
    // Membership is checked before the record is read, so a non-member gets the same notFound as
    // for a missing company.
    requireMember(db, ctx, id);
    auto t = companies::findTenant(db, id);
    if (!t) throw AppError(kCompanyNotFound, core::codes::notFound);
    return *t;
  });
}

Company LocalTenantService::update(core::Context& ctx, const std::string& id, const CompanyChanges& changes) const {
  ctx.demoDelay(std::chrono::milliseconds(250));
  return store_.write([&](store::Db& db) {
    core::requirePermission(requireMember(db, ctx, id), core::perm::settingsManage);
    auto record = companies::findTenant(db, id);
    if (!record) throw AppError(kCompanyNotFound, core::codes::notFound);
    // The stored record is read, changed with applyChanges and saved. It is then read back, so the
    // result is what the store now holds.
    companies::saveTenant(db, applyChanges(std::move(*record), changes), ctx.now());
    return *companies::findTenant(db, id);
  });
}

std::vector<CompanyUser> LocalTenantService::listUsers(core::Context& ctx, const std::string& id) const {
  ctx.demoDelay();
  return store_.read([&](store::Db& db) {
    requireMember(db, ctx, id);
    std::vector<std::string> ids;
    // Ids are gathered first, ordered by name and then e-mail, and each user is loaded in that
    // order. Inactive members are included, since neither query filters on active.
    soci::rowset<std::string> rows =
        (db.prepare << "SELECT m.user_id FROM memberships m JOIN profiles p ON p.id = m.user_id"
                       " WHERE m.tenant_id = :t ORDER BY p.full_name, p.email",
         soci::use(id));
    for (const auto& u : rows) ids.push_back(u);
    std::vector<CompanyUser> out;
    for (const auto& u : ids) {
      if (auto user = loadUser(db, id, u)) out.push_back(std::move(*user));
    }
    return out;
  });
}

CompanyUser LocalTenantService::updateUserRole(core::Context& ctx, const std::string& userId,
                                               const std::string& role) const {
  ctx.demoDelay();
  // The target company is the context's current one, not a parameter. It is resolved before the
  // store is opened.
  const std::string tenantId = ctx.requireCompany();
  return store_.write([&](store::Db& db) {
    const CompanyUser target = memberToChange(db, ctx, tenantId, userId);
    // The role is checked after memberToChange, so permission, missing-user and self errors come
    // first.
    if (!core::findRole(role)) throw AppError("Perfil inválido.", core::codes::validation);
    // An unchanged role returns without writing, so keepAnAdmin is not consulted.
    if (target.role == role) return target;
    db << "UPDATE memberships SET role = :r WHERE tenant_id = :t AND user_id = :u", soci::use(role),
        soci::use(tenantId), soci::use(userId);
    // If the target was the only active admin and is given another role, the count drops to 0 and
    // this throws.
    keepAnAdmin(db, tenantId);
    return *loadUser(db, tenantId, userId);
  });
}

CompanyUser LocalTenantService::setUserActive(core::Context& ctx, const std::string& userId, bool active) const {
  ctx.demoDelay();
  const std::string tenantId = ctx.requireCompany();
  return store_.write([&](store::Db& db) {
    const CompanyUser target = memberToChange(db, ctx, tenantId, userId);
    // Setting the same state returns without writing. Deactivating the only active admin makes
    // keepAnAdmin throw.
    if (target.active == active) return target;
    const int flag = active ? 1 : 0;
    db << "UPDATE memberships SET active = :a WHERE tenant_id = :t AND user_id = :u", soci::use(flag),
        soci::use(tenantId), soci::use(userId);
    keepAnAdmin(db, tenantId);
    return *loadUser(db, tenantId, userId);
  });
}

CompanyUser LocalTenantService::inviteUser(core::Context& ctx, const std::string& tenantId, const std::string& name,
                                           const std::string& email, const std::string& role) const {
  ctx.demoDelay();
  const std::string fullName = core::jsTrim(name);
  // Input is checked before the store is opened. The trimmed name must be at least two long as
  // counted by core::utf8Length.
  if (core::utf8Length(fullName) < 2) throw AppError("Indique o nome.", core::codes::validation);
  if (!validEmail(email)) throw AppError("Email inválido.", core::codes::validation);
  if (!core::findRole(role)) throw AppError("Perfil inválido.", core::codes::validation);
  const std::string address = normalizeEmail(email);
  return store_.write([&](store::Db& db) {
    core::requirePermission(requireMember(db, ctx, tenantId), core::perm::usersManage);
    const std::string stamp = core::isoTimestamp(ctx.now());
    std::string userId;
    // Looks the profile up with lower(email), to match against the already lower-cased address.
    db << "SELECT id FROM profiles WHERE lower(email) = :e", soci::use(address), soci::into(userId);
    if (db.got_data()) {
      // One account per e-mail: an existing account joins the company.
      if (auto member = loadUser(db, tenantId, userId)) {
        throw AppError(member->active ? "Este utilizador já pertence à empresa."
                                      : "Este utilizador já pertence à empresa, mas está inativo: ative-o na lista.",
                       core::codes::duplicate);
      }
    } else {
      long long ms = core::epochMs(ctx.now());
      long long taken = 0;
      // A new id is "u-" plus the epoch milliseconds, bumped by one until no profile has it. For
      // example, if u-1000 is taken the next try is u-1001.
      do {
        userId = "u-" + std::to_string(ms++);
        db << "SELECT count(*) FROM profiles WHERE id = :id", soci::use(userId), soci::into(taken);
      } while (taken > 0);
      db << "INSERT INTO profiles (id, full_name, email, active, created_at) VALUES (:id, :n, :e, 1, :at)",
          soci::use(userId), soci::use(fullName), soci::use(address), soci::use(stamp);
    }
    // The membership is active at once with the requested role, whether the profile is new or
    // reused.
    db << "INSERT INTO memberships (tenant_id, user_id, role, active, created_at) VALUES (:t, :u, :r, 1, :at)",
        soci::use(tenantId), soci::use(userId), soci::use(role), soci::use(stamp);
    return *loadUser(db, tenantId, userId);
  });
}

std::optional<Company> LocalTenantService::get(const core::Context& ctx, const std::string& id) const {
  // The directory form: with no session or no active membership it yields nullopt instead of an
  // error, and it has no demo delay.
  if (!ctx.session()) return std::nullopt;
  const std::string user = ctx.session()->user.id;
  return store_.read([&](store::Db& db) -> std::optional<Company> {
    if (!membershipRole(db, id, user)) return std::nullopt;
    return companies::findTenant(db, id);
  });
}

std::vector<CompanyEntry> LocalTenantService::listForUser(const core::Context& ctx) const {
  // No session gives an empty list. Only active memberships count, sorted by trade name and then
  // id.
  if (!ctx.session()) return {};
  const std::string user = ctx.session()->user.id;
  return store_.read([&](store::Db& db) {
    std::vector<CompanyEntry> out;
    soci::rowset<soci::row> rows =
        (db.prepare << "SELECT t.id, t.trade_name, t.nif FROM memberships m JOIN tenants t ON t.id = m.tenant_id"
                       " WHERE m.user_id = :u AND m.active = 1 ORDER BY t.trade_name, t.id",
         soci::use(user));
    for (const auto& row : rows) {
      out.push_back({store::text(row, "id"), store::text(row, "trade_name"), store::text(row, "nif")});
    }
    return out;
  });
}

}  // namespace nimbora::companies
