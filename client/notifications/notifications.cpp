/*
 * Keeps each company's notifications in a local store table and serves them through
 * LocalNotificationService. If the service was built to seed samples, list first gives a company
 * the samples once, then reads the newest fifty. markAllRead flips every unread row and returns
 * that same fresh list. A separate marker table records which companies got the samples, so they
 * come back neither after being read nor after being deleted.
 */
#include "client/notifications/notifications.hpp"

#include <chrono>

#include "client/core/clock.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::notifications {

using Params = store::SqlParams;

namespace {

// Newest first by the stored timestamp text, ties broken by id descending, capped at 50 rows;
// older rows stay in the table but are not returned.
std::vector<Notification> load(store::Db& db, const std::string& tenant) {
  Params p;
  std::vector<Notification> out;
  store::eachRow(db,
                 "SELECT id, title, detail, at, read_flag, to_path FROM notifications WHERE tenant_id = " + p.text(tenant) +
                     " ORDER BY at DESC, id DESC LIMIT 50",
                 p, [&](const soci::row& row) {
                   out.push_back({store::text(row, "id"), store::text(row, "title"), store::text(row, "detail"),
                                  store::text(row, "at"), store::flag(row, "read_flag"), store::optionalText(row, "to_path")});
                 });
  return out;
}

// The composite key (tenant_id, id) means a fixed id such as n-vencida can exist once per company;
// a second insert with the same id for that company fails.
void insert(store::Db& db, const std::string& tenant, const Notification& n) {
  Params p;
  store::exec(db,
              "INSERT INTO notifications (tenant_id, id, title, detail, at, read_flag, to_path) VALUES (" + p.text(tenant) +
                  ", " + p.text(n.id) + ", " + p.text(n.title) + ", " + p.text(n.detail) + ", " + p.text(n.at) + ", " +
                  p.integer(n.read ? 1 : 0) + ", " + p.optText(n.to) + ")",
              p);
}

// Once per company: a marker row says the samples were given, so reading them all away (or a
// company that deletes them later) never brings them back.
void seedOnce(store::Db& db, const std::string& tenant, core::TimePoint now) {
  Params p;
  if (store::countOf(db, "SELECT count(*) FROM notifications_seeded WHERE tenant_id = " + p.text(tenant), p) > 0) return;
  // A fresh parameter set for the second statement, so its placeholders hold only this insert's
  // tenant and not the count query's.
  Params m;
  store::exec(db, "INSERT INTO notifications_seeded (tenant_id) VALUES (" + m.text(tenant) + ")", m);
  using namespace std::chrono;
  // Three samples dated back from now: 2 hours, 26 hours and 5 days (120 hours); only the oldest
  // starts out read, so a new company sees two unread.
  insert(db, tenant, {"n-vencida", "Fatura vencida", "Uma fatura passou a data de vencimento sem pagamento. Envie um lembrete ao cliente.",
                      core::isoTimestamp(now - hours(2)), false, "/documentos"});
  insert(db, tenant, {"n-agt", "Documento não aceite pela AGT", "A AGT recusou um documento. Veja o motivo e emita a correção.",
                      core::isoTimestamp(now - hours(26)), false, "/documentos"});
  insert(db, tenant, {"n-iva", "Fim do período de IVA", "O período de IVA terminou. Exporte o SAF-T (AO) e prepare a declaração.",
                      core::isoTimestamp(now - hours(24 * 5)), true, "/saft"});
}

}  // namespace

bool anyUnread(const std::vector<Notification>& list) {
  for (const auto& n : list)
    if (!n.read) return true;
  return false;
}

const store::MigrationSet& notificationsSchema() {
  static const store::MigrationSet set{
      "notifications",
      {store::sqlStep(1, "notificações da empresa",
                      {
                          "CREATE TABLE notifications ("
                          " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                          " id TEXT NOT NULL,"
                          " title TEXT NOT NULL,"
                          " detail TEXT NOT NULL DEFAULT '',"
                          " at TEXT NOT NULL,"
                          " read_flag INTEGER NOT NULL DEFAULT 0 CHECK (read_flag IN (0, 1)),"
                          " to_path TEXT,"
                          " PRIMARY KEY (tenant_id, id))",
                          "CREATE INDEX notifications_at ON notifications (tenant_id, at)",
                          "CREATE TABLE notifications_seeded ("
                          " tenant_id TEXT PRIMARY KEY REFERENCES tenants (id) ON DELETE CASCADE)",
                      })}};
  return set;
}

std::vector<Notification> LocalNotificationService::list(core::Context& ctx) {
  const std::string tenant = ctx.requireCompany();
  if (seedSamples_) {
    // A read first, so companies already seeded never open a write; seedOnce checks the marker
    // again inside the write, so two requests racing past this check still seed only once.
    const bool seeded = store_.read([&](store::Db& db) {
      Params p;
      return store::countOf(db, "SELECT count(*) FROM notifications_seeded WHERE tenant_id = " + p.text(tenant), p) > 0;
    });
    if (!seeded) store_.write([&](store::Db& db) { seedOnce(db, tenant, ctx.now()); });
  }
  return store_.read([&](store::Db& db) { return load(db, tenant); });
}

std::vector<Notification> LocalNotificationService::markAllRead(core::Context& ctx) {
  const std::string tenant = ctx.requireCompany();
  store_.write([&](store::Db& db) {
    Params p;
    store::exec(db, "UPDATE notifications SET read_flag = 1 WHERE tenant_id = " + p.text(tenant) + " AND read_flag = 0", p);
  });
  // Returns the list after the update, which may also seed the samples for a company that had
  // never listed before.
  return list(ctx);
}

}  // namespace nimbora::notifications
