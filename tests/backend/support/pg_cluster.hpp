#pragma once
// A private PostgreSQL cluster for a test program: initdb into a temporary folder (as the
// `postgres` user when running as root), a unix socket in that folder and a free TCP port on
// 127.0.0.1, started with pg_ctl. One per program (PgCluster::shared()), with a fresh database
// per test or fixture. A watcher process stops the cluster and deletes the folder when the
// program ends, however it ends (a crash or ctest's timeout included).
//
// Roles: `postgres` (superuser, set-up only), `nimbora_owner` (owns each database and runs the
// migrations), `nimbora_api` (what the backend logs in as: no owner, no bypass of RLS) and
// `nimbora_rls` (no login; owns the membership look-ups the policies call).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nimbora::backend::testing {

struct TestDatabase {
  std::string name;
  std::string ownerConninfo;  // unix socket, the owner role
  std::string apiConninfo;    // unix socket, nimbora_api
  std::string apiUrl;         // TCP with password, nimbora_api (what another process would use)
  std::string superConninfo;  // unix socket, postgres
};

class PgCluster {
 public:
  // Started on first use; stopped and deleted at the program's end.
  static PgCluster& shared();

  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // A new empty database owned by nimbora_owner; `migrated` applies the backend's migrations.
  // `prefix` is lower-case letters, digits and "_".
  TestDatabase createDatabase(std::string_view prefix = "t", bool migrated = true);
  void dropDatabase(const TestDatabase& db);

  int port() const { return port_; }
  const std::filesystem::path& socketDir() const { return socketDir_; }
  const std::filesystem::path& root() const { return root_; }
  std::string conninfo(std::string_view role, std::string_view database) const;

 private:
  void start();
  void stop();

  std::filesystem::path root_, dataDir_, socketDir_;
  int port_ = 0;
  int watcherPipe_ = -1;
  int watcherPid_ = -1;
  std::string ownerPassword_, apiPassword_;
  unsigned long databases_ = 0;
};

}  // namespace nimbora::backend::testing
