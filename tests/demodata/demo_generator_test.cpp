// The demo data generator: its random numbers against values worked out by hand, and the data
// set it writes into real store files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "client/companies/demo_companies.hpp"
#include "client/core/clock.hpp"
#include "client/core/jsnumber.hpp"
#include "client/documents/document_store.hpp"
#include "client/documents/engine.hpp"
#include "client/documents/rules.hpp"
#include "client/demodata/demo_generator.hpp"
#include "client/demodata/demo_random.hpp"
#include "client/purchases/purchases.hpp"
#include "client/stock/stock.hpp"
#include "client/store/store.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace std::chrono_literals;
using documents::AgtStatus;
using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;

using test::kNow;

namespace {

core::TimePoint dayAt(int y, unsigned m, unsigned d, int hour = 10) {
  return std::chrono::sys_days(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d)) +
         std::chrono::hours(hour);
}

// A fresh store file with the demo companies seeded as the App seeds them (documents area and
// the generator installed).
struct DemoWorld : test::World {
  explicit DemoWorld(core::TimePoint now) : World({.now = now, .areas = {test::Area::documents, test::Area::demodata}}) {}

  // The company's data set, generated on this first read.
  void open(const std::string& tenant) { demo().ensureCompanyData(tenant, clock().now()); }

  std::vector<Document> documents(const std::string& tenant) {
    auto rows = store().read([&](store::Db& db) { return documents::listDocuments(db, tenant, {}, "", 100000); });
    std::reverse(rows.begin(), rows.end());  // oldest first
    return rows;
  }
  // One line of text per row, every column the generator writes.
  std::vector<std::string> rows(const std::string& sql, const std::string& tenant) {
    return store().read([&](store::Db& db) {
      std::vector<std::string> out;
      soci::rowset<soci::row> rs = (db.prepare << sql, soci::use(tenant));
      for (const auto& r : rs) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) {
          line += (i ? "|" : "");
          if (r.get_indicator(i) == soci::i_null) {
            line += "null";
          } else if (r.get_properties(i).get_data_type() == soci::dt_string) {
            line += r.get<std::string>(i);
          } else {
            line += std::to_string(store::number(r, r.get_properties(i).get_name()));
          }
        }
        out.push_back(line);
      }
      return out;
    });
  }
  std::vector<std::string> customers(const std::string& tenant) {
    return rows("SELECT id, name, nif, email, phone, address, city, country, payment_terms_days, credit_limit,"
                " created_at FROM customers WHERE tenant_id = :t ORDER BY id",
                tenant);
  }
  std::vector<std::string> items(const std::string& tenant) {
    return rows("SELECT id, code, name, kind, unit, price, tax_rate_id, exemption_code, stock, min_stock, active"
                " FROM items WHERE tenant_id = :t ORDER BY id",
                tenant);
  }
  std::vector<documents::DocumentSeries> series(const std::string& tenant) {
    return store().read([&](store::Db& db) { return documents::loadSeries(db, tenant); });
  }

};

std::string isoDay(core::TimePoint t) { return core::utcDate(t); }

long long daysBetween(const std::string& from, const std::string& to) {
  auto parse = [](const std::string& s) {
    return core::daysFromCivil(std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2)));
  };
  return parse(to) - parse(from);
}

// The generator on its own, for the first company, with the default series of `now`.
demodata::DemoData generate(core::TimePoint now, const std::string& tenant = "t-kianda") {
  const auto companies = companies::demoCompanies(now);
  const auto company = std::find_if(companies.begin(), companies.end(),
                                    [&](const companies::Company& c) { return c.id == tenant; });
  const auto series = documents::defaultSeries(now);
  return demodata::generateDemoData(demodata::generatorInput(*company, series, now));
}

}  // namespace

// ---- Random numbers ----

