/*
 * Builds a test world around a FixedClock set to the chosen instant. With `wholeApp` it is a whole
 * App on a fresh folder; otherwise it is a Store on that folder's store file, with the chosen
 * areas installed through one store::Setup, fake customers registered after them if asked, and
 * demo data seeded. World::as opens a new ProfileContext on each call and signs a session into it.
 * Contexts and accessors use the App's store, services and deployment when there is an App, else
 * the World's own. Browser runs requests through World::app().handle and carries the profile
 * cookie and CSRF token from each answer into the next request.
 */
#include "tests/support/world.hpp"

#include <algorithm>
#include <atomic>
#include <regex>

#include <unistd.h>

#include "client/accounting/install.hpp"
#include "client/accounts/install.hpp"
#include "client/companies/install.hpp"
#include "client/customers/install.hpp"
#include "client/demodata/install.hpp"
#include "client/documents/install.hpp"
#include "client/pos/install.hpp"
#include "client/products/install.hpp"
#include "client/purchases/install.hpp"
#include "client/stock/install.hpp"
#include "client/suppliers/install.hpp"
#include "client/store/setup.hpp"
#include "client/web/security.hpp"

namespace nimbora::test {

TempDir::TempDir() {
  // Shared by every TempDir in the process, so the pid plus this counter gives each instance its
  // own name: in process 4321 the second folder is "nimbora store 4321-1".
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("nimbora store " + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears anything left under the same name by an earlier process that had the same pid.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports failure in `ec` instead of throwing, so a folder that cannot
  // be removed does not throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

core::Deployment quickSettings() {
  core::Deployment d;
  d.demoDelayMs = 0;
  return d;
}

FakeCustomers::FakeCustomers() {
  // Each demo company gets the same three ids, which is why the map is keyed by the (tenant, id)
  // pair; the final consumer has no tax number.
  for (const char* tenant : {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"}) {
    add(tenant, {"c-1", "Bela Vista Comércio, Lda.", "5417000001"});
    add(tenant, {"c-2", "Ngola Serviços", "5417000002"});
    add(tenant, {"c-cf", "Consumidor Final", std::nullopt});
  }
}

void FakeCustomers::add(const std::string& tenant, documents::DocumentCustomer c) {
  // Assigning through operator[] replaces a customer with the same tenant and id instead of
  // keeping two.
  customers_[{tenant, c.id}] = std::move(c);
}

std::optional<documents::DocumentCustomer> FakeCustomers::findCustomer(store::Db&, const std::string& tenantId,
                                                                       const std::string& customerId) const {
  // The Db is not used: answers come only from the in-memory map, and an unknown pair gives
  // nullopt.
  auto it = customers_.find({tenantId, customerId});
  if (it == customers_.end()) return std::nullopt;
  return it->second;
}

World::World(WorldOptions options)
    : options_(std::move(options)),
      clock_(std::make_shared<core::FixedClock>(options_.now)),
      deployment_(options_.deployment) {
  // The App owns its store, demo store and services, so store_, demo_ and services_ stay empty,
  // the accessors route to app_, and no seeding happens here.
  if (options_.wholeApp) {
    app_ = std::make_unique<app::App>(
        app::AppOptions{.dataDir = dir_.path(), .clock = clock_, .deployment = options_.deployment});
    return;
  }
  store_ = std::make_unique<store::Store>(
      store::StoreOptions{.file = dir_.file(app::kStoreFileName), .log = [](const std::string&) {}});
  demo_ = std::make_unique<store::DemoStore>(*store_);
  store::Setup setup{*store_, demo_.get(), services_, deployment_, *clock_};
  // A linear search, so duplicates and order in options_.areas do not matter; the install order is
  // fixed below.
  const auto wanted = [&](Area a) { return std::ranges::find(options_.areas, a) != options_.areas.end(); };
  // The order of client/app/features.cpp.
  companies::install(setup);
  accounts::install(setup);
  if (wanted(Area::documents)) documents::install(setup);
  if (wanted(Area::customers)) customers::install(setup);
  if (wanted(Area::products)) products::install(setup);
  if (wanted(Area::suppliers)) suppliers::install(setup);
  if (wanted(Area::stock)) stock::install(setup);
  if (wanted(Area::purchases)) purchases::install(setup);
  if (wanted(Area::pos)) pos::install(setup);
  if (wanted(Area::demodata)) demodata::install(setup);
  if (wanted(Area::accounting)) accounting::install(setup);
  // Added after every area so it replaces any CustomerLookup that documents or customers
  // registered.
  if (options_.fakeCustomers) {
    fakeCustomers_ = std::make_shared<FakeCustomers>();
    services_.add<documents::CustomerLookup>(fakeCustomers_);
  }
  // Seeds only after every install, at the world's own instant.
  demo_->seed(options_.now);
}

World::~World() = default;

app::App& World::app() {
  if (!app_) throw std::logic_error("este mundo não tem uma App inteira");
  return *app_;
}

core::Context& World::as(const std::string& role, const std::string& tenant, std::optional<bool> emailVerified) {
  // actors_ is a deque, so emplace_back leaves earlier contexts where they are and the references
  // handed out stay valid. The first call makes "perfil-1", the next "perfil-2".
  auto& a = actors_.emplace_back(*this, "perfil-" + std::to_string(actors_.size() + 1));
  core::Session s;
  // An admin is "u-1"; any other role gets "u-" plus the role, for example "u-sales".
  s.user.id = role == "admin" ? "u-1" : "u-" + role;
  s.user.name = options_.userName.empty() ? "Utilizador " + role : options_.userName;
  s.user.role = role;
  s.user.tenantIds = {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};
  s.user.emailVerified = emailVerified;
  s.tenantId = tenant;
  a.ctx.setSession(s);
  return a.ctx;
}

ProfileContext::ProfileContext(World& world, const std::string& profileId)
    : profile(world.store(), profileId), ctx(world.clock(), profile, world.services(), world.deployment()) {
  // Picks up a session stored earlier for this profile id, if there is one.
  ctx.loadSession();
}

void ProfileContext::signInAs(const std::string& userId, const std::string& role, std::vector<std::string> tenants,
                              std::optional<std::string> tenant) {
  core::Session s;
  s.user.id = userId;
  s.user.role = role;
  s.user.tenantIds = std::move(tenants);
  s.tenantId = std::move(tenant);
  ctx.setSession(s);
}

web::Response Browser::post(const std::string& target, std::multimap<std::string, std::string> form, bool htmx) {
  // A POST needs a token, so a browser without one first loads /login for send() to read the token
  // from that page.
  if (csrf_.empty()) get("/login");
  return send("POST", target, std::move(form), htmx);
}

web::Response Browser::send(const std::string& method, const std::string& target,
                            std::multimap<std::string, std::string> form, bool htmx) {
  web::Request req;
  req.method = method;
  web::setTarget(req, target);
  req.desktop = desktop_;
  if (!cookie_.empty()) req.cookies[std::string(web::kProfileCookie)] = cookie_;
  if (htmx) req.headers.emplace("HX-Request", "true");
  if (method == "POST") req.headers.emplace(std::string(web::kCsrfHeader), csrf_);
  for (auto& [k, v] : form) req.form.emplace(k, v);
  // Throws logic_error unless the world was built with `wholeApp`.
  auto resp = world_.app().handle(req);
  for (const auto& c : resp.cookies) {
    if (c.name == web::kProfileCookie) cookie_ = c.value;
  }
  static const std::regex token(R"re(name="csrf-token" content="([0-9a-f]+)")re");
  std::smatch m;
  // A token found in the page replaces the old one. The header read next is applied after it, so
  // the header wins when both are present.
  if (std::regex_search(resp.body, m, token)) csrf_ = m[1];
  // A sign-in answered in place names the new profile's token.
  if (auto renewed = resp.headerValue("X-CSRF-Token"); !renewed.empty()) csrf_ = renewed;
  return resp;
}

std::string redirectOf(const web::Response& r) {
  // HX-Redirect takes precedence; Location is the fallback, and an empty string means neither
  // header is set.
  auto hx = r.headerValue("HX-Redirect");
  return hx.empty() ? r.headerValue("Location") : hx;
}

}  // namespace nimbora::test
