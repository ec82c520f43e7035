#pragma once
// Customers: the record, the customer service (registered in core::Services; screens and other
// areas call ctx.services().get<customers::CustomerService>()), the tax-number rules other
// areas share, the current account ("conta corrente") computation and the store function the
// demo data generator writes rows with.
//
// Quick customer form for the document editor (fragment routes, module invoicing):
//   GET  /clientes/novo-rapido   the content of a dialog: a <form> with the short customer form
//                                (name, country, NIF, phone, e-mail, city, address) and the
//                                buttons "Cancelar" (closes the nearest <dialog>) and
//                                "Guardar cliente". Put it inside your own <dialog> (e.g.
//                                hx-get into its body) and open it.
//   POST /clientes/novo-rapido   the form posts itself here (hx-post, swaps itself). On a
//                                validation or save error it answers the form again (200) with
//                                the messages. On success it answers an empty body (204-like 200)
//                                with the header
//                                  HX-Trigger: {"customerCreated":{"id":"…","name":"…","nif":"…"|null}}
//                                and the editor listens for "customerCreated" (document.body),
//                                takes the customer and closes its dialog.
// Without permission customers.write both answer 403 with the usual message.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/core/context.hpp"
#include "client/core/paging.hpp"
#include "client/documents/document.hpp"
#include "client/store/store.hpp"

namespace nimbora::customers {

// The tax number the tax-authority outputs send for a final consumer.
inline constexpr const char* kConsumerNif = "999999999";
inline constexpr const char* kConsumerName = "Consumidor Final";

struct Customer {
  std::string id;
  std::string name;
  std::optional<std::string> nif;  // none: final consumer
  std::string email;
  std::string phone;
  std::string address;
  std::string city;
  std::string country = "AO";
  int paymentTermsDays = 0;  // 0: "Pronto pagamento"
  double creditLimit = 0;    // kwanza; 0: no limit
  std::optional<double> vatWithholdingPct;  // 50 or 100; absent when 0
  std::optional<bool> withholds;            // none: automatic (withholdsAtSource)
  std::optional<std::string> notes;
  std::string createdAt;  // yyyy-mm-dd
  double balance = 0;     // only in results of page and list
  bool operator==(const Customer&) const = default;
};

// What update changes: absent fields stay as they are.
struct CustomerPatch {
  std::optional<std::string> name;
  // Absent: unchanged; present and empty (or blank): becomes a final consumer.
  std::optional<std::string> nif;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> country;
  std::optional<int> paymentTermsDays;
  std::optional<double> creditLimit;
  std::optional<double> vatWithholdingPct;           // 0 removes it
  std::optional<std::optional<bool>> withholds;      // inner none: automatic
  std::optional<std::string> notes;                  // empty removes them
};

struct CustomerStats {
  long long total = 0;
  long long recent = 0;
  long long withPhone = 0;
};

struct CustomerSort {
  std::string id;  // name, nif, city, phone, email, paymentTermsDays; others sort by name
  bool desc = false;
};

struct CustomerPageRequest {
  long page = 0;  // from 0
  long pageSize = 25;
  std::optional<CustomerSort> sort;  // none: name ascending
};

using CustomerPage = core::Page<Customer>;

struct StatementEntry {
  std::string id;  // document id
  std::string date;
  std::string documentNumber;
  std::string description;  // "Venda", "Recebimento", "Nota de crédito"
  double debit = 0;
  double credit = 0;
  double balance = 0;  // running, after this line
};

struct StatementBalance {
  double invoiced = 0;
  double paid = 0;
  double outstanding = 0;
  double overdue = 0;
};

struct Statement {
  std::vector<StatementEntry> entries;
  StatementBalance balance;
};

class CustomerService {
 public:
  virtual ~CustomerService() = default;