// Worked by hand from the algorithm, for the id "ab":
//   seed: h = 7; h = 7 × 31 + 97 ('a') = 314; h = 314 × 31 + 98 ('b') = 9832.
//   draw 1: state = 9832 + 0x6D2B79F5 (1831565813) = 1831575645
//           z = (state ^ state >>> 15) × (state | 1) mod 2^32
//             = 1831565834 × 1831575645 mod 2^32 = 2529138082
//           z = z ^ (z + (z ^ z >>> 7) × (z | 61)) mod 2^32
//             = 2529138082 ^ (2529138082 + 2542987913 × 2529138111 mod 2^32) mod 2^32
//             = 2529138082 ^ 1913999065 = 3836402555
//           result = (z ^ z >>> 14) / 2^32 = 3836299728 / 2^32 = 0.893208134919405
//   the next draws by the same steps (each product and sum reduced mod 2^32).
// The results are printed as shortest decimals: the doubles must be exactly these.
TEST(DemoRandom, FirstDrawsOfAFixedSeedAreTheHandWorkedOnes) {
  EXPECT_EQ(demodata::seedFromId("ab"), 9832u);
  demodata::DemoRandom random("ab");
  EXPECT_EQ(random.draw(), 0.893208134919405);
  EXPECT_EQ(random.state(), 1831575645u);
  EXPECT_EQ(random.draw(), 0.7011589985340834);
  EXPECT_EQ(random.draw(), 0.2745519429445267);
  EXPECT_EQ(random.draw(), 0.289900915697217);
  EXPECT_EQ(random.draw(), 0.004083525622263551);

  // The derived draws over the same sequence: floor(0.8932 × 10) + 1; list[floor(0.7012 × 4)];
  // 0.2746 < 0.3; 0.2899 < 0.2 fails; floor(0.0041 × 5) − 2.
  demodata::DemoRandom derived("ab");
  EXPECT_EQ(derived.between(1, 10), 9);
  const std::string list[] = {"a", "b", "c", "d"};
  EXPECT_EQ(derived.pick(list), "c");
  EXPECT_TRUE(derived.chance(0.3));
  EXPECT_FALSE(derived.chance(0.2));
  EXPECT_EQ(derived.between(-2, 2), -2);
}

TEST(DemoRandom, SeedIsTheDoubleSumReducedTo32Bits) {
  // Short ids stay below 2^53, where doubles are exact: plain integer arithmetic agrees.
  EXPECT_EQ(demodata::seedFromId("t-kianda"), 686536776u);
  EXPECT_EQ(demodata::seedFromId(""), 7u);
  // Eleven characters pass 2^53: the double sum rounds, and the seed is that rounded value
  // modulo 2^32 (2993770272), not the exact integer's (2993770282).
  EXPECT_EQ(demodata::seedFromId("t-tundavala"), 2993770272u);
  // Non-ASCII characters count as their UTF-16 code units: "é" is 233.
  EXPECT_EQ(demodata::seedFromId("é"), 7u * 31 + 233);
  // Long enough to overflow to infinity: ToUint32 gives 0.
  EXPECT_EQ(demodata::seedFromId(std::string(300, 'z')), 0u);
}

// ---- The data set ----

TEST(DemoGenerator, SameCompanyGivesTheSameDataOnTwoEmptyStores) {
  DemoWorld morning(kNow);
  DemoWorld evening(kNow + 11h);  // same day, later
  for (const char* tenant : {"t-kianda", "t-mulemba", "t-palanca"}) {
    SCOPED_TRACE(tenant);
    morning.open(tenant);
    evening.open(tenant);
    const auto customers = morning.customers(tenant);
    const auto items = morning.items(tenant);
    const auto docs = morning.documents(tenant);
    EXPECT_EQ(customers, evening.customers(tenant));
    EXPECT_EQ(items, evening.items(tenant));
    EXPECT_EQ(docs, evening.documents(tenant));
    EXPECT_FALSE(items.empty());
    EXPECT_GT(docs.size(), 50u);
  }
  EXPECT_EQ(morning.customers("t-kianda").size(), 15u);
  EXPECT_EQ(morning.customers("t-mulemba").size(), 7u);
  EXPECT_EQ(morning.customers("t-palanca").size(), 6u);
  // Another company id draws other documents.
  EXPECT_NE(morning.documents("t-mulemba").size(), morning.documents("t-kianda").size());
}

