// buildSaft: the SAF-T (AO) file, written as a stream. A first pass over each section collects
// what comes before it in the file (customers, products, the tax table, counts and control
// sums); a second pass writes the documents. What is kept between passes grows with the
// distinct customers, products and rates, never with the number of documents.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"
#include "client/saft/saft.hpp"
#include "client/agt/agt_document.hpp"
#include "client/saft/values.hpp"
#include "client/saft/xml_writer.hpp"

namespace nimbora::saft {

using documents::Document;
using documents::DocumentLine;
using documents::DocumentStatus;
using documents::DocumentType;
using documents::roundMoney;

namespace {

// Builder::run turns a SaftInput into one AuditFile. The collect methods fill the customer,
// product, tax, balance and journal tables and the section counts and totals. The write methods
// then emit Header, MasterFiles, GeneralLedgerEntries and SourceDocuments in that order, using
// those tables and a second walk of the documents and ledger. Section counts come from the first
// walk, so both walks must see and skip the same records: credit notes on FA, receipts without a
// source, and ledger entries without both sides. Repeated lookups are cached in members, and
// several helpers return views into reused scratch strings that stay valid only until their next
// call.
constexpr DocumentType kSales[] = {DocumentType::FT, DocumentType::FR, DocumentType::GF, DocumentType::FG,
                                   DocumentType::AC, DocumentType::ND, DocumentType::NC, DocumentType::AF,
                                   DocumentType::TV};
// Receipt types: each is written only when settledBy finds every document it settles.
constexpr DocumentType kPayments[] = {DocumentType::RC, DocumentType::RG, DocumentType::AR};
constexpr DocumentType kWork[] = {DocumentType::PP, DocumentType::OR};
constexpr DocumentType kMovements[] = {DocumentType::GR, DocumentType::GT};
// FA documents are never written. collectInvoicing only gathers their ids so that credit notes
// against them can be left out of both passes.
constexpr DocumentType kAdvances[] = {DocumentType::FA};

// Namespace attribute of the root AuditFile element.
constexpr const char* kNamespace = "urn:OECD:StandardAuditFile-Tax:AO_1.01_01";
// How often the progress callback hears of the documents written.
constexpr std::size_t kProgressEvery = 200;

// Amounts of one line after both discounts. settlement is everything the discounts removed from
// quantity times price.
struct LineValues {
  double base = 0;
  double tax = 0;
  double settlement = 0;
};

// Each step rounds before the next one, so totals built from these match line by line. Example:
// quantity 3, price 10, line discount 10%, global discount 5%, rate 14. Gross is 30, net is 27,
// base is 25.65, tax is roundTax(3.591), and settlement is 30 − 25.65 = 4.35.
LineValues lineValues(const DocumentLine& l, double globalDiscountPct) {
  const double gross = roundMoney(l.quantity * l.unitPrice);
  const double net = roundMoney(gross * (1 - l.discountPct / 100));
  LineValues v;
  v.base = roundMoney(net * (1 - globalDiscountPct / 100));
  v.tax = documents::roundTax(v.base * l.taxRate / 100);
  v.settlement = roundMoney(gross - v.base);
  return v;
}

struct Sums {
  double net = 0;
  double tax = 0;
  double gross = 0;
};

// Adds the already-rounded line values and rounds the sums once more. Gross comes from the rounded
// net and tax, not from the lines. writeInvoice repeats this sum inline, so the two must change
// together.
Sums documentSums(const Document& d) {
  double base = 0, tax = 0;
  for (const auto& l : d.lines) {
    const LineValues v = lineValues(l, d.globalDiscountPct);
    base += v.base;
    tax += v.tax;
  }
  Sums s;
  s.net = roundMoney(base);
  s.tax = roundMoney(tax);
  s.gross = roundMoney(s.net + s.tax);
  return s;
}

bool voided(const Document& d) { return d.status == DocumentStatus::void_; }

// An absent optional reads as an empty string.
std::string text(const std::optional<std::string>& v) { return v.value_or(std::string()); }

// core::isBlank without its trimmed copy when the text starts with a visible ASCII character, as
// codes and numbers do.
bool blank(std::string_view s) {
  // A first byte between space and DEL (both excluded) proves the text is not blank, so isBlank
  // runs only for empty text, leading whitespace or non-ASCII.
  if (!s.empty() && s.front() > ' ' && s.front() < 0x7F) return false;
  return core::isBlank(s);
}

// Finds a std::string key by a string_view.
struct TextHash {
  using is_transparent = void;
  // is_transparent together with std::equal_to<> lets productIndex_ find a std::string key from a
  // string_view without building a string.
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One record per distinct SAF-T customer id, kept in first-seen order, with every text already
// folded to its limit, so MasterFiles writes them unchanged.
struct CustomerRecord {
  std::string id, taxId, name, address, city, country, phone, email;
  bool selfBilling = false;
};

// type is "S", "P" or "O", and code is the folded product code that also keys productIndex_.
struct ProductRecord {
  std::string type, code, description;
};

// A tax table row. A row is added only when its code and rate pair is new.
struct TaxEntry {
  std::string code;
  double rate = 0;
};

// Everything about a document that the file takes from elsewhere.
class Builder {
 public:
  // Dereferences in.company, so a company is required. The input is held by reference and must
  // outlive the builder.
  Builder(const SaftInput& in, std::ostream& out) : in_(in), company_(*in.company), xml_(out) {}

