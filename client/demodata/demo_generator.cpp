/*
 * Builds a whole demo data set for one company from a GeneratorInput. It makes customers and
 * products from the catalogue, twelve months of documents, receipts and credit notes for paid
 * invoices, numbering in date order, and three drafts. All random choices come from one DemoRandom
 * built from the company id and are drawn in step order. The steps depend on each other: receipts
 * and credit notes read the invoices made before them, numbering needs every document sorted, and
 * the drafts copy the newest numbered invoices.
 */
#include "client/companies/demo_companies.hpp"
#include "client/demodata/demo_generator.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "client/core/jsnumber.hpp"
#include "client/documents/rules.hpp"
#include "client/demodata/demo_random.hpp"
#include "client/store/demo.hpp"

namespace nimbora::demodata {

namespace {

using namespace std::chrono;
using documents::AgtStatus;
using documents::Document;
using documents::DocumentLine;
using documents::DocumentStatus;
using documents::DocumentType;
using documents::LineKind;

// Formats a day as YYYY-MM-DD.
std::string isoDate(sys_days day) {
  const year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Appends a UTC time with zero seconds; hour 9 and minute 5 give the date followed by
// T09:05:00.000Z.
std::string at(sys_days day, int hour, int minute) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:00.000Z", hour, minute);
  return isoDate(day) + buf;
}

int yearOf(sys_days day) { return static_cast<int>(year_month_day{day}.year()); }

// The weighted type choice: the weights are subtracted in this order from draw × 94.
struct TypeWeight {
  DocumentType type;
  double weight;
};
// The weights sum to 94, matching the multiplier. A scaled draw of 50 minus FT's 46 leaves 4, and
// FR's 22 takes it to zero or below, so FR is chosen.
constexpr TypeWeight kTypeWeights[] = {
    {DocumentType::FT, 46}, {DocumentType::FR, 22}, {DocumentType::PP, 8}, {DocumentType::OR, 8},
    {DocumentType::GR, 6},  {DocumentType::ND, 2},  {DocumentType::GT, 2},
};

constexpr const char* kVoidReasons[] = {
    "Erro nos dados do cliente.",
    "Documento emitido em duplicado.",
    "Cliente desistiu da compra antes da entrega.",
    "Preço acordado diferente do faturado.",
};
constexpr const char* kPaymentMethods[] = {"Transferência bancária", "Numerário", "Multicaixa", "Cheque"};
constexpr const char* kCreators[] = {"u-1", "u-2", "u-3"};
// Percentages of the total recorded on a part-paid document.
constexpr int kPartPaid[] = {30, 50, 60};
// Line discount percentages, drawn for about 12 % of lines.
constexpr double kDiscounts[] = {5, 10};

// What later steps need of a generated document beyond the record.
struct Draft {
  Document doc;
  sys_days issue;
};

// Internal types get not_applicable. Other documents older than seven days count as communicated,
// and newer ones stay pending.
AgtStatus agtStatusFor(DocumentType type, long long age) {
  if (documents::internalTypes.contains(type)) return AgtStatus::not_applicable;
  return age > 7 ? AgtStatus::communicated : AgtStatus::pending;
}

// Fields every generated document shares.
Document baseDocument(const std::string& id, DocumentType type, const DemoCustomer& customer, sys_days issue) {
  Document d;
  d.id = id;
  d.type = type;
  d.customerId = customer.id;
  d.customerName = customer.name;
  d.customerNif = customer.nif;
  d.issueDate = isoDate(issue);
  // The due date starts equal to the issue date; step 3 later moves it by the customer's payment
  // terms.
  d.dueDate = d.issueDate;
  d.year = yearOf(issue);
  d.currency = "AOA";
  d.exchangeRate = 1;
  return d;
}

// Copies total, net and tax from computeTotals. It reads the lines, global discount and
// withholding rate, so those must be set before the call.
void applyTotals(Document& d) {
  const auto totals = documents::computeTotals(d.lines, d.globalDiscountPct, d.withholdingRate);
  d.total = totals.total;
  d.net = totals.net;
  d.tax = totals.tax;
}

}  // namespace

GeneratorInput generatorInput(const companies::Company& company, std::span<const documents::DocumentSeries> series,
                              core::TimePoint now) {
  GeneratorInput in;
  in.companyId = company.id;
  // The seeded companies in their fixed order; the first sells most.
  static const std::vector<std::string> seeded = [] {
    std::vector<std::string> ids;
    for (const auto& c : companies::demoCompanies(core::TimePoint{})) ids.push_back(c.id);
    return ids;
  }();
  const auto it = std::find(seeded.begin(), seeded.end(), in.companyId);
  const int position = it == seeded.end() ? -1 : static_cast<int>(it - seeded.begin());
  // Position picks the catalogue and volume: the first company gets 13 documents a month, the
  // second 6, and every other company 7.
  in.catalogue = sampleCatalogue(position);
  in.monthlyVolume = position == 0 ? 13 : position == 1 ? 6 : 7;
  in.taxRates = company.tax.taxRates;
  in.withholdingRate = company.tax.withholdingRate;
  in.cashVat = company.tax.cashVat;
  in.series = series;
  in.now = now;
  return in;
}

DemoData generateDemoData(const GeneratorInput& in) {
  DemoData out;
  DemoRandom random(in.companyId);
  // The UTC day of now, found with floor, is the last possible issue date.
  const sys_days today = floor<days>(in.now);
  const year_month_day todayYmd{today};
  const int todayDay = static_cast<int>(static_cast<unsigned>(todayYmd.day()));

  // 1. Master data.
  const auto& sampleCustomers = in.catalogue.customers;
  for (std::size_t k = 0; k < sampleCustomers.size(); ++k) {
    const auto& s = sampleCustomers[k];
    const long long ki = static_cast<long long>(k);
    DemoCustomer c;
    c.id = in.companyId + "-c" + std::to_string(k + 1);
    c.name = s.name;
    if (s.nif) c.nif = std::string(*s.nif);
    c.email = s.email;
    c.phone = s.phone;
    c.address = s.address;
    c.city = s.city;
    c.country = "AO";
    c.paymentTermsDays = s.paymentTermsDays;
    c.creditLimit = s.creditLimit;
    // Creation dates step back from 400 days in steps of 17, so customer 0 is 400 days old and
    // customer 10 is 230. Customers from index 11 on are recent: 12 days for index 11, 18 for
    // index 12.
    c.createdAt = isoDate(today - days(k < 11 ? 400 - 17 * ki : 6 * (ki - 9)));
    out.customers.push_back(std::move(c));
  }
  const auto& sampleProducts = in.catalogue.products;
  for (std::size_t k = 0; k < sampleProducts.size(); ++k) {
    const auto& s = sampleProducts[k];
    DemoProduct p;
    p.id = in.companyId + "-i" + std::to_string(k + 1);
    p.code = s.code;
    p.name = s.name;
    p.kind = s.kind;
    p.unit = s.unit;
    p.price = s.price;
    p.taxRateId = s.taxRateId;
    if (s.exemptionCode) p.exemptionCode = std::string(*s.exemptionCode);
    if (s.kind == LineKind::product) {
      p.stock = s.stock.value_or(0);
      // Minimum stock is 12 % of stock, rounded, and never under 5: stock 100 gives 12, and stock
      // 30 gives 5.
      p.minStock = std::max(5.0, core::jsRound(*p.stock * 0.12));
    }
    out.products.push_back(std::move(p));
  }

  // 2. Nothing to sell, or nobody to sell to on credit: no documents.
  std::vector<const DemoCustomer*> withNif;
  const DemoCustomer* consumer = nullptr;
  for (const auto& c : out.customers) {
    // Only the first customer without a NIF becomes the walk-in consumer used for FR sales.
    if (c.nif) {
      withNif.push_back(&c);
    } else if (!consumer) {
      consumer = &c;
    }
  }
  // With no products or no customer with a NIF, only master data is returned.
  if (out.products.empty() || withNif.empty()) return out;

  auto rateOf = [&](const std::string& id) { return documents::rateOfEntry(in.taxRates, id); };

  std::vector<Draft> docs;
  int nextId = 1;
  // One counter numbers every generated id, including receipts and credit notes, as companyId-d1,
  // -d2 and so on.
  auto newId = [&] { return in.companyId + "-d" + std::to_string(nextId++); };

  // 3 and 4. Twelve months of documents, the current one up to today.
  const double volume = in.monthlyVolume;
  const year_month thisMonth = todayYmd.year() / todayYmd.month();
  // From eleven months ago to the current month, oldest first.
  for (int ago = 11; ago >= 0; --ago) {
    const year_month month = thisMonth - months(ago);
    const bool current = ago == 0;
    const int lastDay = current ? todayDay
                                : static_cast<int>(static_cast<unsigned>((month / std::chrono::last).day()));
    // The current month scales volume by the days elapsed, with at least 3: volume 13 on day 12
    // gives 5.2, rounded to 5, so 3 is kept only when larger. Past months grow from 75 % of volume
    // by 3.5 % a month, plus a draw from -2 to 2. For volume 13, eleven months ago starts at 9.75,
    // rounded to 10, and last month at 14.3, rounded to 14.
    const int count = current ? std::max(3, static_cast<int>(core::jsRound(volume * todayDay / 30)))
                              : static_cast<int>(core::jsRound(volume * (0.75 + (11 - ago) * 0.035))) +
                                    random.between(-2, 2);
    for (int i = 0; i < count; ++i) {
      DocumentType type = DocumentType::FT;
      // The current month's first three documents are fixed as FT, FT and FR, so the month has
      // open invoices and a paid FR to show.
      if (current && i < 3) {
        type = i < 2 ? DocumentType::FT : DocumentType::FR;
      } else {
        double r = random.draw() * 94;
        for (const auto& w : kTypeWeights) {
          r -= w.weight;
          if (r <= 0) {
            type = w.type;
            break;
          }
        }
      }
      // The issue day is drawn from 1 to the last day, which in the current month is today.
      const sys_days issue = sys_days(month / random.between(1, lastDay));

      const DemoCustomer* customer = nullptr;
      // Half of the FRs go to the walk-in consumer when one exists; every other document picks a
      // customer with a NIF.
      if (type == DocumentType::FR && random.chance(0.5) && consumer) customer = consumer;
      if (!customer) customer = random.pick(std::span<const DemoCustomer* const>(withNif));

      std::vector<DocumentLine> lines;
      std::set<std::string> drawn;
      const int lineCount = random.between(1, 4);
      for (int j = 0; j < lineCount; ++j) {
        const DemoProduct& p = random.pick(std::span<const DemoProduct>(out.products));
        // A product drawn twice is skipped, so a document has at most lineCount distinct lines.
        if (!drawn.insert(p.id).second) continue;
        DocumentLine l;
        l.id = "l" + std::to_string(lines.size() + 1);
        l.itemId = p.id;
        l.code = p.code;
        l.kind = p.kind;
        l.description = p.name;
        l.unit = p.unit;
        l.unitPrice = p.price;
        if (p.kind == LineKind::service) {
          // Hourly services take 1–24 units and other services 1–6. Goods priced above 20000 take
          // 2–30 units, and cheaper ones 2–120.
          l.quantity = p.unit == "Hora" ? random.between(1, 24) : random.between(1, 6);
        } else {
          l.quantity = p.price > 20000 ? random.between(2, 30) : random.between(2, 120);
        }
        l.discountPct = random.chance(0.12) ? random.pick(kDiscounts) : 0;
        l.taxRate = rateOf(p.taxRateId);
        // Only zero-rate lines carry the product's exemption code.
        if (l.taxRate == 0) l.exemptionCode = p.exemptionCode;
        lines.push_back(std::move(l));
      }
      if (lines.empty()) continue;

      Document d = baseDocument(newId(), type, *customer, issue);
      d.lines = std::move(lines);
      const bool allServices = std::all_of(d.lines.begin(), d.lines.end(),
                                           [](const DocumentLine& l) { return l.kind == LineKind::service; });
      // Withholding applies only to documents made entirely of services, sold to a customer whose
      // NIF has ten characters, when the company's rate is positive.
      if (allServices && customer->nif && customer->nif->size() == 10 && in.withholdingRate > 0) {
        d.withholdingRate = in.withholdingRate;
        d.withholdingType = "II";
      }
      applyTotals(d);
      // Negative payment terms count as zero, so the due date is never before the issue date.
      d.dueDate = isoDate(issue + days(std::max(0, customer->paymentTermsDays)));
      const long long age = (today - issue).count();

      // Status and what was paid. `overdue` is derived on read, so a late document is stored
      // pending or partial.
      d.status = DocumentStatus::pending;
      if (type == DocumentType::FR) {
        d.status = DocumentStatus::paid;
        d.paid = d.total;
      } else if (type == DocumentType::FT || type == DocumentType::ND) {
        // Older FT and ND documents are more likely paid: 94 % past 75 days, 70 % past 30, 40 %
        // past 10, and 15 % otherwise. An unpaid one becomes partial with a 12 % chance, at 30, 50
        // or 60 % of the total.
        const double p = age > 75 ? 0.94 : age > 30 ? 0.7 : age > 10 ? 0.4 : 0.15;
        if (random.chance(p)) {
          d.status = DocumentStatus::paid;
          d.paid = d.total;
        } else if (random.chance(0.12)) {
          d.status = DocumentStatus::partial;
          d.paid = documents::roundMoney(d.total * random.pick(kPartPaid) / 100);
        }
      }
      // One draw decides voiding for every document; the current month keeps all of its own.
      if (random.draw() < 0.03 && !current) {
        d.status = DocumentStatus::void_;
        d.paid = 0;
        d.voidReason = random.pick(kVoidReasons);
      }
      d.agtStatus = agtStatusFor(type, age);
      // A payment method is recorded only when something was paid, so voided documents have none.
      if (d.paid > 0) d.paymentMethod = random.pick(kPaymentMethods);
      d.createdBy = random.pick(kCreators);
      const int hour = random.between(8, 17);
      const int minute = random.between(0, 59);
      d.createdAt = at(issue, hour, minute);
      // A voided document is voided the next day at the same time of day.
      if (d.voidReason) d.voidedAt = at(issue + days(1), hour, minute);
      docs.push_back({std::move(d), issue});
    }
  }

  // 5. Receipts for part of the invoices paid in full.
  const std::size_t generated = docs.size();
  const DocumentType receiptType = documents::receiptTypeFor(in.cashVat);
  for (std::size_t i = 0; i < generated; ++i) {
    if (docs[i].doc.type != DocumentType::FT || docs[i].doc.status != DocumentStatus::paid) continue;
    if (!random.chance(0.55)) continue;
    // The receipt is dated 1–20 days after the invoice and is dropped when that falls after today.
    const sys_days date = docs[i].issue + days(random.between(1, 20));
    if (date > today) continue;
    const Document& ft = docs[i].doc;
    // A minimal customer built from the invoice's copy of the customer data, which is all
    // baseDocument reads.
    DemoCustomer customer{.id = ft.customerId, .name = ft.customerName, .nif = ft.customerNif};
    Document r = baseDocument(newId(), receiptType, customer, date);
    DocumentLine l;
    l.id = "rc-0";
    l.quantity = 1;
    l.unitPrice = ft.total;  // its description names the invoice once numbered
    r.lines = {std::move(l)};
    r.relatedTo = ft.id;
    // The receipt settles the invoice's whole total.
    r.receiptSources = std::vector<documents::ReceiptSource>{{ft.id, ft.total}};
    const std::pair<const Document*, double> settled[] = {{&ft, ft.total}};
    if (auto w = documents::receiptWithholdings(settled); !w.empty()) r.withholdings = std::move(w);
    r.total = documents::roundMoney(ft.total);
    r.paid = r.total;
    // The tax is the invoice's tax scaled by the share settled. With the full total settled it
    // equals the invoice tax, and a zero total gives zero.
    r.tax = ft.total != 0 ? documents::roundMoney(ft.tax * r.total / ft.total) : 0.0;  // the VAT share settled
    r.net = documents::roundMoney(r.total - r.tax);
    r.status = DocumentStatus::paid;
    r.agtStatus = agtStatusFor(receiptType, (today - date).count());
    r.paymentMethod = ft.paymentMethod;
    r.createdBy = ft.createdBy;
    r.createdAt = at(date, 10, 30);
    docs.push_back({std::move(r), date});
  }

  // 6. Credit notes returning part of the first five invoices paid in full.
  int credited = 0;
  // credited counts an invoice even when its note would fall after today and is skipped, so at
  // most five invoices are considered.
  for (std::size_t i = 0; i < generated && credited < 5; ++i) {
    if (docs[i].doc.type != DocumentType::FT || docs[i].doc.status != DocumentStatus::paid) continue;
    ++credited;
    const sys_days date = docs[i].issue + days(random.between(2, 15));
    if (date > today) continue;
    const Document& ft = docs[i].doc;
    DemoCustomer customer{.id = ft.customerId, .name = ft.customerName, .nif = ft.customerNif};
    Document nc = baseDocument(newId(), DocumentType::NC, customer, date);
    DocumentLine l = ft.lines.front();
    // Returns a quarter of the first line's quantity, at least one: 12 units give 3, and 2 units
    // give 1.
    l.quantity = std::max(1.0, core::jsRound(l.quantity / 4));
    nc.lines = {std::move(l)};
    applyTotals(nc);
    nc.status = DocumentStatus::paid;
    nc.paid = nc.total;
    nc.notes = "Devolução parcial de mercadoria.";
    nc.relatedTo = ft.id;
    nc.agtStatus = agtStatusFor(DocumentType::NC, (today - date).count());
    nc.createdBy = ft.createdBy;
    nc.createdAt = at(date, 15, 10);
    docs.push_back({std::move(nc), date});
  }

  // 7. Date order, then numbers per type and year, check codes and AGT's refusals.
  std::stable_sort(docs.begin(), docs.end(), [](const Draft& a, const Draft& b) {
    // Sorts by issue date, then by creation time. The sort is stable, so equal stamps keep their
    // generation order.
    if (a.doc.issueDate != b.doc.issueDate) return a.doc.issueDate < b.doc.issueDate;
    return a.doc.createdAt < b.doc.createdAt;
  });
  // Numbers restart for each pair of document type and year.
  std::map<std::pair<DocumentType, int>, long long> counters;
  std::map<std::string, std::string> fullNumbers;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    Document& d = docs[i].doc;
    // Uses the input's series for that type and year. Without one, the type's code serves as the
    // series and the document is not simulated.
    const auto* series = documents::pickSeries(in.series, d.type, d.year);
    d.series = series ? series->code : std::string(documents::codeOf(d.type));
    d.simulated = series && series->simulated;
    d.number = ++counters[{d.type, d.year}];
    d.fullNumber = documents::formatFullNumber(d.type, d.series, d.year, d.number);
    fullNumbers[d.id] = d.fullNumber;
    // A receipt names the invoice it pays. Its issue date is later than the invoice's, so the
    // invoice is numbered first and its full number is already recorded.
    if (documents::receiptTypes.contains(d.type)) d.lines.front().description = "Pagamento de " + fullNumbers[*d.relatedTo];
    d.hash = documents::documentHash(documents::documentHashText(d.fullNumber, d.issueDate, d.total));
    d.issuedAt = d.createdAt;
    // A document still pending with AGT gets the demo refusal when its sorted index is 3, 14, 25
    // and so on.
    if (d.agtStatus == AgtStatus::pending && i % 11 == 3) {
      d.agtStatus = AgtStatus::error;
      d.agtMessage = kDemoAgtError;
    }
  }
  for (auto& d : docs) out.documents.push_back(std::move(d.doc));