TEST(DemoGenerator, CompanyWithoutProductsHasNoDocuments) {
  DemoWorld world(kNow);
  world.open("t-tundavala");  // the fourth company has no catalogue
  EXPECT_TRUE(world.documents("t-tundavala").empty());
  EXPECT_TRUE(world.items("t-tundavala").empty());

  // Customers but no products; products but only the final consumer: no documents either.
  const auto first = demodata::sampleCatalogue(0);
  demodata::GeneratorInput in;
  in.companyId = "t-sem-produtos";
  in.catalogue = {first.customers, {}};
  in.now = kNow;
  auto data = demodata::generateDemoData(in);
  EXPECT_EQ(data.customers.size(), first.customers.size());
  EXPECT_TRUE(data.documents.empty());
  in.catalogue = {first.customers.last(1), first.products};
  data = demodata::generateDemoData(in);
  EXPECT_EQ(data.products.size(), first.products.size());
  EXPECT_TRUE(data.documents.empty());
}

// Numbering, totals and payments over several "todays": mid-year, the last day of a year and
// early January (the twelve months then span two years).
TEST(DemoGenerator, DocumentsAreNumberedPerTypeAndYearInDateOrderWithEngineTotals) {
  for (const auto now : {kNow, dayAt(2026, 12, 31), dayAt(2027, 1, 4)}) {
    DemoWorld world(now);
    for (const char* tenant : {"t-kianda", "t-mulemba", "t-palanca"}) {
      SCOPED_TRACE(std::string(tenant) + " " + isoDay(now));
      world.open(tenant);
      auto docs = world.documents(tenant);
      std::stable_sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) {
        return std::tie(a.issueDate, a.createdAt) < std::tie(b.issueDate, b.createdAt);
      });
      std::map<std::pair<DocumentType, int>, long long> last;
      std::map<std::string, long long> highestInSeries;
      std::set<int> years;
      for (const auto& d : docs) {
        SCOPED_TRACE(d.id);
        if (d.status == DocumentStatus::draft) {
          EXPECT_FALSE(d.number.has_value());
          EXPECT_EQ(d.fullNumber, "Rascunho");
          EXPECT_FALSE(d.hash.has_value());
        } else {
          ASSERT_TRUE(d.number.has_value());
          EXPECT_EQ(*d.number, ++last[std::make_pair(d.type, d.year)]);
          EXPECT_EQ(d.year, documents::yearOfDate(d.issueDate));
          EXPECT_EQ(d.fullNumber, documents::formatFullNumber(d.type, d.series, d.year, d.number));
          EXPECT_EQ(d.hash, documents::documentHash(documents::documentHashText(d.fullNumber, d.issueDate, d.total)));
          EXPECT_LE(d.issueDate, isoDay(now));
          long long& h = highestInSeries[std::string(documents::codeOf(d.type)) + d.series + std::to_string(d.year)];
          h = std::max(h, *d.number);
          years.insert(d.year);
        }
        const auto totals = documents::computeTotals(d.lines, d.globalDiscountPct, d.withholdingRate);
        EXPECT_EQ(d.total, totals.total);
        if (!documents::receiptTypes.contains(d.type)) {
          EXPECT_EQ(d.net, totals.net);
          EXPECT_EQ(d.tax, totals.tax);
        }
        EXPECT_LE(d.paid, d.total);
        EXPECT_GE(d.paid, 0);
        if (d.status == DocumentStatus::paid) {
          EXPECT_EQ(d.paid, d.total);
        }
        if (d.status == DocumentStatus::void_ || d.status == DocumentStatus::draft) {
          EXPECT_EQ(d.paid, 0);
        }
      }
      EXPECT_EQ(years.size(), std::string(isoDay(now)).substr(5, 2) == "12" ? 1u : 2u);
      // Issuing continues after the generated numbers: every series moved past its highest.
      for (const auto& s : world.series(tenant)) {
        const auto it = highestInSeries.find(std::string(documents::codeOf(s.type)) + s.code + std::to_string(s.year));
        if (it != highestInSeries.end()) {
          EXPECT_EQ(s.nextNumber, it->second + 1) << s.code;
        }
      }
    }
  }
}

