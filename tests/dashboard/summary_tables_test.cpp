// The dashboard's tables, kept by triggers on the documents table, against a recount of the
// documents as they stand, after every kind of write: issue, edit of a draft, payment, receipt,
// credit note, void, deletion, and the demo data written straight into the store.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "client/dashboard/dashboard_store.hpp"
#include "client/documents/document_store.hpp"
#include "tests/documents/inputs.hpp"
#include "tests/support/world.hpp"

namespace nimbora::test {
namespace {

using documents::DocumentInput;
using documents::DocumentType;

// Every table with the sums it keeps: a row whose sums are all 0 counts as absent.
const std::map<std::string, std::vector<std::string>> kTables = {
    {"dashboard_months", {"n", "net_cents", "total_cents", "vat_cents", "nif_net_cents"}},
    {"dashboard_extra_vat", {"n"}},
    {"dashboard_days", {"n", "total_cents"}},
    {"dashboard_methods", {"n", "total_cents"}},
    {"dashboard_customer_years", {"n", "net_cents"}},
    {"dashboard_products", {"n", "quantity_micro", "amount_cents"}},
    {"dashboard_item_months", {"n"}},
    {"dashboard_item_days", {"n"}},
    {"dashboard_due", {"open_n", "open_cents", "unpaid_n", "unpaid_cents"}},
    {"dashboard_customer_open", {"n", "owed_cents"}},
};

// Snapshots every table in kTables as one text line per row, with columns joined by "|", keeping
// only rows where some listed sum is non-zero.
std::map<std::string, std::vector<std::string>> contents(store::Db& db) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [table, sums] : kTables) {
    std::string any;
    // For dashboard_due this builds "open_n <> 0 OR open_cents <> 0 OR unpaid_n <> 0 OR
    // unpaid_cents <> 0".
    for (const auto& s : sums) any += (any.empty() ? "" : " OR ") + s + " <> 0";
    // Ordering by the first three columns lists rows the same way in both snapshots, so the
    // vectors compare element by element.
    soci::rowset<soci::row> rows = db.prepare << "SELECT * FROM " + table + " WHERE " + any + " ORDER BY 1, 2, 3";
    auto& lines = out[table];
    for (const auto& r : rows) {
      std::string line;
      for (std::size_t i = 0; i < r.size(); ++i) {
        const auto& name = r.get_properties(i).get_name();
        // Text columns are taken as they are; the rest go through store::number and
        // std::to_string.
        line += (i ? "|" : "") + (r.get_properties(i).get_data_type() == soci::dt_string
                                      ? r.get<std::string>(i)
                                      : std::to_string(store::number(r, name)));
      }
      lines.push_back(line);
    }
  }
  return out;
}

// The tables as the triggers left them, and as a recount from the documents gives them.
using Contents = std::map<std::string, std::vector<std::string>>;
// first holds what the triggers kept, second what rebuildSummaries recounts from the documents;
// both are read inside one write.
std::pair<Contents, Contents> keptAndRecounted(World& world) {
  std::pair<Contents, Contents> out;
  world.store().write([&](store::Db& db) {
    out.first = contents(db);
    dashboard::rebuildSummaries(db);
    out.second = contents(db);
  });
  return out;
}

// A line tied to an item, with id "l-" plus the item, e.g. "l-i-1", and a description naming the
// item.
documents::DocumentLine product(const std::string& item, double qty, double price, double discount = 0) {
  auto l = line(qty, price);
  l.id = "l-" + item;
  l.itemId = item;
  l.description = "Produto " + item;
  l.discountPct = discount;
  return l;
}

