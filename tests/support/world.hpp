#pragma once
// The world every suite stands on: a real store file in a fresh folder, the areas installed
// through store::Setup in the App's order with a fixed clock and no demo delay, the demo
// companies and users seeded, and contexts of a signed-in user. With `wholeApp` it is a whole
// App on that folder instead, and a Browser sends requests through App::handle.
//
//   test::World world;                                      // every domain but the demo data
//   test::World world{{.areas = {test::Area::documents}, .fakeCustomers = true}};
//   test::World h{{.wholeApp = true}};  test::Browser b{h};  b.get("/clientes");
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/app/app.hpp"
#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/core/services.hpp"
#include "client/core/settings.hpp"
#include "client/customers/customers_service.hpp"
#include "client/documents/services.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/sale.hpp"
#include "client/products/items.hpp"
#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "client/store/store.hpp"
#include "client/web/http.hpp"

namespace nimbora::test {

using namespace std::chrono_literals;

// 2026-03-05 10:00 UTC (11:00 in Angola).
inline const core::TimePoint kNow{1'772'704'800'000ms};

// A fresh folder per test, removed afterwards. Its name holds a space so paths are quoted right.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Deployment settings of a test: the App's defaults without the demo store's simulated delay.
core::Deployment quickSettings();

// The domains a world may install besides companies and accounts, which it always installs.
enum class Area { documents, customers, products, suppliers, stock, purchases, pos, demodata, accounting };

// What documents read their customer from when the customers area is left out: c-1, c-2 and
// the final consumer c-cf in each demo company.
class FakeCustomers : public documents::CustomerLookup {
 public:
  FakeCustomers();
  void add(const std::string& tenant, documents::DocumentCustomer c);
  std::optional<documents::DocumentCustomer> findCustomer(store::Db&, const std::string& tenantId,
                                                          const std::string& customerId) const override;

 private:
  std::map<std::pair<std::string, std::string>, documents::DocumentCustomer> customers_;
};

struct WorldOptions {
  core::TimePoint now = kNow;
  // Installed in the App's order, whatever the order here; the demo data generator only when
  // asked, so a company's data set stays empty unless a suite wants it.
  std::vector<Area> areas = {Area::documents, Area::customers, Area::products, Area::pos};
  // Documents read their customers from FakeCustomers (after the areas, so it wins).
  bool fakeCustomers = false;
  // The name of every user `as` signs in; "Utilizador <role>" when empty.
  std::string userName;
  // A whole App (every area, its screens and hooks) instead of the areas alone.
  bool wholeApp = false;
  core::Deployment deployment = quickSettings();
};

class World;

// The services' view of one browser profile, as a route handler's core context: the session
// stored for the profile, if any, is loaded.
struct ProfileContext {
  store::ProfileStore profile;
  core::Context ctx;
  ProfileContext(World& world, const std::string& profileId);
  void signInAs(const std::string& userId, const std::string& role, std::vector<std::string> tenants,
                std::optional<std::string> tenant);
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const TempDir& dir() const { return dir_; }
  core::FixedClock& clock() { return *clock_; }
  store::Store& store() { return app_ ? app_->store() : *store_; }
  store::DemoStore& demo() { return app_ ? *app_->demo() : *demo_; }
  const core::Services& services() const { return app_ ? app_->services() : services_; }
  const core::Deployment& deployment() const { return app_ ? app_->deployment() : deployment_; }
  // The App of a `wholeApp` world.
  app::App& app();

  // Adds or replaces a service after start (not in a whole App, whose services are fixed).
  template <class Interface>
  void add(std::shared_ptr<Interface> service) {
    if (app_) throw std::logic_error("os serviços de uma App inteira não mudam");
    services_.add<Interface>(std::move(service));
  }

  documents::DocumentService& docs() { return services().get<documents::DocumentService>(); }
  documents::SeriesService& series() { return services().get<documents::SeriesService>(); }
  customers::CustomerService& customers() { return services().get<customers::CustomerService>(); }
  products::ItemService& items() { return services().get<products::ItemService>(); }
  products::SuggestionService& suggestions() { return services().get<products::SuggestionService>(); }
  pos::CashService& cash() { return services().get<pos::CashService>(); }
  pos::SaleService& sales() { return services().get<pos::SaleService>(); }
  FakeCustomers& fakeCustomers() { return *fakeCustomers_; }

  // A request context of a user with `role` (u-1 for an admin, else u-<role>), a member of the
  // four demo companies, working in `tenant`. Each call is a new profile; it lives as long as
  // the world.
  core::Context& as(const std::string& role = "admin", const std::string& tenant = "t-kianda",
                    std::optional<bool> emailVerified = std::nullopt);
  core::Context& admin() { return as("admin"); }

  // A change made straight in the store, as another program would.
  template <class F>
  void sql(F&& f) {
    store().write(std::forward<F>(f));
  }

 private:
  WorldOptions options_;
  TempDir dir_;
  std::shared_ptr<core::FixedClock> clock_;
  core::Deployment deployment_;
  core::Services services_{false};
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<store::DemoStore> demo_;
  std::shared_ptr<FakeCustomers> fakeCustomers_;
  std::unique_ptr<app::App> app_;
  std::deque<ProfileContext> actors_;
};

// A small browser over App::handle that keeps its profile cookie and CSRF token.
class Browser {
 public:
  explicit Browser(World& world, bool desktop = false) : world_(world), desktop_(desktop) {}

  web::Response get(const std::string& target, bool htmx = false) { return send("GET", target, {}, htmx); }
  web::Response post(const std::string& target, std::multimap<std::string, std::string> form, bool htmx = true);
  const std::string& csrf() const { return csrf_; }

 private:
  web::Response send(const std::string& method, const std::string& target, std::multimap<std::string, std::string> form,
                     bool htmx);

  World& world_;
  bool desktop_;
  std::string cookie_;
  std::string csrf_;
};

// Where a response sends the browser (HX-Redirect or Location), or "".
std::string redirectOf(const web::Response& r);

}  // namespace nimbora::test