// Checks one data set of the first company; counts what it exercised.
struct Exercised {
  int receipts = 0, notes = 0, withheld = 0, voided = 0, errors = 0, pending = 0;
};
Exercised checkStatusesReceiptsCreditNotesAgtAndDrafts(core::TimePoint now) {
  Exercised seen;
  const std::string today = isoDay(now);
  const auto data = generate(now);
  const auto& docs = data.documents;
  std::map<std::string, const Document*> byId;
  for (const auto& d : docs) byId[d.id] = &d;

  std::vector<const Document*> issued;
  std::vector<const Document*> drafts;
  for (const auto& d : docs) (d.status == DocumentStatus::draft ? drafts : issued).push_back(&d);

  int& receipts = seen.receipts;
  int& notes = seen.notes;
  int& withheld = seen.withheld;
  int& voided = seen.voided;
  int& errors = seen.errors;
  for (std::size_t i = 0; i < issued.size(); ++i) {
    const Document& d = *issued[i];
    SCOPED_TRACE(d.fullNumber);
    // AGT: internal types never; a week old communicated; the rest pending, but every 11th
    // position from the 4th rejected.
    const long long age = daysBetween(d.issueDate, today);
    if (documents::internalTypes.contains(d.type)) {
      EXPECT_EQ(d.agtStatus, AgtStatus::not_applicable);
    } else if (age > 7) {
      EXPECT_EQ(d.agtStatus, AgtStatus::communicated);
    } else if (i % 11 == 3) {
      EXPECT_EQ(d.agtStatus, AgtStatus::error);
      EXPECT_EQ(d.agtMessage, demodata::kDemoAgtError);
      ++errors;
    } else {
      EXPECT_EQ(d.agtStatus, AgtStatus::pending);
      ++seen.pending;
    }
    if (d.agtStatus != AgtStatus::error) {
      EXPECT_FALSE(d.agtMessage.has_value());
    }

    if (d.status == DocumentStatus::void_) {
      ++voided;
      EXPECT_TRUE(d.voidReason.has_value());
      EXPECT_EQ(d.voidedAt->substr(0, 10), core::utcDate(*core::parseIsoTimestamp(d.issueDate) + 24h));
      EXPECT_LT(d.issueDate.substr(0, 7), today.substr(0, 7));  // never in the current month
    }
    if (d.type == DocumentType::NC) {
      EXPECT_FALSE(d.paymentMethod.has_value());
    } else if (d.paid > 0) {
      EXPECT_TRUE(d.paymentMethod.has_value());
    } else {
      EXPECT_FALSE(d.paymentMethod.has_value());
    }
    if (d.type == DocumentType::FR) {
      EXPECT_TRUE(d.status == DocumentStatus::paid || d.status == DocumentStatus::void_);
    }
    if (d.status == DocumentStatus::partial) {
      EXPECT_TRUE(d.paid > 0 && d.paid < d.total);
    }
    if (d.withholdingRate > 0) {
      ++withheld;
      EXPECT_EQ(d.withholdingRate, 6.5);
      EXPECT_EQ(d.customerNif->size(), 10u);
      for (const auto& l : d.lines) EXPECT_EQ(l.kind, documents::LineKind::service);
    }
    if (d.type == DocumentType::RG) {
      ++receipts;
      const Document& ft = *byId.at(*d.relatedTo);
      EXPECT_EQ(ft.type, DocumentType::FT);
      EXPECT_EQ(ft.status, DocumentStatus::paid);
      EXPECT_EQ(d.total, ft.total);
      EXPECT_EQ(d.lines.at(0).description, "Pagamento de " + ft.fullNumber);
      EXPECT_EQ(d.customerId, ft.customerId);
      EXPECT_GT(d.issueDate, ft.issueDate);
      EXPECT_LE(daysBetween(ft.issueDate, d.issueDate), 20);
      EXPECT_EQ(d.createdAt.substr(10), "T10:30:00.000Z");
    }
    if (d.type == DocumentType::NC) {
      ++notes;
      const Document& ft = *byId.at(*d.relatedTo);
      EXPECT_EQ(ft.status, DocumentStatus::paid);
      EXPECT_EQ(d.lines.size(), 1u);
      EXPECT_EQ(d.lines[0].itemId, ft.lines[0].itemId);
      EXPECT_EQ(d.lines[0].quantity, std::max(1.0, core::jsRound(ft.lines[0].quantity / 4)));
      EXPECT_LE(d.total, ft.total);
      EXPECT_EQ(d.withholdingRate, 0);
      EXPECT_EQ(d.notes, "Devolução parcial de mercadoria.");
      EXPECT_GE(daysBetween(ft.issueDate, d.issueDate), 2);
      EXPECT_EQ(d.createdAt.substr(10), "T15:10:00.000Z");
    }
  }
  EXPECT_LE(notes, 5);
  for (const auto& d : docs)
    if (d.type == DocumentType::RC) {
      ADD_FAILURE() << "RC for a company outside cash VAT";
    }

  // Drafts: copies of the latest three invoices, today and the two days before.
  EXPECT_EQ(drafts.size(), 3u);
  if (drafts.size() != 3u) return seen;
  std::vector<const Document*> invoices;
  for (auto* d : issued)
    if (d->type == DocumentType::FT) invoices.push_back(d);
  for (int k = 0; k < 3; ++k) {
    const Document& draft = *drafts[k];
    const Document& source = *invoices[invoices.size() - 1 - k];
    EXPECT_EQ(draft.id, "t-kianda-draft" + std::to_string(k + 1));
    EXPECT_EQ(draft.issueDate, core::utcDate(now - std::chrono::hours(24 * k)));
    EXPECT_EQ(daysBetween(draft.issueDate, draft.dueDate), 30);
    EXPECT_EQ(draft.lines, source.lines);
    EXPECT_EQ(draft.total, source.total);
    EXPECT_EQ(draft.agtStatus, AgtStatus::not_applicable);
    EXPECT_EQ(draft.paid, 0);
    EXPECT_FALSE(draft.relatedTo || draft.voidReason || draft.paymentMethod || draft.hash);
    EXPECT_EQ(draft.createdAt.substr(10), "T09:00:00.000Z");
  }

  // Master data: ids, creation dates and minimum stock.
  EXPECT_EQ(data.customers.size(), 15u);
  EXPECT_EQ(data.customers[0].id, "t-kianda-c1");
  EXPECT_EQ(daysBetween(data.customers[0].createdAt, today), 400);
  EXPECT_EQ(daysBetween(data.customers[10].createdAt, today), 400 - 170);
  EXPECT_EQ(daysBetween(data.customers[11].createdAt, today), 12);
  EXPECT_EQ(daysBetween(data.customers[14].createdAt, today), 30);
  EXPECT_FALSE(data.customers.back().nif.has_value());
  EXPECT_EQ(data.customers.back().paymentTermsDays, 0);
  EXPECT_EQ(data.products[0].id, "t-kianda-i1");
  for (const auto& p : data.products) {
    if (p.kind == documents::LineKind::product) {
      EXPECT_EQ(p.minStock, std::max(5.0, core::jsRound(*p.stock * 0.12))) << p.code;
    } else {
      EXPECT_FALSE(p.stock || p.minStock) << p.code;
    }
  }
  return seen;
}

