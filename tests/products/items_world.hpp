/*
 * Builds a throwaway store file for product tests. Each ItemsWorld makes its own temporary
 * directory and opens a Store on a file inside it. It installs the companies, accounts and
 * products areas through one Setup that shares the store, the demo store, the Services registry,
 * the settings and a fixed clock, and only then seeds the demo companies. Tests reach the item and
 * suggestion services through that registry and act through contexts from as(), each with its own
 * profile store and a session of the chosen role and company.
 */
#pragma once
// A real store file with the seeded demo companies and the products area installed as the App
// installs it. Contexts act as a user of a given role in a given company at a fixed clock.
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
#include "client/customers/install.hpp"
#include "client/products/install.hpp"
#include "client/demodata/install.hpp"
#include "client/products/items.hpp"
#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "client/store/store.hpp"

namespace nimbora::test {

using namespace std::chrono_literals;

class ItemsWorld {
 public:
  // The clock never moves, so anything stamped from it, such as generated ids, comes out the same
  // on every run.
  ItemsWorld() : clock(core::TimePoint(1'772'704'800'000ms)) {
    // The counter is shared by all instances, and the process id is added to it, so two worlds in
    // one run or in parallel test processes never get the same directory.
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("nimbora items " + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Removing first clears anything left by an earlier run that stopped before its destructor
    // ran.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    store = std::make_unique<store::Store>(
        store::StoreOptions{.file = dir / "nimbora.db", .log = [](const std::string&) {}});
    demo = std::make_unique<store::DemoStore>(*store);
    // Zero delay keeps demo operations from slowing the tests down.
    settings.demoDelayMs = 0;
    store::Setup setup{*store, demo.get(), services, settings, clock};
    companies::install(setup);
    accounts::install(setup);
    products::install(setup);
    // Seeding runs after all installs, at the fixed clock's time.
    demo->seed(clock.now());
  }
  ~ItemsWorld() {
    // The store is destroyed before its directory is deleted, so its file is no longer in use.
    store.reset();
    // The error_code overload reports failure in ec instead of throwing, so a leftover file cannot
    // make the destructor throw.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  products::ItemService& items() { return services.get<products::ItemService>(); }
  products::SuggestionService& suggestions() { return services.get<products::SuggestionService>(); }

  // Each call adds a new actor, and a deque keeps references to earlier elements valid when it
  // grows, so contexts handed out before stay usable. The admin role gets user id u-1 and any
  // other role gets u-<role>. Every user belongs to the same four companies, and tenant picks
  // which one the session acts in.
  core::Context& as(const std::string& role = "admin", const std::string& tenant = "t-kianda") {
    auto& a = actors_.emplace_back();
    // The name uses the deque's size after insertion, so every actor gets a distinct profile:
    // perfil-1, perfil-2 and so on.
    a.profile = std::make_unique<store::ProfileStore>(*store, "perfil-" + std::to_string(actors_.size()));
    a.ctx = std::make_unique<core::Context>(clock, *a.profile, services, settings);
    core::Session s;
    s.user.id = role == "admin" ? "u-1" : "u-" + role;
    s.user.name = "Utilizador " + role;
    s.user.role = role;
    s.user.tenantIds = {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};
    s.tenantId = tenant;
    a.ctx->setSession(s);
    return *a.ctx;
  }
  core::Context& admin() { return as("admin"); }

  std::filesystem::path dir;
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
  std::deque<Acting> actors_;
};

// Gives a minimal valid item with price 1000 and rate iva14, so callers change only the field
// under test.
inline products::Item product(std::string code, std::string name, products::ItemKind kind = products::ItemKind::product) {
  products::Item it;
  it.code = std::move(code);
  it.name = std::move(name);
  it.kind = kind;
  it.price = 1000;
  it.taxRateId = "iva14";
  return it;
}

}  // namespace nimbora::test