  // Collection runs before any output because Header, MasterFiles and every section's count and
  // totals come from it.
  SaftResult run() {
    const bool hasLedger = in_.ledger != nullptr;
    kind_ = in_.kind;
    // Accounting or integrated output without a ledger falls back to invoicing only, with a
    // warning, and the header then reports basis "F".
    if (kind_ != SaftKind::invoicing && !hasLedger) {
      result_.warnings.push_back("Sem razão geral: o ficheiro leva só a faturação.");
      kind_ = SaftKind::invoicing;
    }
    // Integrated sets both flags, accounting only the ledger, and invoicing only the documents.
    invoicing_ = kind_ != SaftKind::accounting;
    ledger_ = kind_ != SaftKind::invoicing;

    if (invoicing_) collectInvoicing();
    if (ledger_) collectLedger();

    xml_.declaration();
    xml_.open("AuditFile", kNamespace);
    writeHeader();
    writeMasterFiles();
    if (ledger_) writeLedgerEntries();
    if (invoicing_) writeSourceDocuments();
    xml_.close();
    xml_.flush();
    // Customers and products are counted after writing, from the tables the first pass built.
    result_.counts.customers = customers_.size();
    result_.counts.products = products_.size();
    // A last progress call reports the full total, which the every-200 ticks usually miss.
    if (in_.progress) in_.progress(written_);
    return std::move(result_);
  }

 private:
  // ---- Reading ----

  void each(std::span<const DocumentType> types, const std::function<void(const Document&)>& fn) {
    // Walks the documents of the given types within the input's from–to period. Each section is
    // walked twice, once to collect and once to write.
    in_.documents->each(in_.from, in_.to, types, fn);
  }

  // A credit note whose related document is a collected FA. advances_ must be filled first, which
  // is why collectInvoicing walks kAdvances before kSales.
  bool advanceCorrection(const Document& d) const {
    return d.type == DocumentType::NC && d.relatedTo && advances_.contains(*d.relatedTo);
  }

  // The customer's SAF-T id for a document, its record made on first sight.
  const std::string& customerIdOf(const Document& d) {
    // The cache key is the document's customer id, a newline, then its NIF, so "ab"+"c" and
    // "a"+"bc" do not collide. The stored customer is then fetched once per distinct pair.
    std::string& key = keyScratch_;
    key.assign(d.customerId).push_back('\n');
    if (d.customerNif) key.append(*d.customerNif);
    if (auto it = idByDocumentCustomer_.find(key); it != idByDocumentCustomer_.end()) return it->second;

    std::optional<customers::Customer> record;
    if (!d.customerId.empty()) record = in_.documents->customer(d.customerId);
    // The document's NIF wins and the stored customer's NIF is the fallback. Without either, every
    // such document shares the consumer id "CF".
    std::string nif = core::jsTrim(text(d.customerNif));
    if (nif.empty() && record && record->nif) nif = core::jsTrim(*record->nif);
    std::string id = nif.empty() ? std::string("CF") : saftText(nif, 30);

    // The first document to reach a given id fixes its record. Later documents with the same NIF
    // but other names or addresses change nothing.
    if (!customerIndex_.contains(id)) {
      CustomerRecord c;
      c.id = id;
      c.taxId = nif.empty() ? std::string(customers::kConsumerNif) : saftText(nif, 30);
      c.name = nif.empty() ? std::string(customers::kConsumerName)
                           : saftText(record && !core::isBlank(record->name) ? record->name : d.customerName, 200);
      c.address = saftText(record ? record->address : std::string(), 250);
      c.city = saftText(record ? record->city : std::string(), 50);
      std::string country = record ? core::upper(core::jsTrim(record->country)) : std::string();
      // Only a two-letter code after trimming and upper-casing is kept. Anything else, including
      // no stored customer, becomes "AO".
      c.country = country.size() == 2 ? country : "AO";
      if (record) {
        c.phone = saftText(record->phone, 20, "");
        c.email = saftText(record->email, 255, "");
      }
      // Taken from the document that created the record, so it is 1 only when that first document
      // is AF.
      c.selfBilling = d.type == DocumentType::AF;
      customerIndex_.emplace(id, customers_.size());
      customers_.push_back(std::move(c));
    }
    // The key is copied because keyScratch_ is reused. The returned reference stays valid
    // afterwards, because unordered_map does not move its elements on insertion.
    return idByDocumentCustomer_.emplace(std::string(key), std::move(id)).first->second;
  }

  // The AGT code of a rate: a handful of rates serve every line of the file.
  const std::string& taxCodeOf(double rate) {
    // Linear search with exact double equality over the few rates seen so far. The returned
    // reference points into a vector, so it may dangle after a later call adds a new rate, and
    // callers use it at once.
    for (const auto& [r, code] : taxCodes_)
      if (r == rate) return code;
    taxCodes_.emplace_back(rate, agt::agtTaxCode(rate, company_));
    return taxCodes_.back().second;
  }

  // The line's product code, valid until the next call.
  std::string_view productCodeOf(const DocumentLine& l) {
    // Precedence is the line code, then the item id, then the description, each skipped when
    // blank. The result is folded to 60 characters with "ART" as the fallback, in codeScratch_.
    const std::string_view raw = l.code && !blank(*l.code)         ? std::string_view(*l.code)
                                 : l.itemId && !blank(*l.itemId) ? std::string_view(*l.itemId)
                                                                           : std::string_view(l.description);
    return saftTextView(raw, 60, "ART", codeScratch_);
  }

  // The folded mention of an exemption code, "Isento" for an unknown one: a handful serve the file.
  std::string_view exemptionReasonOf(std::string_view code) {
    // Cached by code. The view points into exemptionReasons_ and can move when a later new code
    // grows the vector, so callers use it immediately.
    for (const auto& [c, reason] : exemptionReasons_)
      if (c == code) return reason;
    const auto* known = documents::findExemptionCode(code);
    exemptionReasons_.emplace_back(std::string(code), known ? saftText(known->mention, 60) : std::string("Isento"));
    return exemptionReasons_.back().second;
  }

  // The payment mechanism of the document's method: most documents repeat the one before.
  std::string_view paymentCodeOf(const Document& d) {
    // One-entry cache. An absent method reads as an empty view, and the optional tells "nothing
    // cached yet" apart from a cached empty method.
    const std::string_view method = d.paymentMethod ? std::string_view(*d.paymentMethod) : std::string_view();
    if (!lastMethod_ || *lastMethod_ != method) {
      lastMethod_ = std::string(method);
      lastMechanism_ = paymentMechanismCode(method);
    }
    return lastMechanism_;
  }