TEST(SummaryTables, EveryWriteKeepsThemEqualToARecount) {
  World world{documentsAlone()};
  // Migrated before any document is written, so every step below goes through the triggers.
  world.store().migrate(dashboard::dashboardSchema());
  auto& docs = world.docs();
  auto& ctx = world.admin();
  // Saving with true issues the document; the steps that pass false leave a draft.
  const auto issue = [&](DocumentInput in) { return docs.save(ctx, in, true); };

  auto ft = input(DocumentType::FT, "2026-03-03");
  ft.dueDate = "2026-03-04";
  // Three of i-1 at 1000 less 10 %, and one of i-2 at 250.
  ft.lines = {product("i-1", 3, 1000, 10), product("i-2", 1, 250)};
  auto fr = input(DocumentType::FR, "2026-03-03", 40);
  fr.currency = "USD";
  // The kept sums must agree with the recount for a foreign currency at rate 900.
  fr.exchangeRate = 900;
  fr.paymentMethod = "Multicaixa";
  fr.lines = {product("i-1", 1, 40)};
  auto stamped = input(DocumentType::FR, "2026-03-04", 500);
  // Stamp duty at 1 % on the first line, an extra tax beside VAT.
  stamped.lines[0].extraTaxes = std::vector<documents::ExtraTax>{{.type = documents::ExtraTaxType::IS, .rate = 1.0}};
  auto fa = input(DocumentType::FA, "2026-03-04", 2000);

  // These ids are filled by earlier steps and read by later ones, so the steps must run in the
  // listed order.
  std::string draftId, ftId, frId, stampedId, faId;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"a draft", [&] { draftId = docs.save(ctx, input(DocumentType::FT, "2026-03-01", 700), false).id; }},
      {"the draft edited",
       [&] {
         auto again = input(DocumentType::FT, "2026-03-02", 900);
         // The same id edits the existing draft: the new date and lines replace the old ones.
         again.id = draftId;
         again.lines = {product("i-3", 2, 450)};
         docs.save(ctx, again, false);
       }},
      {"the draft issued",
       [&] {
         auto again = input(DocumentType::FT, "2026-03-02", 900);
         again.id = draftId;
         again.lines = {product("i-3", 2, 450)};
         issue(again);
       }},
      {"an invoice with discounts, due in the past", [&] { ftId = issue(ft).id; }},
      {"a dollar invoice-receipt", [&] { frId = issue(fr).id; }},
      {"an invoice-receipt with stamp duty", [&] { stampedId = issue(stamped).id; }},
      {"a partial payment", [&] { docs.registerPayment(ctx, ftId, 1000, "Numerário"); }},
      {"a credit note on the invoice",
       [&] {
         auto nc = input(DocumentType::NC, "2026-03-05", 100);
         nc.relatedTo = ftId;
         nc.notes = "Retificação do preço";
         nc.lines = {product("i-1", 1, 100)};
         issue(nc);
       }},
      {"an advance and its credit note",
       [&] {
         faId = issue(fa).id;
         auto nc = input(DocumentType::NC, "2026-03-05", 300);
         nc.relatedTo = faId;
         nc.notes = "Anulação do adiantamento";
         issue(nc);
       }},
      {"a receipt settling the rest",
       [&] {
         // Reads total and paid after the partial payment and the credit note, since both ran in
         // earlier steps.
         const auto open = docs.get(ctx, ftId);
         docs.registerReceipt(ctx, {DocumentType::RG, "c-1", {{ftId, open.total - open.paid - 114}}, "Transferência"});
       }},
      {"the dollar invoice-receipt voided", [&] { docs.voidDocument(ctx, frId, "NIF do cliente errado", true); }},
      {"the stamped one voided", [&] { docs.voidDocument(ctx, stampedId, "NIF do cliente errado", true); }},
      {"a sale that stays", [&] { issue(input(DocumentType::FR, "2026-03-05", 60)); }},
      {"a draft deleted",
       [&] { docs.deleteDraft(ctx, docs.save(ctx, input(DocumentType::FT, "2026-03-05", 10), false).id); }},
  };
  // The tables are checked after every step, so a mismatch names the write that caused it.
  for (const auto& [name, step] : steps) {
    step();
    const auto [kept, recount] = keptAndRecounted(world);
    EXPECT_EQ(kept, recount) << "after " << name;
  }
  // The recount is not empty: the comparison had rows to compare.
  const auto recount = keptAndRecounted(world).second;
  for (const char* table : {"dashboard_months", "dashboard_days", "dashboard_customer_years", "dashboard_products",
                            "dashboard_item_days", "dashboard_due"})
    EXPECT_FALSE(recount.at(table).empty()) << table;
}

TEST(SummaryTables, DemoDataAndTheMigrationOfExistingDocumentsAgreeWithARecount) {
  World world{{.areas = {Area::documents, Area::demodata}}};
  // One company's documents exist before the tables do (the migration fills them), another's
  // are written after (the triggers keep them).
  world.demo().ensureCompanyData("t-kianda", world.clock().now());
  world.store().migrate(dashboard::dashboardSchema());
  world.demo().ensureCompanyData("t-mulemba", world.clock().now());
  const auto [kept, recount] = keptAndRecounted(world);
  EXPECT_EQ(kept, recount);
  for (const auto& [table, rows] : recount) {
    if (table == "dashboard_extra_vat") continue;  // no extra taxes in the demo
    EXPECT_FALSE(rows.empty()) << table;
  }
}

}  // namespace
}  // namespace nimbora::test