TEST(DemoGenerator, StatusesReceiptsCreditNotesAgtAndDrafts) {
  Exercised all;
  for (const auto now : {kNow, dayAt(2026, 3, 28), dayAt(2026, 7, 19), dayAt(2026, 10, 30)}) {
    SCOPED_TRACE(isoDay(now));
    const auto seen = checkStatusesReceiptsCreditNotesAgtAndDrafts(now);
    EXPECT_GT(seen.receipts, 10);
    EXPECT_GE(seen.notes, 1);
    all.voided += seen.voided;
    all.withheld += seen.withheld;
    all.errors += seen.errors;
    all.pending += seen.pending;
  }
  // Enough of each kind over these data sets to show the rules were exercised.
  EXPECT_GT(all.voided, 0);
  EXPECT_GT(all.withheld, 0);
  EXPECT_GT(all.errors, 0);
  EXPECT_GT(all.pending, 0);
}

// ---- Purchases and the stock history ----

namespace {

struct DemoStockWorld : test::World {
  explicit DemoStockWorld(core::TimePoint now)
      : World({.now = now, .areas = {test::Area::documents, test::Area::suppliers, test::Area::demodata}}) {}
  std::vector<purchases::Purchase> purchases(const std::string& tenant) {
    demo().ensureCompanyData(tenant, clock().now());
    return store().read([&](store::Db& db) { return purchases::loadPurchases(db, tenant); });
  }
  std::vector<stock::StockMovement> movements(const std::string& tenant) {
    demo().ensureCompanyData(tenant, clock().now());
    return store().read([&](store::Db& db) { return stock::loadMovements(db, tenant, 100000); });
  }
};

}  // namespace