  // Registers each line's product on first sight of its code, using that line's kind and
  // description, and records the line's tax code and rate pair.
  void collectLines(const Document& d) {
    for (const auto& l : d.lines) {
      const std::string_view code = productCodeOf(l);
      if (!productIndex_.contains(code)) {
        ProductRecord p;
        p.type = l.kind == documents::LineKind::service ? "S" : l.kind == documents::LineKind::product ? "P" : "O";
        p.code = code;
        p.description = saftText(l.description, 200);
        productIndex_.emplace(p.code, products_.size());
        products_.push_back(std::move(p));
      }
      // Used before the next taxCodeOf call, which could invalidate the reference.
      const std::string& taxCode = taxCodeOf(l.taxRate);
      const bool known = std::any_of(taxes_.begin(), taxes_.end(),
                                     [&](const TaxEntry& t) { return t.code == taxCode && t.rate == l.taxRate; });
      if (!known) taxes_.push_back({taxCode, l.taxRate});
    }
  }

  // The documents a receipt settles with the amounts, or none when one of them is missing.
  std::optional<std::vector<std::pair<Document, double>>> settledBy(const Document& r) {
    // Listed sources take precedence, and one unfound source rejects the whole receipt. Otherwise
    // the single related document is credited with the receipt's full total. Found documents are
    // copied into the result.
    std::vector<std::pair<Document, double>> out;
    if (r.receiptSources && !r.receiptSources->empty()) {
      for (const auto& s : *r.receiptSources) {
        auto doc = in_.documents->find(s.documentId);
        if (!doc) return std::nullopt;
        out.emplace_back(std::move(*doc), s.amount);
      }
      return out;
    }
    if (!r.relatedTo || r.relatedTo->empty()) return std::nullopt;
    auto doc = in_.documents->find(*r.relatedTo);
    if (!doc) return std::nullopt;
    out.emplace_back(std::move(*doc), r.total);
    return out;
  }

  void collectInvoicing() {
    // FA ids must be known before the sales walk, because advanceCorrection reads them.
    std::size_t fa = 0;
    each(kAdvances, [&](const Document& d) {
      advances_.insert(d.id);
      ++fa;
    });
    if (fa > 0) {
      result_.warnings.push_back(std::to_string(fa) +
                                 " fatura(s) de adiantamento (FA) não constam do SAF-T: o tipo não existe em "
                                 "InvoiceType do esquema 1.01_01.");
    }
    // Voided documents are counted and their customers and products registered, but only
    // non-voided ones add to the totals. Credit notes go to TotalDebit and every other sales type
    // to TotalCredit.
    each(kSales, [&](const Document& d) {
      if (advanceCorrection(d)) return;
      ++result_.counts.invoices;
      customerIdOf(d);
      collectLines(d);
      if (!voided(d)) {
        const double net = documentSums(d).net;
        if (d.type == DocumentType::NC) salesDebit_ += net;
        else salesCredit_ += net;
        const bool extra = std::any_of(d.lines.begin(), d.lines.end(),
                                       [](const DocumentLine& l) { return l.extraTaxes && !l.extraTaxes->empty(); });
        if (extra) {
          result_.warnings.push_back(d.fullNumber +
                                     ": tem outros impostos (IS/IEC/CEOC) que o SAF-T (AO) 1.01 não representa por "
                                     "linha; o TaxPayable inclui só o IVA.");
        }
      }
    });
    // A receipt settledBy rejects is neither counted nor registered. writePayment skips it the
    // same way, so NumberOfEntries matches.
    each(kPayments, [&](const Document& d) {
      if (!settledBy(d)) {
        result_.warnings.push_back("Recibo " + d.fullNumber + " sem documento de origem: não consta do SAF-T.");
        return;
      }
      ++result_.counts.payments;
      customerIdOf(d);
      // Uses the receipt's stored net rather than recomputing from lines.
      if (!voided(d)) paymentsCredit_ += d.net;
    });
    each(kWork, [&](const Document& d) {
      ++result_.counts.workDocuments;
      customerIdOf(d);
      collectLines(d);
      if (!voided(d)) workCredit_ += documentSums(d).net;
    });
    // Line counts and quantities include voided movements.
    each(kMovements, [&](const Document& d) {
      ++result_.counts.movements;
      customerIdOf(d);
      collectLines(d);
      movementLines_ += d.lines.size();
      for (const auto& l : d.lines) movementQuantity_ += l.quantity;
    });
    // With no document lines at all, the tax table still gets one row, code "NOR" at rate 14.
    if (taxes_.empty()) taxes_.push_back({"NOR", 14});
  }

  // ---- The ledger ----

  static bool lacksSide(const LedgerEntry& e) {
    // True unless some line has a positive debit and some line has a positive credit. An entry
    // with no lines lacks both sides.
    bool debit = false, credit = false;
    for (const auto& l : e.lines) {
      debit = debit || l.debit > 0;
      credit = credit || l.credit > 0;
    }
    return !(debit && credit);
  }

  // Account balances include every entry, even those then skipped for lacking a side. Journals are
  // kept in first-seen order, and each journal drives one walk of the ledger when writing.
  void collectLedger() {
    accounts_ = in_.ledger->accounts();
    result_.counts.ledgerAccounts = accounts_.size();
    in_.ledger->eachEntry([&](const LedgerEntry& e) {
      for (const auto& l : e.lines) {
        auto& b = balances_[l.account];
        b.closing += l.debit - l.credit;
        // Only entries in journal "ABE" feed the opening balance, while closing takes every entry,
        // ABE included.
        if (e.journal == "ABE") b.opening += l.debit - l.credit;
      }
      if (lacksSide(e)) {
        result_.warnings.push_back("Lançamento " + e.number + " sem débito e crédito: não consta do SAF-T.");
        return;
      }
      ++result_.counts.transactions;
      for (const auto& l : e.lines) {
        ledgerDebit_ += l.debit;
        ledgerCredit_ += l.credit;
      }
      if (std::find(journals_.begin(), journals_.end(), e.journal) == journals_.end()) journals_.push_back(e.journal);
    });
  }

