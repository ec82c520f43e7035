/*
 * Builds the harness in a fixed order: the store on a temp file with its log discarded, the demo
 * store over it, a Setup that each area's install registers into, then the demo seed at the given
 * time. as() hands out contexts that stay valid for the world's lifetime, each with its own
 * profile store and a session for the given role and company. Members are public, so tests reach
 * the clock, services and store directly.
 */
#pragma once
// A real store file with the seeded demo companies, the documents and customers areas installed
// as the App installs them, and request contexts of a given role and company at a fixed clock.
#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "client/store/setup.hpp"
#include "client/companies/install.hpp"
#include "client/accounts/install.hpp"
#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/documents/install.hpp"
#include "client/documents/services.hpp"
#include "client/customers/customers.hpp"
#include "client/customers/install.hpp"
#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "client/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace nimbora::customers_test {

using namespace std::chrono_literals;

// 2026-03-05 10:00 UTC.
inline const core::TimePoint kNow{1'772'704'800'000ms};

using Folder = test::TempDir;

class CustomersWorld {
 public:
  // Members are built in declaration order, so dir and clock exist before the body runs. On
  // teardown actors_ goes first and dir last, so contexts close before the store and the store
  // before its folder.
  explicit CustomersWorld(core::TimePoint now = kNow) : clock(now) {
    store = std::make_unique<store::Store>(
        store::StoreOptions{.file = dir.file("nimbora.db"), .log = [](const std::string&) {}});
    demo = std::make_unique<store::DemoStore>(*store);
    // A zero demo delay keeps the tests from waiting.
    settings.demoDelayMs = 0;
    store::Setup setup{*store, demo.get(), services, settings, clock};
    companies::install(setup);
    accounts::install(setup);
    documents::install(setup);
    customers::install(setup);
    // Seeding runs after every install, so each area's tables exist when demo data is written.
    demo->seed(now);
  }

  customers::CustomerService& service() { return services.get<customers::CustomerService>(); }
  documents::DocumentService& docs() { return services.get<documents::DocumentService>(); }

  core::Context& as(const std::string& role = "admin", const std::string& tenant = "t-kianda") {
    // A deque keeps existing elements in place on emplace_back, so references returned earlier
    // stay valid.
    auto& a = actors_.emplace_back();
    // The running count gives each actor a distinct profile name.
    a.profile = std::make_unique<store::ProfileStore>(*store, "perfil-" + std::to_string(actors_.size()));
    a.ctx = std::make_unique<core::Context>(clock, *a.profile, services, settings);
    core::Session s;
    // admin maps to u-1, and any other role to "u-" plus the role.
    s.user.id = role == "admin" ? "u-1" : "u-" + role;
    s.user.name = "Utilizador " + role;
    s.user.role = role;
    // Every session lists all four demo companies, so acting in another company only takes a
    // different tenant.
    s.user.tenantIds = {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};
    s.tenantId = tenant;
    a.ctx->setSession(s);
    return *a.ctx;
  }

  Folder dir;
  core::FixedClock clock;
  core::Deployment settings;
  core::Services services{false};
  std::unique_ptr<store::Store> store;
  std::unique_ptr<store::DemoStore> demo;

 private:
  struct Acting {
    std::unique_ptr<store::ProfileStore> profile;
    std::unique_ptr<core::Context> ctx;
  };
  // Owns every context handed out by as(), until the world is destroyed.
  std::deque<Acting> actors_;
};

// A customer that passes every check of the form.
inline customers::Customer sample(std::string name, std::optional<std::string> nif, std::string city = "Luanda") {
  customers::Customer c;
  c.name = std::move(name);
  c.nif = std::move(nif);
  c.city = std::move(city);
  c.paymentTermsDays = 30;
  return c;
}

}  // namespace nimbora::customers_test