// Two purchases per active supplier, the same at any hour of the same day, dated 3 to 95 days
// back, the older ones paid; the sales history ends at each product's stock, every balance the
// one before it less what the sale took, and never below 0.
TEST(DemoGenerator, PurchasesAndTheSalesStockHistory) {
  DemoStockWorld morning(kNow);
  DemoStockWorld evening(kNow + 11h);
  const auto bought = morning.purchases("t-kianda");
  EXPECT_EQ(bought, evening.purchases("t-kianda"));
  ASSERT_EQ(bought.size(), 6u);  // three active sample suppliers
  const std::string today = core::angolaDate(kNow);
  for (const auto& p : bought) {
    SCOPED_TRACE(p.reference);
    const auto back = daysBetween(p.issueDate, today);
    EXPECT_GE(back, 3);
    EXPECT_LE(back, 95);
    EXPECT_EQ(p.status == purchases::PurchaseStatus::paid, back > 30);
    EXPECT_GE(p.dueDate, p.issueDate);
    ASSERT_FALSE(p.lines.empty());
    EXPECT_LE(p.lines.size(), 3u);
    for (const auto& l : p.lines) {
      EXPECT_FALSE(l.itemId);
      EXPECT_TRUE(l.taxRate == 14 || l.taxRate == 7);
    }
    EXPECT_EQ(purchases::purchaseTotals(p.lines).total, p.total);
  }

  auto moves = morning.movements("t-kianda");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves, evening.movements("t-kianda"));
  std::reverse(moves.begin(), moves.end());  // oldest first
  const auto stockNow = morning.store().read([](store::Db& db) {
    std::map<std::string, double> out;
    soci::rowset<soci::row> rs = (db.prepare << "SELECT id, stock FROM items WHERE tenant_id = 't-kianda' AND "
                                                "kind = 'product'");
    for (const auto& r : rs) out[r.get<std::string>(0)] = store::number(r, "stock");
    return out;
  });
  std::map<std::string, double> last;
  for (const auto& m : moves) {
    EXPECT_EQ(m.kind, stock::MovementKind::sale);
    EXPECT_LT(m.qty, 0);
    EXPECT_GE(m.balance, 0);
    if (last.contains(m.itemId)) {
      EXPECT_DOUBLE_EQ(m.balance, last[m.itemId] + m.qty) << m.reference.value_or("");
    }
    last[m.itemId] = m.balance;
  }
  for (const auto& [item, balance] : last) EXPECT_DOUBLE_EQ(balance, stockNow.at(item)) << item;
}
