/*
 * Checks the migration runner on throwaway databases. The bundled steps are recorded once each,
 * and a second run applies nothing. The API role is neither superuser nor able to bypass row
 * security, and it can neither create tables nor read the migration log. Every public table it can
 * reach forces row security and has policies. A failing step is rolled back, a changed step that
 * was already applied is refused, and a corrected list applies only the missing version.
 */
#include <gtest/gtest.h>

#include "backend/migrations.hpp"
#include "backend/pq.hpp"
#include "tests/backend/support/pg_cluster.hpp"

namespace nimbora::backend {
namespace {

using testing::PgCluster;

// Returns the first column of the first row, with SQL NULL as "NULL". at() throws if the query
// returns no rows.
std::string one(pq::Connection& db, const std::string& sql) {
  auto r = db.query(sql);
  return r.rows.at(0).at(0).value_or("NULL");
}

TEST(Migrations, ApplyOnceRecordedAndTheApiRoleIsNotPrivileged) {
  // The database arrives already migrated, since the recorded count matches the bundle with no
  // migrate call here. That makes the later migrate call a second run.
  auto db = PgCluster::shared().createDatabase("mig");
  pq::Connection owner(db.ownerConninfo);
  const auto& all = bundledMigrations();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(one(owner, "SELECT count(*) FROM schema_migrations"), std::to_string(all.size()));
  EXPECT_EQ(one(owner, "SELECT max(version) FROM schema_migrations"), std::to_string(all.back().version));

  // A second run (another backend process starting) changes nothing.
  auto again = migrate(db.ownerConninfo);
  EXPECT_TRUE(again.applied.empty());
  EXPECT_EQ(again.version, all.back().version);

  pq::Connection api(db.apiConninfo);
  // "f" is PostgreSQL's text form of false.
  EXPECT_EQ(one(api, "SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user"), "f");
  EXPECT_THROW(api.exec("CREATE TABLE intruder (x INT)"), pq::Error);
  EXPECT_THROW(api.query("SELECT * FROM schema_migrations"), pq::Error);
}

TEST(Migrations, EveryTableTheApiRoleReachesHasForcedRowSecurityAndPolicies) {
  auto db = PgCluster::shared().createDatabase("mig");
  pq::Connection super(db.superConninfo);
  // Lists tables the API role can select from or insert into that lack enabled row security,
  // forced row security, or at least one policy. The expected result is no rows.
  auto rows = super.query(
      "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')"
      "  AND (has_table_privilege('nimbora_api', c.oid, 'SELECT') OR has_table_privilege('nimbora_api', c.oid, 'INSERT'))"
      "  AND (NOT c.relrowsecurity OR NOT c.relforcerowsecurity"
      "       OR NOT EXISTS (SELECT 1 FROM pg_policy p WHERE p.polrelid = c.oid))");
  std::string unprotected;
  for (const auto& r : rows.rows) unprotected += r[0].value_or("") + " ";
  EXPECT_EQ(unprotected, "");
  // Exactly 7 ordinary tables are readable by the API role.
  EXPECT_EQ(one(super, "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                       " WHERE n.nspname = 'public' AND has_table_privilege('nimbora_api', c.oid, 'SELECT')"
                       "  AND c.relkind = 'r'"),
            "7");
  // Only the membership look-ups run with the right to bypass the policies.
  EXPECT_EQ(one(super, "SELECT string_agg(p.proname, ',' ORDER BY p.proname) FROM pg_proc p"
                       " JOIN pg_roles r ON r.oid = p.proowner WHERE r.rolbypassrls AND NOT r.rolsuper"),
            "app_member_role,app_member_tenants");
}

TEST(Migrations, AFailedStepLeavesNoTraceAndAnEditedStepIsRefused) {
  // Created with false, and every step comes from the lists below.
  auto db = PgCluster::shared().createDatabase("mig", false);
  const std::vector<SqlMigration> first{
      {1, "one", "CREATE TABLE a (x INT);"},
      {2, "two", "CREATE TABLE b (x INT); SELECT 1/0;"},
  };
  // Step 2 fails on division by zero. Afterwards version 1 is recorded and table b does not exist,
  // so step 2's table and its record were rolled back together.
  EXPECT_THROW(migrate(db.ownerConninfo, first), MigrationError);
  pq::Connection owner(db.ownerConninfo);
  EXPECT_EQ(one(owner, "SELECT string_agg(CAST(version AS TEXT), ',') FROM schema_migrations"), "1");
  EXPECT_EQ(one(owner, "SELECT to_regclass('b') IS NULL"), "t");

  const std::vector<SqlMigration> edited{
      {1, "one", "CREATE TABLE a (x INT, y INT);"},
  };
  // Version 1 is already recorded with different SQL. The refusal must name the step as its
  // four-digit version plus its name.
  try {
    migrate(db.ownerConninfo, edited);
    FAIL() << "an edited step was accepted";
  } catch (const MigrationError& e) {
    EXPECT_NE(std::string(e.what()).find("0001_one"), std::string::npos) << e.what();
  }

  const std::vector<SqlMigration> fixed{
      {1, "one", "CREATE TABLE a (x INT);"},
      {2, "two", "CREATE TABLE b (x INT);"},
  };
  // Only version 2 runs. Version 1 matches its record and is skipped.
  EXPECT_EQ(migrate(db.ownerConninfo, fixed).applied, std::vector<int>{2});
}

}  // namespace
}  // namespace nimbora::backend