  // Matching customers (name, NIF or city contain the text, case-insensitively) with `balance`,
  // one page, `total` = all matches.
  virtual CustomerPage page(core::Context& ctx, const std::string& search, const CustomerPageRequest& request) = 0;
  // Over customers with a NIF.
  virtual CustomerStats stats(core::Context& ctx) = 0;
  // All matching customers with `balance`, by name then id.
  virtual std::vector<Customer> list(core::Context& ctx, const std::string& search = {}) = 0;
  // Every customer by name then id, for a chooser: no `balance`, which costs a sum over the
  // company's documents per customer.
  virtual std::vector<Customer> choices(core::Context& ctx) { return list(ctx); }
  // The company's oldest customer without a NIF, created ("Consumidor Final") when none.
  virtual Customer ensureConsumer(core::Context& ctx) = 0;
  // AppError not_found "Cliente não encontrado.".
  virtual Customer get(core::Context& ctx, const std::string& id) = 0;
  // The stored customer. AppError validation (bad input) or duplicate
  // "Já existe um cliente com este NIF.".
  virtual Customer create(core::Context& ctx, const Customer& customer) = 0;
  virtual Customer update(core::Context& ctx, const std::string& id, const CustomerPatch& patch) = 0;
  // Adds every customer of `batch` or none (the spreadsheet import's batches): each gets the id
  // "c-imp-" and a random UUID, today's creation date and country AO when it has none. The first
  // refusal (validation, or duplicate "Já existe um cliente com o NIF {nif}.") leaves nothing.
  virtual std::vector<Customer> createMany(core::Context& ctx, const std::vector<Customer>& batch) = 0;
  virtual Statement statement(core::Context& ctx, const std::string& customerId) = 0;
};

// ---- Tax numbers, countries and withholding (pure) ----

// Input filter: AO removes white space, dots, hyphens and slashes; other countries only white
// space; then upper case.
std::string normalizeNif(std::string_view nif, std::string_view country);
// 10 digits (companies) or 9 digits, 2 letters, 3 digits (persons), after trim and upper case.
bool isValidAngolanNif(std::string_view nif);
// A letter or digit, then 1 to 49 letters, digits, ".", "/" or "-", after trim and upper case.
bool isValidForeignTaxId(std::string_view taxId);
// 10 digits starting with 5, after trim.
bool isCompanyNif(std::string_view nif);

struct Country {
  std::string_view code;
  std::string_view name;
};
// In the order of the country picker.
std::span<const Country> countries();
// Two letters are the code (upper-cased); otherwise a name of the list, compared without
// accents and case; no match: "AO".
std::string normalizeCountry(std::string_view text);
// The list's name for the normalised code, else the input itself.
std::string countryName(std::string_view text);

// Whether a customer withholds income tax at source on services: `withholds` when set, else
// automatic (country AO and a company NIF).
bool withholdsAtSource(const std::optional<bool>& withholds, std::string_view country,
                       const std::optional<std::string>& nif);

struct WithholdingAtSource {
  bool withholds = false;
  double rate = 0;   // 6.5 when it withholds
  std::string type;  // "II" when the company's own NIF is a company NIF, else "IRT"
};
WithholdingAtSource withholdingAtSource(std::string_view tenantNif, const Customer& customer);

// The first customer other than `exceptId` whose NIF equals `nif` (trimmed, upper-cased); none
// for input shorter than 9 characters.
std::optional<Customer> findDuplicateNif(CustomerService& service, core::Context& ctx, std::string_view nif,
                                         std::string_view exceptId = {});

// The current account over a customer's documents; `today` (yyyy-mm-dd) decides what is overdue.
Statement computeStatement(std::vector<documents::Document> docs, const std::string& today);

// ---- JSON (client shape) ----

nlohmann::json toJson(const Customer& customer);
Customer customerFromJson(const nlohmann::json& value);

// ---- Store (inside the caller's transaction) ----

const store::MigrationSet& customersSchema();
// Writes the whole record as given (id, createdAt and all; nif trimmed and upper-cased, empty as
// null). The demo data generator uses it; the table refuses a NIF the company already has.
void insertCustomer(store::Db& db, const std::string& tenantId, const Customer& customer);

}  // namespace nimbora::customers