  // ---- Writing ----

  void leaf(std::string_view name, std::string_view value) { xml_.leaf(name, value); }
  // The builder's own codes and constants, which have nothing to escape.
  void fixedLeaf(std::string_view name, std::string_view value) { xml_.plainLeaf(name, value); }
  // saftText of the value, without a copy when it needs no folding.
  void textLeaf(std::string_view name, std::string_view value, std::size_t max,
                std::string_view fallback = "Desconhecido") {
    // The folded text lives in scratch_ only until the next textLeaf, so any other view kept
    // across calls needs its own scratch.
    xml_.leaf(name, saftTextView(value, max, fallback, scratch_));
  }
  void optionalTextLeaf(std::string_view name, std::string_view value, std::size_t max) {
    xml_.optionalLeaf(name, saftTextView(value, max, "", scratch_));
  }
  void moneyLeaf(std::string_view name, double v) {
    xml_.leafWith(name, kNumberChars, [v](char* p) { return writeMoney(p, v); });
  }
  // An amount roundMoney gave already.
  void centsLeaf(std::string_view name, double rounded) {
    // Takes a value already rounded, unlike moneyLeaf, which is given raw sums and products.
    xml_.leafWith(name, kNumberChars, [rounded](char* p) { return writeCents(p, rounded); });
  }
  void numberLeaf(std::string_view name, double v) {
    xml_.leafWith(name, kNumberChars, [v](char* p) { return writeNumber(p, v); });
  }
  void countLeaf(std::string_view name, std::size_t n) {
    // 20 characters fit the largest 64-bit size_t, which has 20 digits.
    xml_.leafWith(name, 20, [n](char* p) { return std::to_chars(p, p + 20, n).ptr; });
  }
  // saftDateTime's text.
  void dateTimeLeaf(std::string_view name, std::string_view value) {
    // A value of 10 characters or fewer is taken as a date and gets midnight appended. A longer
    // one is cut to the 19 characters of YYYY-MM-DDTHH:MM:SS.
    if (value.size() <= 10) xml_.leaf(name, value, "T00:00:00");
    else xml_.leaf(name, value.substr(0, 19));
  }

  // Counts every written invoice, movement, work document, payment and ledger transaction, and
  // reports every 200th.
  void tick() {
    ++written_;
    if (in_.progress && written_ % kProgressEvery == 0) in_.progress(written_);
  }

  void writeHeader() {
    const auto& id = company_.identity;
    xml_.open("Header");
    leaf("AuditFileVersion", "1.01_01");
    textLeaf("CompanyID", id.nif, 50);
    textLeaf("TaxRegistrationNumber", id.nif, 15);
    // Accounting gives "C", integrated gives "I", and invoicing gives "F".
    leaf("TaxAccountingBasis", kind_ == SaftKind::accounting ? "C" : kind_ == SaftKind::integrated ? "I" : "F");
    textLeaf("CompanyName", id.legalName, 200);
    optionalTextLeaf("BusinessName", id.tradeName, 60);
    xml_.open("CompanyAddress");
    textLeaf("AddressDetail", id.address, 250);
    textLeaf("City", id.city, 50);
    optionalTextLeaf("Province", id.province, 50);
    leaf("Country", "AO");
    xml_.close();
    // The fiscal year is the first four characters of the period start, and DateCreated keeps only
    // the date part of createdAt.
    leaf("FiscalYear", in_.from.substr(0, 4));
    leaf("StartDate", in_.from);
    leaf("EndDate", in_.to);
    // Any company currency other than USD is reported as AOA.
    leaf("CurrencyCode", company_.currency == "USD" ? "USD" : "AOA");
    leaf("DateCreated", in_.createdAt.substr(0, 10));
    leaf("TaxEntity", "Global");
    textLeaf("ProductCompanyTaxID", in_.software.producerTaxId, 20, "0");
    textLeaf("SoftwareValidationNumber", in_.software.validationNumber, 50, "0");
    // The slash separates name from producer in ProductID, so slashes inside either part become
    // hyphens.
    const auto part = [](std::string s) {
      std::replace(s.begin(), s.end(), '/', '-');
      return s;
    };
    leaf("ProductID", part(in_.software.name) + "/" + part(in_.software.producer));
    textLeaf("ProductVersion", in_.software.version, 30);
    optionalTextLeaf("Telephone", id.phone, 20);
    optionalTextLeaf("Email", id.email, 255);
    optionalTextLeaf("Website", text(id.website), 60);
    xml_.close();
  }

  void writeBalance(std::string_view debitName, std::string_view creditName, double balance) {
    // Rounds, then shows a positive balance as debit and a negative one as credit with the sign
    // dropped. For example, −12.5 gives debit 0 and credit 12.5.
    const double b = roundMoney(balance);
    moneyLeaf(debitName, b > 0 ? b : 0);
    moneyLeaf(creditName, b < 0 ? -b : 0);
  }

