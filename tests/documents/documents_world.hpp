#pragma once
// A real store file with the seeded demo companies and the documents area installed as the App
// installs it; customers come from a small fake lookup (the customers area is not part of these
// tests). Contexts act as a user of a given role in a given company, at the world's fixed clock.
#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

#include "client/store/setup.hpp"
#include "client/companies/install.hpp"
#include "client/accounts/install.hpp"
#include "client/core/clock.hpp"
#include "client/core/context.hpp"
#include "client/documents/install.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/services.hpp"
#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "client/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace nimbora::test {

using namespace std::chrono_literals;

// 2026-03-05 10:00 UTC (11:00 in Angola).
inline const core::TimePoint kNow{1'772'704'800'000ms};


class FakeCustomers : public documents::CustomerLookup {
 public:
  void add(const std::string& tenant, documents::DocumentCustomer c) { customers_[{tenant, c.id}] = std::move(c); }
  std::optional<documents::DocumentCustomer> findCustomer(store::Db&, const std::string& tenantId,
                                                          const std::string& customerId) const override {
    auto it = customers_.find({tenantId, customerId});
    if (it == customers_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, documents::DocumentCustomer> customers_;
};

class DocumentsWorld {
 public:
  explicit DocumentsWorld(core::TimePoint now = kNow) : clock(now) {
    store = std::make_unique<store::Store>(store::StoreOptions{.file = dir.file("nimbora.db"), .log = [](const std::string&) {}});
    demo = std::make_unique<store::DemoStore>(*store);
    settings.demoDelayMs = 0;
    store::Setup setup{*store, demo.get(), services, settings, clock};
    companies::install(setup);
    accounts::install(setup);
    documents::install(setup);
    customers = std::make_shared<FakeCustomers>();
    for (const char* tenant : {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"}) {
      customers->add(tenant, {"c-1", "Bela Vista Comércio, Lda.", "5417000001"});
      customers->add(tenant, {"c-2", "Ngola Serviços", "5417000002"});
      customers->add(tenant, {"c-cf", "Consumidor Final", std::nullopt});
    }
    services.add<documents::CustomerLookup>(customers);
    demo->seed(now);
  }

  documents::DocumentService& docs() { return services.get<documents::DocumentService>(); }
  documents::SeriesService& series() { return services.get<documents::SeriesService>(); }

  // A request context of a user with `role` in `tenant`.
  core::Context& as(const std::string& role = "admin", const std::string& tenant = "t-kianda",
                    std::optional<bool> emailVerified = std::nullopt) {
    auto& a = actors_.emplace_back();
    a.profile = std::make_unique<store::ProfileStore>(*store, "perfil-" + std::to_string(actors_.size()));
    a.ctx = std::make_unique<core::Context>(clock, *a.profile, services, settings);
    core::Session s;
    s.user.id = role == "admin" ? "u-1" : "u-" + role;
    s.user.name = "Utilizador " + role;
    s.user.role = role;
    s.user.tenantIds = {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};
    s.user.emailVerified = emailVerified;
    s.tenantId = tenant;
    a.ctx->setSession(s);
    return *a.ctx;
  }
  core::Context& admin() { return as("admin"); }

  template <class F>
  void sql(F&& f) {
    store->write(std::forward<F>(f));
  }

  TempDir dir;
  core::FixedClock clock;
  core::Deployment settings;
  core::Services services{false};
  std::unique_ptr<store::Store> store;
  std::unique_ptr<store::DemoStore> demo;
  std::shared_ptr<FakeCustomers> customers;

 private:
  struct Acting {
    std::unique_ptr<store::ProfileStore> profile;
    std::unique_ptr<core::Context> ctx;
  };
  std::deque<Acting> actors_;
};

inline documents::DocumentLine line(double quantity, double unitPrice, double taxRate = 14,
                                    std::optional<std::string> exemption = std::nullopt) {
  documents::DocumentLine l;
  l.id = "l-" + std::to_string(static_cast<long long>(quantity * 1000 + unitPrice));
  l.description = "Serviço de manutenção";
  l.quantity = quantity;
  l.unitPrice = unitPrice;
  l.taxRate = taxRate;
  l.exemptionCode = std::move(exemption);
  return l;
}

// An input of `type` for customer c-1 dated `date`, one line of `amount` at 14 % (the total is
// amount × 1.14).
inline documents::DocumentInput input(documents::DocumentType type, const std::string& date, double amount = 1000,
                                      const std::string& customer = "c-1") {
  documents::DocumentInput in;
  in.type = type;
  in.customerId = customer;
  in.issueDate = date;
  in.dueDate = date;
  in.lines = {line(1, amount)};
  if (documents::paidOnIssueTypes.contains(type)) in.paymentMethod = "Numerário";
  return in;
}

// The same with one exempt line (M10): the total is exactly `total`.
inline documents::DocumentInput exempt(documents::DocumentType type, const std::string& date, double total,
                                       const std::string& customer = "c-1") {
  auto in = input(type, date, total, customer);
  in.lines = {line(1, total, 0, "M10")};
  return in;
}

}  // namespace nimbora::test
