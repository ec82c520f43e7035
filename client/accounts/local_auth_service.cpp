/*
 * Implements sign-in, registration, sessions, e-mail verification, password recovery and
 * two-factor authentication over the store's profiles, memberships, tenants and two_factor tables.
 * Per-browser state lives in profile storage: the session, the chosen tenant, the pending
 * two-factor login and the list of verification and recovery tokens. login either returns the user
 * or stores a pending record and throws the MFA-required error, after which verifyLoginCode
 * finishes the sign-in. Recovery and verification tokens share one list and are told apart by the
 * "v-" prefix. Throttle counters guard login, second-factor codes and recovery requests.
 */
#include "client/accounts/local_auth_service.hpp"

#include <algorithm>
#include <chrono>

#include "client/accounts/password_hash.hpp"
#include "client/accounts/password_rules.hpp"
#include "client/accounts/totp.hpp"
#include "client/companies/company.hpp"
#include "client/companies/company_events.hpp"
#include "client/companies/identity_rules.hpp"
#include "client/core/app_error.hpp"
#include "client/core/text.hpp"
#include "client/companies/company_store.hpp"

namespace nimbora::accounts {

using nlohmann::json;
using core::AppError;
using std::chrono::milliseconds;

namespace {

// Signs the user out of every browser profile: the session and its marks go.
void endSessionsOf(store::Db& db, const std::string& userId) {
  // Each stored session is parsed without exceptions; rows that fail to parse or belong to another
  // user are left alone.
  const std::string key = core::kSessionKey;
  std::vector<std::string> profiles;
  soci::rowset<soci::row> rows =
      (db.prepare << "SELECT profile_id, value FROM profile_storage WHERE name = :n", soci::use(key));
  for (const auto& row : rows) {
    auto value = json::parse(store::text(row, "value"), nullptr, false);
    auto session = value.is_discarded() ? std::nullopt : core::sessionFromJson(value);
    if (session && session->user.id == userId) profiles.push_back(store::text(row, "profile_id"));
  }
  // Ids are gathered first so that no DELETE runs while the SELECT's rowset is still being read.
  // Each matching profile loses its session key and every name under the 'nimbora.session.'
  // prefix.
  for (const auto& p : profiles) {
    db << "DELETE FROM profile_storage WHERE profile_id = :p AND (name = :n OR name LIKE 'nimbora.session.%')",
        soci::use(p), soci::use(key);
  }
}

constexpr long long kResetLifetimeMs = 1'800'000;          // 30 minutes
constexpr long long kVerificationLifetimeMs = 86'400'000;  // 24 hours
constexpr long long kPendingLoginMs = 300'000;             // second factor within 5 minutes
constexpr int kPendingLoginAttempts = 5;

constexpr const char* kWrongCredentials = "Email ou palavra-passe incorretos.";
constexpr const char* kAccountNotFound = "Conta não encontrada.";

// Optional fields are unset when their columns are NULL. An account without both salt and hash
// signs in by password length alone (see login).
struct Account {
  std::string id;
  std::string name;
  std::string email;
  bool active = true;
  std::optional<bool> emailVerified;
  std::optional<std::string> referrer;
  std::optional<std::string> salt;
  std::optional<std::string> hash;
};

const char* kAccountColumns = "id, full_name, email, active, email_verified, referrer, salt, password_hash";

Account accountFrom(const soci::row& row) {
  Account a;
  a.id = store::text(row, "id");
  a.name = store::text(row, "full_name");
  a.email = store::text(row, "email");
  a.active = store::flag(row, "active", true);
  // emailVerified stays unset for NULL, which keeps it apart from an explicit false;
  // resendVerification acts only on false.
  if (row.get_indicator("email_verified") != soci::i_null) a.emailVerified = store::flag(row, "email_verified");
  a.referrer = store::optionalText(row, "referrer");
  a.salt = store::optionalText(row, "salt");
  a.hash = store::optionalText(row, "password_hash");
  return a;
}

std::optional<Account> findById(store::Db& db, const std::string& id) {
  soci::rowset<soci::row> rows =
      (db.prepare << std::string("SELECT ") + kAccountColumns + " FROM profiles WHERE id = :id", soci::use(id));
  for (const auto& row : rows) return accountFrom(row);
  return std::nullopt;
}

// Matches case-insensitively through lower(email). When several rows match, ORDER BY id makes the
// lowest id win. An address that normalizes to empty finds nothing without querying.
std::optional<Account> findByEmail(store::Db& db, const std::string& email) {
  const std::string key = companies::normalizeEmail(email);
  if (key.empty()) return std::nullopt;
  soci::rowset<soci::row> rows =
      (db.prepare << std::string("SELECT ") + kAccountColumns + " FROM profiles WHERE lower(email) = :e ORDER BY id",
       soci::use(key));
  for (const auto& row : rows) return accountFrom(row);
  return std::nullopt;
}

struct Membership {
  std::string tenantId;
  std::string role;
};

// The join drops memberships whose tenant row is gone. The order by trade name, then id, is also
// the order of User::tenantIds.
std::vector<Membership> membershipsOf(store::Db& db, const std::string& userId) {
  std::vector<Membership> out;
  soci::rowset<soci::row> rows =
      (db.prepare << "SELECT m.tenant_id, m.role FROM memberships m JOIN tenants t ON t.id = m.tenant_id"
                     " WHERE m.user_id = :u AND m.active = 1 ORDER BY t.trade_name, t.id",
       soci::use(userId));
  for (const auto& row : rows) out.push_back({store::text(row, "tenant_id"), store::text(row, "role")});
  return out;
}

// The client's user: the role of the only company when there is exactly one.
core::User toUser(const Account& a, const std::vector<Membership>& list) {
  core::User u;
  u.id = a.id;
  u.name = a.name.empty() ? a.email : a.name;
  u.email = a.email;
  // With zero memberships, or with two or more, the role is "readonly". For example, u-1 with four
  // tenants gets "readonly", while u-2 with one admin-free membership gets "billing". A blank name
  // falls back to the e-mail.
  u.role = list.size() == 1 ? list.front().role : "readonly";
  for (const auto& m : list) u.tenantIds.push_back(m.tenantId);
  u.active = a.active;
  u.emailVerified = a.emailVerified;
  u.referrer = a.referrer;
  return u;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example, "ção" is 5
// bytes but 3 characters.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Recovery and verification tokens, expired ones dropped on every read.
json readTokens(core::Context& ctx) {
  auto stored = ctx.profile().getJson(kResetTokensKey);
  json out = json::array();
  const long long now = core::epochMs(ctx.now());
  if (stored && stored->is_array()) {
    for (const auto& t : *stored) {
      // Malformed entries are dropped silently. An entry stays only while expires is strictly
      // greater than now, and the filtered list is saved only when a caller writes it back.
      if (!t.is_object() || !t.contains("token") || !t["token"].is_string() || !t.contains("userId") ||
          !t.contains("expires") || !t["expires"].is_number())
        continue;
      if (t["expires"].get<long long>() > now) out.push_back(t);
    }
  }
  return out;
}

// The returned pointer points into tokens and stays valid only while that json is unchanged. An
// empty token never matches.
const json* findToken(const json& tokens, const std::string& token) {
  if (token.empty()) return nullptr;
  for (const auto& t : tokens) {
    if (t["token"].get<std::string>() == token) return &t;
  }
  return nullptr;
}

// Removes every entry with that token, not only the first.
json withoutToken(const json& tokens, const std::string& token) {
  json out = json::array();
  for (const auto& t : tokens) {
    if (t["token"].get<std::string>() != token) out.push_back(t);
  }
  return out;
}

// Tests for a "v-" prefix: rfind starting at position 0 can match only there.
bool isVerificationToken(const std::string& token) { return token.rfind("v-", 0) == 0; }

// Tries prefix + base36(ms), then ms+1, and so on, until no row has that id. For example, ms=100
// tries "t-2s", then "t-2t".
std::string uniqueId(store::Db& db, const char* table, const std::string& prefix, long long ms) {
  const std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE id = :id";
  while (true) {
    std::string id = prefix + base36(ms++);
    long long n = 0;
    db << sql, soci::use(id), soci::into(n);
    if (n == 0) return id;
  }
}

}  // namespace

// Builds the digits from least significant to most by inserting each at the front. For example,
// 100 = 2*36 + 28 gives "2" then 's', so "2s", and -100 gives "-2s". The negation goes through
// unsigned so the lowest long long does not overflow.
std::string base36(long long value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string out;
  while (v > 0) {
    const int d = static_cast<int>(v % 36);
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    v /= 36;
  }
  return negative ? "-" + out : out;
}

const store::MigrationSet& authSchema() {
  // The two_factor row is deleted together with its profile (ON DELETE CASCADE), and enabled is
  // limited to 0 or 1.
  static const store::MigrationSet set{
      "auth",
      {
          store::sqlStep(1, "autenticação de dois fatores de demonstração",
                         {"CREATE TABLE two_factor ("
                          " user_id TEXT PRIMARY KEY REFERENCES profiles (id) ON DELETE CASCADE,"
                          " enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),"
                          " secret TEXT NOT NULL,"
                          " updated_at TEXT NOT NULL)"}),
      }};
  return set;
}

std::optional<TwoFactorRecord> findTwoFactor(store::Db& db, const std::string& userId) {
  int enabled = 0;
  std::string secret;
  db << "SELECT enabled, secret FROM two_factor WHERE user_id = :u", soci::use(userId), soci::into(enabled),
      soci::into(secret);
  // No row for the user yields nullopt, which the callers treat the same as a disabled record.
  if (!db.got_data()) return std::nullopt;
  return TwoFactorRecord{enabled != 0, secret};
}

// ---- account service ----

std::optional<core::Session> LocalAuthService::restore(core::Context& ctx) {
  auto saved = ctx.profile().getJson(core::kSessionKey);
  // A stored value that sessionFromJson rejects also gives nullopt.
  return saved ? core::sessionFromJson(*saved) : std::nullopt;
}

void LocalAuthService::saveSession(core::Context& ctx, const std::optional<core::Session>& session) {
  if (session) {
    ctx.profile().setJson(core::kSessionKey, core::toJson(*session));
    // The chosen tenant is kept per user id. Signing out removes only the session key and leaves
    // this choice for the next sign-in.
    const std::string chosen = kChosenTenantPrefix + session->user.id;
    if (session->tenantId) {
      ctx.profile().set(chosen, *session->tenantId);
    } else {
      ctx.profile().remove(chosen);
    }
  } else {
    ctx.profile().remove(core::kSessionKey);
  }
  ctx.setSession(session);
}

core::User LocalAuthService::login(core::Context& ctx, const std::string& email, const std::string& password) {
  const auto keys = Throttle::keysFor("entrar", email, ctx.clientAddress());
  // The throttle is checked before any lookup, and it is keyed by action, e-mail and client
  // address.
  throttle_.check(keys, ctx.now());
  auto found = store_.read([&](store::Db& db) { return findByEmail(db, email); });
  bool ok = false;
  if (!found) {
    // Same work as a real check, so the answer time does not tell which accounts exist.
    (void)hashPassword(password, "00000000000000000000000000000000");
  } else if (found->hash && found->salt) {
    ok = verifyPassword(password, *found->salt, *found->hash);
  } else {
    // A profile without a stored salt and hash accepts any password of at least 4 characters. For
    // example, "ção1" counts as 4 and passes.
    ok = characters(password) >= 4;
  }
  if (!ok) {
    throttle_.failure(keys, ctx.now());
    ctx.demoDelay(milliseconds(400));
    throw AppError(kWrongCredentials, kInvalidCredentials);
  }
  // The counter is reset before the active check, so a correct password on a disabled account gets
  // its own message instead of the generic one.
  throttle_.success(keys);
  if (!found->active) {
    ctx.demoDelay(milliseconds(400));
    throw AppError("Esta conta está desativada.", "inactive");
  }
  const auto [user, secondFactor] = store_.read([&](store::Db& db) {
    auto tf = findTwoFactor(db, found->id);
    return std::make_pair(toUser(*found, membershipsOf(db, found->id)), tf && tf->enabled);
  });
  ctx.demoDelay(milliseconds(250));
  if (secondFactor) {
    // The pending record gives the user id, an expiry 5 minutes ahead and zero attempts. No
    // session is saved here; the caller must send the code to verifyLoginCode.
    ctx.profile().setJson(kPendingLoginKey, {{"userId", user.id},
                                             {"expires", core::epochMs(ctx.now()) + kPendingLoginMs},
                                             {"attempts", 0}});
    throw AppError("Introduza o código da sua app de autenticação.", kMfaRequired);
  }
  return user;
}

core::User LocalAuthService::verifyLoginCode(core::Context& ctx, const std::string& code) {
  ctx.demoDelay(milliseconds(250));
  auto pending = ctx.profile().getJson(kPendingLoginKey);
  const long long now = core::epochMs(ctx.now());
  // A missing, malformed or expired pending record is cleared, and the user must start over from
  // login.
  if (!pending || !pending->is_object() || !(*pending)["userId"].is_string() || !(*pending)["expires"].is_number() ||
      (*pending)["expires"].get<long long>() <= now) {
    ctx.profile().remove(kPendingLoginKey);
    throw AppError("A verificação expirou. Inicie sessão de novo.", core::codes::invalidState);
  }
  const std::string userId = (*pending)["userId"].get<std::string>();
  // Code attempts are throttled per user id, not per e-mail.
  const auto keys = Throttle::keysFor("codigo", userId, ctx.clientAddress());
  throttle_.check(keys, ctx.now());
  auto [account, record, memberships] = store_.read([&](store::Db& db) {
    auto a = findById(db, userId);
    return std::make_tuple(a, findTwoFactor(db, userId), a ? membershipsOf(db, userId) : std::vector<Membership>{});
  });
  if (!account || !account->active) {
    ctx.profile().remove(kPendingLoginKey);
    throw AppError(kWrongCredentials, kInvalidCredentials);
  }
  // When the record is gone or disabled since login, no code is checked and the sign-in completes.
  // A wrong code increments the attempts stored in the pending record.
  if (record && record->enabled && !verifyTotp(record->secret, code, ctx.now())) {
    throttle_.failure(keys, ctx.now());
    const int attempts = (*pending).value("attempts", 0) + 1;
    // For example, with 4 stored attempts the next wrong code makes 5, which drops the pending
    // login.
    if (attempts >= kPendingLoginAttempts) {
      ctx.profile().remove(kPendingLoginKey);
      throw AppError("Demasiadas tentativas. Inicie sessão de novo.", core::codes::invalidState);
    }
    (*pending)["attempts"] = attempts;
    ctx.profile().setJson(kPendingLoginKey, *pending);
    throw AppError("Código inválido ou expirado.", core::codes::validation);
  }
  throttle_.success(keys);
  ctx.profile().remove(kPendingLoginKey);
  return toUser(*account, memberships);
}

RegisterResult LocalAuthService::registerAccount(core::Context& ctx, const SignUpForm& form) {
  // The form is validated, and the slow hash computed, before the write transaction opens.
  validateSignUp(form);
  const bool company = form.kind != "individual";
  const std::string email = companies::normalizeEmail(form.email);
  // Company sign-ups use the company NIF and individual sign-ups the personal one. The NIF check
  // is case-insensitive through upper(nif).
  const std::string nif = companies::normalizeNif(company ? form.nif : form.personalNif);
  const std::string name = core::jsTrim(form.name);
  const std::string salt = newSalt();
  const std::string hash = hashPassword(form.password, salt);
  ctx.demoDelay(milliseconds(500));
  const auto now = ctx.now();
  const long long ms = core::epochMs(now);
  core::User user = store_.write([&](store::Db& db) {
    if (findByEmail(db, email)) throw AppError("Já existe uma conta com este email.", core::codes::duplicate);
    long long sameNif = 0;
    db << "SELECT count(*) FROM tenants WHERE upper(nif) = :n", soci::use(nif), soci::into(sameNif);
    if (sameNif > 0) throw AppError("Já existe uma empresa registada com este NIF.", core::codes::duplicate);

    const std::string companyEmail = core::jsTrim(form.companyEmail);
    // The tenant and the profile ids come from the same millisecond base, each made unique against
    // its own table. A blank company e-mail falls back to the account e-mail.
    const companies::Company record = companies::newCompany({.id = uniqueId(db, "tenants", "t-", ms),
                                               .legalName = company ? core::jsTrim(form.company) : name,
                                               .nif = nif,
                                               .email = companyEmail.empty() ? email : companyEmail,
                                               .address = core::jsTrim(form.address),
                                               .phone = core::jsTrim(form.phone)},
                                              now);
    companies::saveTenant(db, record, now);
    // Created-company handlers run inside the same write, before the profile and membership exist.
    ctx.services().get<companies::CompanyEvents>().runCreated(db, record, now);

    Account a;
    a.id = uniqueId(db, "profiles", "u-", ms);
    a.name = name;
    a.email = email;
    a.emailVerified = false;
    const std::string referrer = core::jsTrim(form.referrer);
    if (!referrer.empty()) a.referrer = referrer;
    const std::string stamp = core::isoTimestamp(now);
    // A blank referrer is stored as NULL through the indicator, not as an empty string.
    soci::indicator refInd = a.referrer ? soci::i_ok : soci::i_null;
    const std::string refText = a.referrer.value_or("");
    db << "INSERT INTO profiles (id, full_name, email, active, email_verified, referrer, salt, password_hash, created_at)"
          " VALUES (:id, :n, :e, 1, 0, :r, :s, :h, :at)",
        soci::use(a.id), soci::use(a.name), soci::use(a.email), soci::use(refText, refInd), soci::use(salt),
        soci::use(hash), soci::use(stamp);
    const std::string tenantId = record.id;
    db << "INSERT INTO memberships (tenant_id, user_id, role, active, created_at) VALUES (:t, :u, 'admin', 1, :at)",
        soci::use(tenantId), soci::use(a.id), soci::use(stamp);
    return toUser(a, {{tenantId, "admin"}});
  });
  // The false here refers to the field the RegisterResult definition gives it; the new profile
  // itself is stored with email_verified = 0.
  return {user, false};
}

void LocalAuthService::logout(core::Context& ctx) {
  // A half-finished two-factor sign-in is dropped as well as the session.
  ctx.profile().remove(kPendingLoginKey);
  saveSession(ctx, std::nullopt);
}

void LocalAuthService::logoutEverywhere(core::Context& ctx) {
  const auto& s = ctx.session();
  if (s) {
    // Every browser profile signed in to this account, not only this one.
    store_.write([&](store::Db& db) { endSessionsOf(db, s->user.id); });
  }
  logout(ctx);
}

std::optional<SessionPolicy> LocalAuthService::touch(core::Context&) { return std::nullopt; }

// Reloads the profile and memberships on each call, so role changes show at once. A deleted
// profile yields nullopt.
std::optional<core::User> LocalAuthService::currentUser(core::Context& ctx) {
  if (!ctx.session()) return std::nullopt;
  const std::string id = ctx.session()->user.id;
  return store_.read([&](store::Db& db) -> std::optional<core::User> {
    auto a = findById(db, id);
    if (!a) return std::nullopt;
    return toUser(*a, membershipsOf(db, id));
  });
}

std::string LocalAuthService::roleFor(core::Context&, const std::string& userId, const std::string& companyId) {
  return store_.read([&](store::Db& db) {
    std::string role;
    db << "SELECT role FROM memberships WHERE tenant_id = :t AND user_id = :u AND active = 1", soci::use(companyId),
        soci::use(userId), soci::into(role);
    // With no active membership in that company, the role is "readonly".
    return db.got_data() ? role : std::string("readonly");
  });
}

std::optional<std::string> LocalAuthService::resendVerification(core::Context& ctx, const core::User& user) {
  auto a = store_.read([&](store::Db& db) { return findById(db, user.id); });
  if (!a) throw AppError(kAccountNotFound, core::codes::notFound);
  // Only an explicit false is accepted; an unset value counts as verified.
  if (a->emailVerified != false) throw AppError("O email já está verificado.", core::codes::invalidState);
  json tokens = readTokens(ctx);
  const std::string token = "v-" + randomHexToken(24);
  // Earlier tokens, including older verification links, are kept. Only expired ones are dropped by
  // readTokens.
  tokens.push_back({{"token", token}, {"userId", a->id}, {"expires", core::epochMs(ctx.now()) + kVerificationLifetimeMs}});
  ctx.profile().setJson(kResetTokensKey, tokens);
  ctx.demoDelay(milliseconds(500));
  return token;
}

core::User LocalAuthService::verifyEmail(core::Context& ctx, const std::string& token) {
  ctx.demoDelay();
  json tokens = readTokens(ctx);
  const json* entry = findToken(tokens, token);
  // A recovery token found in the list is rejected here, because it lacks the "v-" prefix.
  if (!entry || !isVerificationToken(token)) {
    throw AppError("O link de verificação é inválido ou expirou.", kInvalidToken);
  }
  const std::string userId = (*entry)["userId"].get<std::string>();
  auto user = store_.write([&](store::Db& db) -> std::optional<core::User> {
    auto a = findById(db, userId);
    if (!a) return std::nullopt;
    db << "UPDATE profiles SET email_verified = 1 WHERE id = :id", soci::use(userId);
    a->emailVerified = true;
    return toUser(*a, membershipsOf(db, userId));
  });
  if (!user) throw AppError(kAccountNotFound, core::codes::notFound);
  // The token is consumed only after the profile update succeeds.
  ctx.profile().setJson(kResetTokensKey, withoutToken(tokens, token));
  return *user;
}

std::optional<std::string> LocalAuthService::requestReset(core::Context& ctx, const std::string& email) {
  if (!companies::validEmail(email)) throw AppError("Indique um email válido.", core::codes::validation);
  // Every request counts: a link is sent whatever happens, so nothing tells a success apart.
  const auto keys = Throttle::keysFor("recuperar", email, ctx.clientAddress());
  throttle_.check(keys, ctx.now());
  throttle_.failure(keys, ctx.now());
  ctx.demoDelay(milliseconds(500));
  auto a = store_.read([&](store::Db& db) { return findByEmail(db, email); });
  // An unknown e-mail returns nothing and stores no token, after the same delay.
  if (!a) return std::nullopt;
  const std::string token = randomHexToken(24);
  json kept = json::array();
  // A new link replaces the account's earlier recovery links (verification links stay).
  for (const auto& t : readTokens(ctx)) {
    // Other users' tokens and this user's verification tokens are kept, so only one recovery link
    // per account stays valid.
    if (t["userId"] != a->id || isVerificationToken(t["token"].get<std::string>())) kept.push_back(t);
  }
  kept.push_back({{"token", token}, {"userId", a->id}, {"expires", core::epochMs(ctx.now()) + kResetLifetimeMs}});
  ctx.profile().setJson(kResetTokensKey, kept);
  return token;
}

bool LocalAuthService::canReset(core::Context& ctx, const std::string& token) {
  ctx.demoDelay();
  // A verification link is not a recovery link.
  return !isVerificationToken(token) && findToken(readTokens(ctx), token) != nullptr;
}

void LocalAuthService::resetPassword(core::Context& ctx, const std::string& token, const std::string& password) {
  json tokens = readTokens(ctx);
  // The token is checked before the password rules, so an expired link is reported ahead of a weak
  // password.
  const json* entry = isVerificationToken(token) ? nullptr : findToken(tokens, token);
  if (!entry) throw AppError("O link de recuperação é inválido ou expirou. Peça um novo.", kInvalidToken);
  if (!passwordAcceptable(password)) {
    throw AppError("A palavra-passe precisa de pelo menos 8 caracteres, com letras e números.", core::codes::validation);
  }
  const std::string userId = (*entry)["userId"].get<std::string>();
  const std::string salt = newSalt();
  const std::string hash = hashPassword(password, salt);
  ctx.demoDelay(milliseconds(300));
  const bool found = store_.write([&](store::Db& db) {
    if (!findById(db, userId)) return false;
    db << "UPDATE profiles SET salt = :s, password_hash = :h WHERE id = :id", soci::use(salt), soci::use(hash),
        soci::use(userId);
    // Whoever knew the old password is signed out everywhere.
    endSessionsOf(db, userId);
    return true;
  });
  if (!found) throw AppError(kAccountNotFound, core::codes::notFound);
  // The token is removed only once the new password is stored, so a failed reset leaves the link
  // usable.
  ctx.profile().setJson(kResetTokensKey, withoutToken(tokens, token));
}

std::vector<TenantSummary> LocalAuthService::listTenants(core::Context& ctx, const std::string& userId) {
  ctx.demoDelay(milliseconds(150));
  return store_.read([&](store::Db& db) {
    std::vector<TenantSummary> out;
    for (const auto& m : membershipsOf(db, userId)) {
      auto t = companies::findTenant(db, m.tenantId);
      // A membership whose tenant findTenant cannot load is skipped.
      if (!t) continue;
      out.push_back(companies::companySummary(*t, m.role));
    }
    return out;
  });
}

// ---- two-factor authentication ----

namespace {

std::string currentUserId(core::Context& ctx) {
  // Every method that changes the two-factor state needs a session and throws forbidden without
  // one.
  if (!ctx.session()) throw AppError("Inicie sessão para continuar.", core::codes::forbidden);
  return ctx.session()->user.id;
}

// An upsert keyed by user_id, so each user has at most one row.
void writeTwoFactor(store::Db& db, const std::string& userId, const TwoFactorRecord& r, core::TimePoint now) {
  const int enabled = r.enabled ? 1 : 0;
  const std::string stamp = core::isoTimestamp(now);
  db << "INSERT INTO two_factor (user_id, enabled, secret, updated_at) VALUES (:u, :e, :s, :at)"
        " ON CONFLICT (user_id) DO UPDATE SET enabled = excluded.enabled, secret = excluded.secret,"
        " updated_at = excluded.updated_at",
      soci::use(userId), soci::use(enabled), soci::use(r.secret), soci::use(stamp);
}

}  // namespace

bool LocalTwoFactor::status(core::Context& ctx) {
  if (!ctx.session()) return false;
  const std::string id = ctx.session()->user.id;
  auto r = store_.read([&](store::Db& db) { return findTwoFactor(db, id); });
  return r && r->enabled;
}

TotpSetup LocalTwoFactor::beginSetup(core::Context& ctx) {
  const std::string id = currentUserId(ctx);
  ctx.demoDelay();
  const std::string secret = newTotpSecret();
  store_.write([&](store::Db& db) {
    auto r = findTwoFactor(db, id);
    // A pending, unconfirmed row is overwritten with a new secret, so codes from an earlier setup
    // stop matching.
    if (r && r->enabled) throw AppError("A autenticação de dois fatores já está ativa.", core::codes::invalidState);
    writeTwoFactor(db, id, {false, secret}, ctx.now());
  });
  // Only the secret is filled in; the other two fields are empty strings.
  return {secret, "", ""};
}

std::optional<TotpSetup> LocalTwoFactor::pendingSetup(core::Context& ctx) {
  if (!ctx.session()) return std::nullopt;
  const std::string id = ctx.session()->user.id;
  auto r = store_.read([&](store::Db& db) { return findTwoFactor(db, id); });
  // Only a row that is not yet enabled counts as a pending setup.
  if (!r || r->enabled) return std::nullopt;
  return TotpSetup{r->secret, "", ""};
}

void LocalTwoFactor::confirmSetup(core::Context& ctx, const std::string& code) {
  const std::string id = currentUserId(ctx);
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    auto r = findTwoFactor(db, id);
    if (!r || r->secret.empty()) throw AppError("Inicie a configuração do 2FA.", core::codes::invalidState);
    // When 2FA is already enabled, the call returns without checking the code.
    if (r->enabled) return;
    if (!verifyTotp(r->secret, code, ctx.now())) {
      throw AppError("Código inválido. Verifique a hora do telemóvel e tente de novo.", core::codes::validation);
    }
    writeTwoFactor(db, id, {true, r->secret}, ctx.now());
  });
}

