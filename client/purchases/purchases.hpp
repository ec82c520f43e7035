#pragma once
// Purchases: the invoices a company receives from its suppliers. The record, the purchase
// service (registered in core::Services; screens call ctx.services().get<PurchaseService>()),
// the pure rules and the store functions of the `purchases` table.
//
// A line naming a physical product brings that quantity into stock when the purchase is
// registered and takes it out again when it is voided, in the same transaction; a voiding that
// would need stock already sold is refused and changes nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/context.hpp"
#include "client/core/csv.hpp"
#include "client/core/paging.hpp"
#include "client/store/store.hpp"

namespace nimbora::purchases {

// `overdue` is never stored: a stored `pending` purchase due before today reads as overdue.
enum class PurchaseStatus { pending, overdue, paid, void_ };

std::string_view statusCode(PurchaseStatus s);  // "pending", "overdue", "paid", "void"
std::optional<PurchaseStatus> statusFromCode(std::string_view code);
std::string_view statusLabel(PurchaseStatus s);  // "Pendente", "Vencida", "Paga", "Anulada"
std::string_view statusTone(PurchaseStatus s);   // warning, danger, success, neutral

// In the order the payment picker offers them.
const std::vector<std::string>& paymentMethods();

struct PurchaseLine {
  std::string id;  // random UUID
  std::optional<std::string> itemId;  // a product of kind `product`
  std::string description;
  double quantity = 0;   // up to 3 decimals
  double unitPrice = 0;  // without VAT
  double taxRate = 0;    // percent
  bool operator==(const PurchaseLine&) const = default;
};

struct Purchase {
  std::string id;  // "p-" + epoch milliseconds
  std::string supplierId;
  std::string supplierName;  // copied from the supplier when registered
  std::string supplierNif;
  std::string reference;  // the supplier's document number, trimmed
  std::string issueDate;  // yyyy-mm-dd
  std::string dueDate;
  std::vector<PurchaseLine> lines;
  double net = 0, tax = 0, total = 0;
  PurchaseStatus status = PurchaseStatus::pending;  // as read: overdue derived
  std::optional<std::string> paidAt;
  std::optional<std::string> paymentMethod;
  std::optional<std::string> voidReason;
  std::optional<std::string> notes;
  std::string createdAt;  // ISO timestamp
  bool operator==(const Purchase&) const = default;
};

struct NewPurchase {
  std::string supplierId;
  std::string reference;
  std::string issueDate;
  std::string dueDate;
  std::vector<PurchaseLine> lines;
  std::optional<std::string> notes;
};

struct PurchaseFilter {
  std::optional<std::string> supplierId;
  std::optional<PurchaseStatus> status;  // on the derived status
  std::optional<std::string> from, to;   // issue dates, inclusive
};

// Sort fields: issueDate (default), reference, supplierName, dueDate, tax, total, status.
struct PurchaseSort {
  std::string field = "issueDate";
  bool desc = true;
};

struct PurchaseSummary {
  int count = 0;          // not void
  double tax = 0;         // VAT paid over the purchases not void
  double total = 0;       // total of the purchases not void
  double open = 0;        // still to pay: pending and overdue
  double overdue = 0;     // of which overdue
  int overdueCount = 0;
  bool operator==(const PurchaseSummary&) const = default;
};

class PurchaseService {
 public:
  virtual ~PurchaseService() = default;
  // All matching purchases, newest issue date first (then newest created).
  virtual std::vector<Purchase> list(core::Context& ctx, const PurchaseFilter& filter) = 0;
  virtual core::Page<Purchase> page(core::Context& ctx, const PurchaseFilter& filter, const PurchaseSort& sort,
                                    core::PageRequest request) = 0;
  // AppError not_found "Compra não encontrada.".
  virtual Purchase get(core::Context& ctx, const std::string& id) = 0;
  // The stored purchase. Needs items.write or documents.create. AppError validation with the
  // first rule broken, or duplicate for a reference the supplier already has on a purchase
  // that is not void.
  virtual Purchase create(core::Context& ctx, const NewPurchase& input) = 0;
  virtual Purchase markPaid(core::Context& ctx, const std::string& id, const std::string& method) = 0;
  // Takes the purchase's stock out again (insufficient_stock when it has gone).
  virtual Purchase void_(core::Context& ctx, const std::string& id, const std::string& reason) = 0;
};

// Journal entries of purchases. The accounting area registers it
// (services.add<PurchasePostingHook>(…)); it runs inside the purchase's transaction after the
// write of a purchase registered, paid or voided.
class PurchasePostingHook {
 public:
  virtual ~PurchasePostingHook() = default;
  virtual void onChanged(store::Db& db, const core::Context& ctx, const std::string& tenantId,
                         const std::string& purchaseId) = 0;
};

// ---- Rules (pure) ----

// The status as read on `today`: a stored pending purchase due before today is overdue.
PurchaseStatus derivedStatus(PurchaseStatus stored, const std::string& dueDate, const std::string& today);
// Net, tax and total of the lines through the documents' totals engine (unit "Un", no discounts,
// no withholding).
struct PurchaseTotals {
  double net = 0, tax = 0, total = 0;
};
PurchaseTotals purchaseTotals(const std::vector<PurchaseLine>& lines);
// The first rule the input breaks that needs no store (reference, dates, lines), or none.
std::optional<std::string> inputProblem(const NewPurchase& input);
// What the new-purchase form still lacks, as its "Falta:" items in the form's order ("escolha o
// fornecedor", …); a quantity or price that is not a number counts as missing.
std::vector<std::string> missingBeforeSave(const NewPurchase& input);
// Whether the form may be sent: nothing missing, the date set and no negative price.
bool readyToSave(const NewPurchase& input);
// "Falta: a; b." for the items, "" for none.
std::string missingText(const std::vector<std::string>& items);
// The due date a supplier's payment terms give from the purchase date; "" for a date that is
// not yyyy-mm-dd.
std::string dueDateFor(const std::string& issueDate, int termsDays);
// The reference as compared for duplicates: trimmed, lower case.
std::string referenceKey(std::string_view reference);
bool matchesFilter(const Purchase& p, const PurchaseFilter& filter);
// Sorted by the field, then creation time and id in the same direction.
std::vector<Purchase> sortedPurchases(std::vector<Purchase> rows, const PurchaseSort& sort);
PurchaseSummary summarize(const std::vector<Purchase>& purchases);

// ---- Foreign-services file (for the tax authority's manual submission) ----

// A service line bought from a supplier outside Angola.
struct ForeignServiceRow {
  std::string date;  // the purchase's issue date
  std::string supplierName;
  std::string countryName;
  std::string countryCode;
  std::string taxId;  // the NIF copied on the purchase
  std::string reference;
  std::string description;
  double value = 0;  // quantity × unit price, to the cent
  double taxRate = 0;
  bool operator==(const ForeignServiceRow&) const = default;
};
struct SupplierCountry {
  std::string supplierId;
  std::string country;  // "" counts as AO
};
// One row per line without a product of every purchase not void, dated from–to (inclusive),
// whose supplier's country is not AO; in the order of the list.
std::vector<ForeignServiceRow> foreignServices(const std::vector<Purchase>& purchases,
                                               const std::vector<SupplierCountry>& suppliers, const std::string& from,
                                               const std::string& to);
// "servicos-estrangeiro-{from}-{to}.csv" with its header row.
core::Download foreignServicesCsv(const std::string& from, const std::string& to,
                                  const std::vector<ForeignServiceRow>& rows);
// The first and the last day of the calendar month before today's.
std::pair<std::string, std::string> previousMonth(const std::string& today);

// ---- Store (inside the caller's transaction) ----

const store::MigrationSet& purchasesSchema();
void insertPurchase(store::Db& db, const std::string& tenantId, const Purchase& p);
// Writes status, payment and void fields.
void updatePurchaseState(store::Db& db, const std::string& tenantId, const Purchase& p);
// As stored: the status is never `overdue`.
std::optional<Purchase> findPurchase(store::Db& db, const std::string& tenantId, const std::string& id);
// Every purchase of the company (the supplier's only, when given), stored status, newest first.
std::vector<Purchase> loadPurchases(store::Db& db, const std::string& tenantId,
                                    const std::optional<std::string>& supplierId = std::nullopt);

}  // namespace nimbora::purchases