  void writeMasterFiles() {
    xml_.open("MasterFiles");
    if (ledger_) {
      // Codes named as someone's parent, used to tell leaf accounts from grouping ones.
      std::unordered_set<std::string> parents;
      for (const auto& a : accounts_)
        if (a.parent) parents.insert(*a.parent);
      xml_.open("GeneralLedgerAccounts");
      for (const auto& a : accounts_) {
        const auto it = balances_.find(a.code);
        // An account no entry touched gets zero balances.
        const Balance b = it == balances_.end() ? Balance{} : it->second;
        xml_.open("Account");
        textLeaf("AccountID", a.code, 30);
        textLeaf("AccountDescription", a.name, 100);
        writeBalance("OpeningDebitBalance", "OpeningCreditBalance", b.opening);
        writeBalance("ClosingDebitBalance", "ClosingCreditBalance", b.closing);
        // Accounts without a parent are "GR". Postable accounts without children are "GM". Every
        // other account is "GA".
        leaf("GroupingCategory", !a.parent ? "GR" : a.postable && !parents.contains(a.code) ? "GM" : "GA");
        if (a.parent) textLeaf("GroupingCode", *a.parent, 30);
        xml_.close();
      }
      xml_.close();
    }
    if (invoicing_) {
      // Written with plain leaf because collection already folded every customer field.
      for (const auto& c : customers_) {
        xml_.open("Customer");
        leaf("CustomerID", c.id);
        leaf("AccountID", "Desconhecido");
        leaf("CustomerTaxID", c.taxId);
        leaf("CompanyName", c.name);
        xml_.open("BillingAddress");
        leaf("AddressDetail", c.address);
        leaf("City", c.city);
        leaf("Country", c.country);
        xml_.close();
        xml_.optionalLeaf("Telephone", c.phone);
        xml_.optionalLeaf("Email", c.email);
        leaf("SelfBillingIndicator", c.selfBilling ? "1" : "0");
        xml_.close();
      }
      // Dereferences in_.suppliers, so suppliers must be given whenever invoicing is written.
      // Suppliers are folded here, unlike customers.
      for (const auto& s : *in_.suppliers) {
        xml_.open("Supplier");
        textLeaf("SupplierID", s.nif, 30);
        leaf("AccountID", "Desconhecido");
        textLeaf("SupplierTaxID", s.nif, 20);
        textLeaf("CompanyName", s.name, 200);
        xml_.open("BillingAddress");
        textLeaf("AddressDetail", s.address, 250);
        textLeaf("City", s.city, 50);
        leaf("Country", "AO");
        xml_.close();
        optionalTextLeaf("Telephone", s.phone, 20);
        optionalTextLeaf("Email", s.email, 255);
        leaf("SelfBillingIndicator", "0");
        xml_.close();
      }
      for (const auto& p : products_) {
        xml_.open("Product");
        leaf("ProductType", p.type);
        leaf("ProductCode", p.code);
        leaf("ProductDescription", p.description);
        leaf("ProductNumberCode", p.code);
        xml_.close();
      }
      xml_.open("TaxTable");
      for (const auto& t : taxes_) {
        xml_.open("TaxTableEntry");
        leaf("TaxType", "IVA");
        leaf("TaxCountryRegion", "AO");
        leaf("TaxCode", t.code);
        // "ISE" rows read "Isento". Every other row reads "IVA" followed by jsNumberText of the
        // rate and a percent sign.
        leaf("Description", t.code == "ISE" ? std::string("Isento") : "IVA " + core::jsNumberText(t.rate) + "%");
        numberLeaf("TaxPercentage", t.rate);
        xml_.close();
      }
      xml_.close();
    }
    xml_.close();
  }

  // An unknown code is returned as itself, so the view lives only as long as the argument. Callers
  // pass strings held in journals_.
  static std::string_view journalDescription(std::string_view code) {
    if (code == "ABE") return "Abertura";
    if (code == "VEN") return "Vendas";
    if (code == "COM") return "Compras";
    if (code == "CXB") return "Caixa e bancos";
    if (code == "DIV") return "Operações diversas";
    if (code == "ENC") return "Encerramento";
    return code;
  }

  // The ledger is walked once per journal. Each walk skips the same one-sided entries
  // collectLedger skipped, so NumberOfEntries matches the Transaction elements.
  void writeLedgerEntries() {
    xml_.open("GeneralLedgerEntries");
    countLeaf("NumberOfEntries", result_.counts.transactions);
    moneyLeaf("TotalDebit", ledgerDebit_);
    moneyLeaf("TotalCredit", ledgerCredit_);
    // RecordID runs across the whole file rather than per entry, giving R1, R2 and so on.
    std::size_t record = 0;
    for (const auto& journal : journals_) {
      xml_.open("Journal");
      textLeaf("JournalID", journal, 30);
      textLeaf("Description", journalDescription(journal), 200);
      in_.ledger->eachEntry([&](const LedgerEntry& e) {
        if (e.journal != journal || lacksSide(e)) return;
        const std::string_view number = e.number;
        // The last space-separated word of the entry number, or the whole number without a space.
        // For example, "DIV 15" gives "15".
        const auto blank = number.find_last_of(' ');
        const std::string k = saftText(blank == std::string_view::npos ? number : number.substr(blank + 1), 20, "0");
        std::string archival;
        // Uses the entry's reference when it is not blank, otherwise k, with all whitespace
        // removed.
        for (char c : e.reference && !core::isBlank(*e.reference) ? *e.reference : k)
          if (!std::isspace(static_cast<unsigned char>(c))) archival.push_back(c);
        const std::string description = saftText(e.description, 200);
        xml_.open("Transaction");
        // The date, the folded journal code and k, joined by single spaces.
        leaf("TransactionID", e.date + " " + saftText(journal, 30) + " " + k);
        leaf("Period", saftPeriodView(e.date));
        leaf("TransactionDate", e.date);
        leaf("SourceID", e.manual ? "manual" : "sistema");
        leaf("Description", description);
        textLeaf("DocArchivalNumber", archival, 20, "0");
        leaf("TransactionType", e.closing ? "A" : "N");
        leaf("GLPostingDate", e.date);
        xml_.open("Lines");
        // All debit lines of an entry are written before its credit lines, and lines with zero or
        // negative amounts are skipped.
        for (const bool debit : {true, false}) {
          for (const auto& l : e.lines) {
            const double amount = debit ? l.debit : l.credit;
            if (!(amount > 0)) continue;
            xml_.open(debit ? "DebitLine" : "CreditLine");
            ++record;
            // 'R' plus up to 20 digits fits the 21 characters reserved.
            xml_.leafWith("RecordID", 21, [record](char* p) {
              *p = 'R';
              return std::to_chars(p + 1, p + 21, record).ptr;
            });
            textLeaf("AccountID", l.account, 30);
            xml_.leaf("SystemEntryDate", e.date, "T00:00:00");
            leaf("Description", description);
            moneyLeaf(debit ? "DebitAmount" : "CreditAmount", amount);
            xml_.close();
          }
        }
        xml_.close();
        xml_.close();
        tick();
      });
      xml_.close();
    }
    xml_.close();
  }