  // 8. Three drafts copied from the latest invoices, the newest dated today.
  std::vector<std::size_t> latestInvoices;
  // Walks back from the newest document to collect up to three FT indices, newest first.
  for (std::size_t i = out.documents.size(); i-- > 0 && latestInvoices.size() < 3;) {
    if (out.documents[i].type == DocumentType::FT) latestInvoices.push_back(i);
  }
  int draftNo = 0;
  for (std::size_t source : latestInvoices) {
    // The draft copied from the newest invoice is dated today, the next one yesterday, and so on.
    const sys_days issue = today - days(draftNo);
    Document d = out.documents[source];
    ++draftNo;
    d.id = in.companyId + "-draft" + std::to_string(draftNo);
    d.year = yearOf(issue);
    const auto* series = documents::pickSeries(in.series, d.type, d.year);
    d.series = series ? series->code : std::string(documents::codeOf(d.type));
    // The copy comes from a numbered invoice, so every issue-time field is cleared: no number,
    // hash, payment, AGT result or voiding remains.
    d.number.reset();
    d.fullNumber = documents::formatFullNumber(d.type, d.series, d.year, std::nullopt);
    d.status = DocumentStatus::draft;
    d.agtStatus = AgtStatus::not_applicable;
    d.agtMessage.reset();
    d.issueDate = isoDate(issue);
    // Drafts are due 30 days after their issue date, whatever the customer's terms.
    d.dueDate = isoDate(issue + days(30));
    d.paid = 0;
    d.hash.reset();
    d.relatedTo.reset();
    d.voidReason.reset();
    d.voidedAt.reset();
    d.paymentMethod.reset();
    d.issuedAt.reset();
    d.simulated = false;
    d.createdAt = at(issue, 9, 0);
    out.documents.push_back(std::move(d));
  }
  // 9. Stock movements start empty: nothing to make.
  return out;
}

}  // namespace nimbora::demodata
