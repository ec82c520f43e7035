#pragma once
// A real store file with the seeded demo companies, the documents area and the point of sale
// installed as the App installs them. With `withMasterData` the customers and products areas are
// installed too (sales need the final consumer and the catalogue); without it, documents are
// issued to a customer of a small lookup, so the cash tests stand on the documents area alone.
#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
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
#include "client/customers/install.hpp"
#include "client/products/install.hpp"
#include "client/demodata/install.hpp"
#include "client/pos/cash.hpp"
#include "client/pos/install.hpp"
#include "client/pos/sale.hpp"
#include "client/store/demo.hpp"
#include "client/store/profile_store.hpp"
#include "client/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace nimbora::test {

using namespace std::chrono_literals;

// 2026-03-05 10:00 UTC.
inline const core::TimePoint kPosNow{1'772'704'800'000ms};

using PosDir = TempDir;

class OneCustomer : public documents::CustomerLookup {
 public:
  std::optional<documents::DocumentCustomer> findCustomer(store::Db&, const std::string&,
                                                          const std::string& id) const override {
    if (id != "c-1") return std::nullopt;
    return documents::DocumentCustomer{"c-1", "Bela Vista Comércio, Lda.", "5417000001"};
  }
};

class PosWorld {
 public:
  explicit PosWorld(bool withMasterData = false) : clock(kPosNow) {
    store = std::make_unique<store::Store>(store::StoreOptions{.file = dir.file("nimbora.db"), .log = [](const std::string&) {}});
    demo = std::make_unique<store::DemoStore>(*store);
    settings.demoDelayMs = 0;
    store::Setup setup{*store, demo.get(), services, settings, clock};
    companies::install(setup);
    accounts::install(setup);
    documents::install(setup);
    if (withMasterData) {
      customers::install(setup);
      products::install(setup);
    } else {
      services.add<documents::CustomerLookup>(std::make_shared<OneCustomer>());
    }
    pos::install(setup);
    demo->seed(kPosNow);
  }

  documents::DocumentService& docs() { return services.get<documents::DocumentService>(); }
  pos::CashService& cash() { return services.get<pos::CashService>(); }
  pos::SaleService& sales() { return services.get<pos::SaleService>(); }

  core::Context& as(const std::string& role = "admin", const std::string& tenant = "t-kianda") {
    auto& a = actors_.emplace_back();
    a.profile = std::make_unique<store::ProfileStore>(*store, "perfil-" + std::to_string(actors_.size()));
    a.ctx = std::make_unique<core::Context>(clock, *a.profile, services, settings);
    core::Session s;
    s.user.id = role == "admin" ? "u-1" : "u-" + role;
    s.user.name = "Ana Caixa";
    s.user.role = role;
    s.user.tenantIds = {"t-kianda", "t-mulemba", "t-palanca", "t-tundavala"};
    s.tenantId = tenant;
    a.ctx->setSession(s);
    return *a.ctx;
  }

  long long countDocuments(const std::string& tenant = "t-kianda") {
    long long n = 0;
    store->read([&](store::Db& db) {
      db << "SELECT count(*) FROM documents WHERE tenant_id = :t", soci::use(tenant), soci::into(n);
    });
    return n;
  }

  PosDir dir;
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

// An FR as the editor issues it: one exempt line (M10), so the total is exactly `total`.
inline documents::DocumentInput editorFr(double total, const std::string& method, const std::string& date = "2026-03-05") {
  documents::DocumentInput in;
  in.type = documents::DocumentType::FR;
  in.customerId = "c-1";
  in.issueDate = date;
  in.dueDate = date;
  in.paymentMethod = method;
  documents::DocumentLine l;
  l.id = "l-1";
  l.description = "Serviço de manutenção";
  l.quantity = 1;
  l.unitPrice = total;
  l.taxRate = 0;
  l.exemptionCode = "M10";
  in.lines = {l};
  return in;
}

}  // namespace nimbora::test