  // DocumentStatus of every section: the status, its date, the void reason, who made it.
  void writeStatus(const Document& d, std::string_view statusName, std::string_view dateName, std::string_view status,
                   std::string_view sourceName) {
    // A voided document with a stored void time is dated by it. Every other document is dated by
    // its creation time.
    xml_.open("DocumentStatus");
    fixedLeaf(statusName, status);
    const std::string& at = voided(d) && d.voidedAt && !d.voidedAt->empty() ? *d.voidedAt : d.createdAt;
    dateTimeLeaf(dateName, at);
    // A reason is written only for a voided document with a non-blank reason.
    if (voided(d) && d.voidReason && !blank(*d.voidReason)) textLeaf("Reason", *d.voidReason, 50);
    sourceIdLeaf(d);
    fixedLeaf(sourceName, "P");
    xml_.close();
  }

  void sourceIdLeaf(const Document& d) { textLeaf("SourceID", d.createdBy, 30, "sistema"); }

  void writeHashes() {
    // Both hash fields are always the constant "0".
    fixedLeaf("Hash", "0");
    fixedLeaf("HashControl", "0");
  }

  // Writes the head of a line; returns its description, which the line's Description repeats, valid
  // until the next line.
  std::string_view writeLineHead(std::size_t n, const DocumentLine& l) {
    // The description is kept in descriptionScratch_, not scratch_, so the view survives the
    // textLeaf calls written before the caller's Description leaf.
    countLeaf("LineNumber", n);
    leaf("ProductCode", productCodeOf(l));
    const std::string_view description = saftTextView(l.description, 200, "Desconhecido", descriptionScratch_);
    leaf("ProductDescription", description);
    numberLeaf("Quantity", l.quantity);
    textLeaf("UnitOfMeasure", l.unit, 20, "UN");
    numberLeaf("UnitPrice", l.unitPrice);
    return description;
  }

  // For stored amounts that have not been rounded, as payments carry.
  void writeTotals(const Sums& s) {
    moneyLeaf("TaxPayable", s.tax);
    moneyLeaf("NetTotal", s.net);
    moneyLeaf("GrossTotal", s.gross);
  }
  // Sums that documentSums made.
  void writeRoundedTotals(const Sums& s) {
    centsLeaf("TaxPayable", s.tax);
    centsLeaf("NetTotal", s.net);
    centsLeaf("GrossTotal", s.gross);
  }

  // When saftWithholdingType maps the type to another code, the original type is prefixed to the
  // description with " · ".
  void writeWithholdings(const std::vector<documents::WithholdingEntry>& entries) {
    for (const auto& w : entries) {
      const std::string_view type = documents::saftWithholdingType(w.type);
      const std::string description = type == w.type ? w.description : w.type + " · " + w.description;
      xml_.open("WithholdingTax");
      leaf("WithholdingTaxType", type);
      textLeaf("WithholdingTaxDescription", description, 60);
      moneyLeaf("WithholdingTaxAmount", w.amount);
      xml_.close();
    }
  }

  // Status is "A" when voided, "S" for self-billing AF, and "N" otherwise. Line amounts go to
  // DebitAmount for credit notes and to CreditAmount for every other type, matching how
  // collectInvoicing split the totals.
  void writeInvoice(const Document& d) {
    const bool nc = d.type == DocumentType::NC;
    const bool af = d.type == DocumentType::AF;
    xml_.open("Invoice");
    textLeaf("InvoiceNo", d.fullNumber, 60);
    writeStatus(d, "InvoiceStatus", "InvoiceStatusDate", voided(d) ? "A" : af ? "S" : "N", "SourceBilling");
    writeHashes();
    fixedLeaf("Period", saftPeriodView(d.issueDate));
    leaf("InvoiceDate", d.issueDate);
    fixedLeaf("InvoiceType", documents::codeOf(d.type));
    xml_.open("SpecialRegimes");
    fixedLeaf("SelfBillingIndicator", af ? "1" : "0");
    fixedLeaf("CashVATSchemeIndicator", company_.tax.cashVat ? "1" : "0");
    fixedLeaf("ThirdPartiesBillingIndicator", "0");
    xml_.close();
    sourceIdLeaf(d);
    dateTimeLeaf("SystemEntryDate", d.createdAt);
    leaf("CustomerID", customerIdOf(d));

    std::optional<Document> original;
    // A credit note's related document is looked up once. If it is not found, no line gets
    // References.
    if (nc && d.relatedTo && !d.relatedTo->empty()) original = in_.documents->find(*d.relatedTo);
    std::size_t n = 0;
    // documentSums, as the lines go.
    double base = 0, tax = 0;
    for (const auto& l : d.lines) {
      const LineValues v = lineValues(l, d.globalDiscountPct);
      base += v.base;
      tax += v.tax;
      xml_.open("Line");
      const std::string_view description = writeLineHead(++n, l);
      leaf("TaxPointDate", d.issueDate);
      // The same reference, and the notes as reason, repeat on every line of the credit note.
      if (original) {
        xml_.open("References");
        textLeaf("Reference", original->fullNumber, 60);
        if (d.notes && !blank(*d.notes)) textLeaf("Reason", *d.notes, 50);
        xml_.close();
      }
      leaf("Description", description);
      centsLeaf(nc ? "DebitAmount" : "CreditAmount", v.base);
      xml_.open("Tax");
      fixedLeaf("TaxType", "IVA");
      fixedLeaf("TaxCountryRegion", "AO");
      leaf("TaxCode", taxCodeOf(l.taxRate));
      numberLeaf("TaxPercentage", l.taxRate);
      xml_.close();
      // Only zero-rate lines carry exemption fields, defaulting to code "M00" when the line has
      // none.
      if (l.taxRate == 0) {
        const std::string_view code =
            l.exemptionCode && !l.exemptionCode->empty() ? std::string_view(*l.exemptionCode) : "M00";
        leaf("TaxExemptionReason", exemptionReasonOf(code));
        leaf("TaxExemptionCode", code);
      }
      // Written only when a discount actually reduced the line.
      if (v.settlement > 0) centsLeaf("SettlementAmount", v.settlement);
      xml_.close();
    }
    Sums s;
    s.net = roundMoney(base);
    s.tax = roundMoney(tax);
    s.gross = roundMoney(s.net + s.tax);
    xml_.open("DocumentTotals");
    writeRoundedTotals(s);
    // Non-AOA documents also give the gross converted by their exchange rate.
    if (d.currency != "AOA") {
      xml_.open("Currency");
      leaf("CurrencyCode", d.currency);
      moneyLeaf("CurrencyAmount", s.gross * d.exchangeRate);
      numberLeaf("ExchangeRate", d.exchangeRate);
      xml_.close();
    }
    // Only types in paidOnIssueTypes carry a Payment block, always for the whole gross.
    if (documents::paidOnIssueTypes.contains(d.type)) {
      xml_.open("Payment");
      fixedLeaf("PaymentMechanism", paymentCodeOf(d));
      centsLeaf("PaymentAmount", s.gross);
      leaf("PaymentDate", d.issueDate);
      xml_.close();
    }
    xml_.close();
    // Only a document that withholds has entries; the others skip the totals it would take.
    if (d.withholdingRate > 0 || d.vatWithholdingPct || (d.withholdings && !d.withholdings->empty())) {
      writeWithholdings(documents::withholdingsOf(d));
    }
    xml_.close();
    tick();
  }