bool LocalTwoFactor::verify(core::Context& ctx, const std::string& code) {
  const std::string id = currentUserId(ctx);
  auto r = store_.read([&](store::Db& db) { return findTwoFactor(db, id); });
  // A user without an enabled record passes with any code.
  if (!r || !r->enabled) return true;
  return verifyTotp(r->secret, code, ctx.now());
}

void LocalTwoFactor::disable(core::Context& ctx, const std::string& code) {
  const std::string id = currentUserId(ctx);
  ctx.demoDelay();
  store_.write([&](store::Db& db) {
    auto r = findTwoFactor(db, id);
    // Nothing happens without an enabled record. Otherwise the row is deleted only after a valid
    // code.
    if (!r || !r->enabled) return;
    if (!verifyTotp(r->secret, code, ctx.now())) throw AppError("Código inválido.", core::codes::validation);
    db << "DELETE FROM two_factor WHERE user_id = :u", soci::use(id);
  });
}

void LocalTwoFactor::cancelSetup(core::Context& ctx) {
  const std::string id = currentUserId(ctx);
  ctx.demoDelay();
  // The enabled = 0 condition means an active setup cannot be removed here without a code.
  store_.write([&](store::Db& db) { db << "DELETE FROM two_factor WHERE user_id = :u AND enabled = 0", soci::use(id); });
}

}  // namespace nimbora::accounts
