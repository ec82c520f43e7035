#pragma once
// The SAF-T (AO) 1.01_01 file: what buildSaft reads (the company, the period's documents, the
// customers and suppliers, optionally the ledger), the file it writes to a stream and what it
// reports. The builder does no I/O of its own: documents and ledger entries come from sources
// it reads one at a time, as often as it needs, so its memory does not grow with the period.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"
#include "client/customers/customers.hpp"
#include "client/documents/document.hpp"
#include "client/suppliers/suppliers.hpp"

namespace nimbora::saft {

enum class SaftKind { invoicing, accounting, integrated };
std::string_view kindCode(SaftKind kind);  // invoicing, accounting, integrated
std::optional<SaftKind> kindFromCode(std::string_view code);

// The program that writes the file.
struct SoftwareIdentity {
  std::string name = "Nimbora+";
  std::string version = "1.0.0";
  std::string producer = "Tembuka";
  std::string producerTaxId;     // the deployment's producerNif
  std::string validationNumber;  // the deployment's softwareValidationNumber; empty until certified
};

// ---- Sources ----

// The documents the file covers and those it refers to.
class SaftDocuments {
 public:
  virtual ~SaftDocuments() = default;
  // The documents of these types issued from `from` to `to` (inclusive), drafts left out, by
  // issue date, then number (none as 0). Called once per section and pass.
  virtual void each(const std::string& from, const std::string& to, std::span<const documents::DocumentType> types,
                    const std::function<void(const documents::Document&)>& fn) = 0;
  // Any document of the company (a receipt's settled documents, a credit note's original).
  virtual std::optional<documents::Document> find(const std::string& id) = 0;
  virtual std::optional<customers::Customer> customer(const std::string& id) = 0;
};

// Documents and customers held in memory (small companies, tests, the property test).
class SaftDocumentList : public SaftDocuments {
 public:
  SaftDocumentList(std::vector<documents::Document> docs, std::vector<customers::Customer> customers);
  void each(const std::string& from, const std::string& to, std::span<const documents::DocumentType> types,
            const std::function<void(const documents::Document&)>& fn) override;
  std::optional<documents::Document> find(const std::string& id) override;
  std::optional<customers::Customer> customer(const std::string& id) override;

 private:
  std::vector<documents::Document> docs_;  // in file order
  std::vector<customers::Customer> customers_;
};

// The company's documents through the documents service, a page at a time (`pageSize` rows),
// and its customers through the customer service.
class ServiceDocuments : public SaftDocuments {
 public:
  explicit ServiceDocuments(core::Context& ctx, long pageSize = 500) : ctx_(ctx), pageSize_(pageSize) {}
  void each(const std::string& from, const std::string& to, std::span<const documents::DocumentType> types,
            const std::function<void(const documents::Document&)>& fn) override;
  std::optional<documents::Document> find(const std::string& id) override;
  std::optional<customers::Customer> customer(const std::string& id) override;

 private:
  core::Context& ctx_;
  long pageSize_;
};

// ---- The general ledger ----

struct LedgerAccount {
  std::string code;
  std::string name;
  std::optional<std::string> parent;  // the grouping account's code
  bool postable = true;
};

struct LedgerLine {
  std::string account;
  double debit = 0;
  double credit = 0;
};

struct LedgerEntry {
  std::string number;   // "2026/0007"
  std::string date;     // yyyy-mm-dd
  std::string journal;  // ABE, VEN, COM, CXB, DIV, ENC…
  std::string description;
  std::optional<std::string> reference;
  bool manual = false;
  bool closing = false;  // the year-closing entry
  std::vector<LedgerLine> lines;
};

// One company's chart of accounts and the journal entries of one calendar year.
class SaftLedger {
 public:
  virtual ~SaftLedger() = default;
  // In chart order.
  virtual std::vector<LedgerAccount> accounts() = 0;
  // In entry order; called once per pass.
  virtual void eachEntry(const std::function<void(const LedgerEntry&)>& fn) = 0;
};

class SaftLedgerList : public SaftLedger {
 public:
  SaftLedgerList(std::vector<LedgerAccount> accounts, std::vector<LedgerEntry> entries)
      : accounts_(std::move(accounts)), entries_(std::move(entries)) {}
  std::vector<LedgerAccount> accounts() override { return accounts_; }
  void eachEntry(const std::function<void(const LedgerEntry&)>& fn) override {
    for (const auto& e : entries_) fn(e);
  }

 private:
  std::vector<LedgerAccount> accounts_;
  std::vector<LedgerEntry> entries_;
};

// Where the page gets the ledger of a year for the accounting and integrated kinds. The
// accounting area registers its own (services.add<SaftLedgerSource>(…)); this default has none,
// so those kinds carry the invoicing part alone, with their warning.
class SaftLedgerSource {
 public:
  virtual ~SaftLedgerSource() = default;
  virtual std::unique_ptr<SaftLedger> ledger(core::Context& ctx, int year);
};

// ---- The builder ----

struct SaftInput {
  const companies::Company* company = nullptr;
  std::string from, to;  // yyyy-mm-dd
  SaftKind kind = SaftKind::invoicing;
  SoftwareIdentity software;
  std::string createdAt;  // the moment of creation, an ISO timestamp (UTC)
  SaftDocuments* documents = nullptr;
  const std::vector<suppliers::Supplier>* suppliers = nullptr;  // all of the company's
  SaftLedger* ledger = nullptr;  // none: no ledger parts
  // Told the number of source documents written so far, now and then.
  std::function<void(std::size_t)> progress;
};

struct SaftCounts {
  std::size_t invoices = 0, payments = 0, workDocuments = 0, movements = 0, customers = 0, products = 0,
              ledgerAccounts = 0, transactions = 0;
  std::size_t documents() const { return invoices + payments + workDocuments + movements + transactions; }
};

struct SaftResult {
  SaftCounts counts;
  std::vector<std::string> warnings;
};

// Writes the file to `out`. Never fails on data: what cannot be represented is left out and
// reported in the warnings.
SaftResult buildSaft(const SaftInput& input, std::ostream& out);

// "SAFT-AO_{nif}_{from}_{to}.xml"
std::string saftFileName(std::string_view nif, std::string_view from, std::string_view to);

}  // namespace nimbora::saft