  void writeMovement(const Document& d) {
    xml_.open("StockMovement");
    textLeaf("DocumentNumber", d.fullNumber, 60);
    writeStatus(d, "MovementStatus", "MovementStatusDate", voided(d) ? "A" : "N", "SourceBilling");
    writeHashes();
    fixedLeaf("Period", saftPeriodView(d.issueDate));
    leaf("MovementDate", d.issueDate);
    fixedLeaf("MovementType", documents::codeOf(d.type));
    dateTimeLeaf("SystemEntryDate", d.createdAt);
    leaf("CustomerID", customerIdOf(d));
    sourceIdLeaf(d);
    dateTimeLeaf("MovementStartTime", d.createdAt);
    std::size_t n = 0;
    for (const auto& l : d.lines) {
      xml_.open("Line");
      leaf("Description", writeLineHead(++n, l));
      // Each line credits its discounted base, and the totals come from documentSums over the same
      // lines.
      centsLeaf("CreditAmount", lineValues(l, d.globalDiscountPct).base);
      xml_.close();
    }
    xml_.open("DocumentTotals");
    writeRoundedTotals(documentSums(d));
    xml_.close();
    xml_.close();
    tick();
  }

  void writeWorkDocument(const Document& d) {
    xml_.open("WorkDocument");
    textLeaf("DocumentNumber", d.fullNumber, 60);
    writeStatus(d, "WorkStatus", "WorkStatusDate", voided(d) ? "A" : "N", "SourceBilling");
    writeHashes();
    fixedLeaf("Period", saftPeriodView(d.issueDate));
    leaf("WorkDate", d.issueDate);
    // PP is written as "PF". Every other work type, which here can only be OR, is written as "OR".
    fixedLeaf("WorkType", d.type == DocumentType::PP ? "PF" : "OR");
    sourceIdLeaf(d);
    dateTimeLeaf("SystemEntryDate", d.createdAt);
    leaf("CustomerID", customerIdOf(d));
    std::size_t n = 0;
    for (const auto& l : d.lines) {
      xml_.open("Line");
      const std::string_view description = writeLineHead(++n, l);
      leaf("TaxPointDate", d.issueDate);
      leaf("Description", description);
      centsLeaf("CreditAmount", lineValues(l, d.globalDiscountPct).base);
      xml_.open("Tax");
      fixedLeaf("TaxType", "IVA");
      leaf("TaxCode", taxCodeOf(l.taxRate));
      numberLeaf("TaxPercentage", l.taxRate);
      xml_.close();
      xml_.close();
    }
    xml_.open("DocumentTotals");
    writeRoundedTotals(documentSums(d));
    xml_.close();
    xml_.close();
    tick();
  }

  void writePayment(const Document& d) {
    // Returns early exactly when collectInvoicing skipped the receipt, keeping the written count
    // equal to NumberOfEntries.
    auto settled = settledBy(d);
    if (!settled) return;
    std::vector<documents::WithholdingEntry> withholdings;
    // The receipt's own withholdings take precedence, otherwise they are derived from the
    // documents it settles.
    if (d.withholdings && !d.withholdings->empty()) withholdings = *d.withholdings;
    else withholdings = documents::receiptWithholdings(*settled);

    xml_.open("Payment");
    textLeaf("PaymentRefNo", d.fullNumber, 60);
    fixedLeaf("Period", saftPeriodView(d.issueDate));
    leaf("TransactionDate", d.issueDate);
    fixedLeaf("PaymentType", documents::codeOf(d.type));
    writeStatus(d, "PaymentStatus", "PaymentStatusDate", voided(d) ? "A" : "N", "SourcePayment");
    xml_.open("PaymentMethod");
    fixedLeaf("PaymentMechanism", paymentCodeOf(d));
    // The amount actually paid: the receipt total minus all withholdings.
    moneyLeaf("PaymentAmount", d.total - documents::sumAmounts(withholdings));
    leaf("PaymentDate", d.issueDate);
    xml_.close();
    sourceIdLeaf(d);
    dateTimeLeaf("SystemEntryDate", d.createdAt);
    leaf("CustomerID", customerIdOf(d));
    std::size_t n = 0;
    for (const auto& [doc, amount] : *settled) {
      xml_.open("Line");
      countLeaf("LineNumber", ++n);
      xml_.open("SourceDocumentID");
      textLeaf("OriginatingON", doc.fullNumber, 60);
      leaf("InvoiceDate", doc.issueDate);
      xml_.close();
      // Credits the settled document's net in proportion to the amount paid. For example, total
      // 114, net 100 and amount 57 give share 0.5 and credit 50. A total of zero or less gives 0.
      const double share = doc.total > 0 ? amount / doc.total : 0;
      moneyLeaf("CreditAmount", doc.net * share);
      xml_.close();
    }
    xml_.open("DocumentTotals");
    // Uses the receipt's stored net, tax and total, hence moneyLeaf rather than centsLeaf.
    writeTotals({d.net, d.tax, d.total});
    xml_.close();
    writeWithholdings(withholdings);
    xml_.close();
    tick();
  }

  void writeSourceDocuments() {
    // Sections follow a fixed order: sales, movements, work documents, then payments.
    xml_.open("SourceDocuments");

    xml_.open("SalesInvoices");
    countLeaf("NumberOfEntries", result_.counts.invoices);
    moneyLeaf("TotalDebit", salesDebit_);
    moneyLeaf("TotalCredit", salesCredit_);
    each(kSales, [&](const Document& d) {
      if (!advanceCorrection(d)) writeInvoice(d);
    });
    xml_.close();

    xml_.open("MovementOfGoods");
    countLeaf("NumberOfMovementLines", movementLines_);
    numberLeaf("TotalQuantityIssued", movementQuantity_);
    each(kMovements, [&](const Document& d) { writeMovement(d); });
    xml_.close();

    xml_.open("WorkingDocuments");
    countLeaf("NumberOfEntries", result_.counts.workDocuments);
    // Work documents and payments carry no debits, so their TotalDebit is the fixed text.
    leaf("TotalDebit", "0.00");
    moneyLeaf("TotalCredit", workCredit_);
    each(kWork, [&](const Document& d) { writeWorkDocument(d); });
    xml_.close();

    xml_.open("Payments");
    countLeaf("NumberOfEntries", result_.counts.payments);
    leaf("TotalDebit", "0.00");
    moneyLeaf("TotalCredit", paymentsCredit_);
    each(kPayments, [&](const Document& d) { writePayment(d); });
    xml_.close();

    xml_.close();
  }

  // opening sums only ABE entries, and closing sums every entry, as signed debit minus credit.
  struct Balance {
    double opening = 0;
    double closing = 0;
  };

  const SaftInput& in_;
  const companies::Company& company_;
  XmlWriter xml_;
  SaftResult result_;
  SaftKind kind_ = SaftKind::invoicing;
  bool invoicing_ = true;
  bool ledger_ = false;
  // Running count of written elements, passed to the progress callback.
  std::size_t written_ = 0;
  // Reused for the texts that need folding, the product code and the customer key, so that no
  // element makes a string of its own.
  std::string scratch_, codeScratch_, keyScratch_, descriptionScratch_;
  // Exemption code with its folded mention, searched linearly.
  std::vector<std::pair<std::string, std::string>> exemptionReasons_;
  std::optional<std::string> lastMethod_;
  // Cached result of paymentMechanismCode for lastMethod_.
  std::string_view lastMechanism_;

  std::unordered_set<std::string> advances_;
  // The document customer key built in customerIdOf, mapped to the SAF-T customer id it resolved
  // to.
  std::unordered_map<std::string, std::string> idByDocumentCustomer_;
  // SAF-T customer id mapped to its position in customers_. Only membership is checked.
  std::unordered_map<std::string, std::size_t> customerIndex_;
  std::vector<CustomerRecord> customers_;
  // Folded product code mapped to its position in products_. The transparent hash allows lookup by
  // view.
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> productIndex_;
  std::vector<ProductRecord> products_;
  std::vector<TaxEntry> taxes_;
  // Rate mapped to the AGT tax code, in first-seen order.
  std::vector<std::pair<double, std::string>> taxCodes_;
  // Section control totals summed by the first pass and written at each section head.
  double salesDebit_ = 0, salesCredit_ = 0, paymentsCredit_ = 0, workCredit_ = 0, movementQuantity_ = 0;
  std::size_t movementLines_ = 0;

  std::vector<LedgerAccount> accounts_;
  std::unordered_map<std::string, Balance> balances_;
  std::vector<std::string> journals_;
  double ledgerDebit_ = 0, ledgerCredit_ = 0;
};

}  // namespace

// Invoicing and any value outside the enum both map to "invoicing".
std::string_view kindCode(SaftKind kind) {
  switch (kind) {
    case SaftKind::accounting: return "accounting";
    case SaftKind::integrated: return "integrated";
    case SaftKind::invoicing: break;
  }
  return "invoicing";
}

// Exact, case-sensitive match on the texts kindCode gives, and nullopt for anything else.
std::optional<SaftKind> kindFromCode(std::string_view code) {
  if (code == "invoicing") return SaftKind::invoicing;
  if (code == "accounting") return SaftKind::accounting;
  if (code == "integrated") return SaftKind::integrated;
  return std::nullopt;
}

// A fresh Builder per call, so no cache or total carries over between files.
SaftResult buildSaft(const SaftInput& input, std::ostream& out) { return Builder(input, out).run(); }

// For example, NIF "N" with period "A" to "B" gives "SAFT-AO_N_A_B.xml". The parts are inserted
// unchanged.
std::string saftFileName(std::string_view nif, std::string_view from, std::string_view to) {
  return "SAFT-AO_" + std::string(nif) + "_" + std::string(from) + "_" + std::string(to) + ".xml";
}

}  // namespace nimbora::saft
