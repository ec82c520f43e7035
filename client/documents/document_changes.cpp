// The changing side of the local documents service: saving and issuing, deleting drafts, voiding,
// receipts and payments, print counts and AGT retries. Each operation checks the user's
// permission, then runs its checks and changes inside one store transaction, in the order the
// rules give them, so that a refusal or any failure leaves nothing changed. Saving reads what
// the rules need, asks issueProblems (issue_rules.hpp) and writes only when it finds nothing.
#include <algorithm>
#include <cmath>

#include "client/core/app_error.hpp"
#include "client/core/permissions.hpp"
#include "client/core/text.hpp"
#include "client/documents/access.hpp"
#include "client/documents/issue_rules.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/rules.hpp"

namespace nimbora::documents {

namespace {

using namespace std::chrono_literals;
using core::AppError;
namespace codes = core::codes;

// Error codes of refusals that the shared core codes do not cover: deleting an issued document,
// issuing with an unverified email, and voiding where a credit note is required.
constexpr const char* kImmutable = "immutable";
constexpr const char* kEmailUnverified = "email_unverified";
constexpr const char* kUseCreditNote = "use_credit_note";

AppError notFound() { return AppError("Documento não encontrado.", codes::notFound); }
AppError invalid(std::string message) { return AppError(std::move(message), codes::validation); }

// Every operation needs the company's facts; a missing company ends it with notFound before
// anything is written.
CompanyFacts companyFacts(store::Db& db, const std::string& tenantId) {
  auto facts = loadIssueCompanyFacts(db, tenantId);
  if (!facts) throw AppError("Empresa não encontrada.", codes::notFound);
  return std::move(*facts);
}

std::optional<DocumentCustomer> findCustomer(const core::Context& ctx, store::Db& db, const std::string& tenantId,
                                             const std::string& customerId) {
  // A blank id never reaches the lookup; with no CustomerLookup service registered, every customer
  // reads as absent.
  if (core::isBlank(customerId)) return std::nullopt;
  const auto* lookup = ctx.services().find<CustomerLookup>();
  return lookup ? lookup->findCustomer(db, tenantId, customerId) : std::nullopt;
}

// The journal follows, when the accounting area is installed.
void post(const core::Context& ctx, store::Db& db, const std::string& tenantId, const std::vector<std::string>& ids) {
  // The posting hook is optional and receives the write's own `db`, so its journal entries belong
  // to the same transaction as the changes.
  if (auto* posting = ctx.services().find<DocumentPostingHook>()) posting->onChanged(db, ctx, tenantId, ids);
}

void requireVerifiedEmail(const Actor& actor) {
  // An unset verification flag counts as verified; only an explicit false refuses.
  if (actor.user->emailVerified.has_value() && !*actor.user->emailVerified) {
    throw AppError("Verifique o seu email antes de emitir documentos.", kEmailUnverified);
  }
}

// Blank optional texts are absent ones.
std::optional<std::string> present(const std::optional<std::string>& v) {
  if (!v || core::isBlank(*v)) return std::nullopt;
  return v;
}

// The void reason of a rejected document replaced by a correction, cut to 500 characters.
std::string correctionReason(const Document& rejected, const std::string& newNumber) {
  // The rejected document's AGT message, when present, follows the correction text.
  std::string reason = "Rejeitado pela AGT; corrigido por " + newNumber + ".";
  if (rejected.agtMessage && !rejected.agtMessage->empty()) reason += " " + *rejected.agtMessage;
  // Cut at a character boundary: 500 code points.
  std::size_t points = 0, at = 0;
  // Counts lead bytes (any byte not of the form 10xxxxxx) and stops at the 501st, so the resize
  // keeps exactly 500 code points and never splits a multibyte sequence.
  for (; at < reason.size(); ++at) {
    if ((static_cast<unsigned char>(reason[at]) & 0xC0) != 0x80) {
      if (points == 500) break;
      ++points;
    }
  }
  reason.resize(at);
  return reason;
}

// Length in UTF-16 units: continuation bytes count nothing, four-byte sequences count 2 (a
// surrogate pair), others 1; "é" is 1, an emoji 2.
std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// ---- Save and issue: what the store knows, then the rules, then the writes ----

// Letters, digits and dashes, as the page makes them (a UUID).
bool validIssueKey(const std::string& key) {
  // Between 8 and 64 characters; a 36-character UUID passes.
  if (key.size() < 8 || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Blank optional texts are absent ones; a blank due date is the issue date.
DocumentInput trimmedInput(DocumentInput in) {
  in.notes = present(in.notes);
  in.paymentMethod = present(in.paymentMethod);
  in.relatedTo = present(in.relatedTo);
  in.corrects = present(in.corrects);
  in.withholdingType = present(in.withholdingType);
  // A blank due date becomes the issue date, so later checks always see a due date.
  if (core::isBlank(in.dueDate)) in.dueDate = in.issueDate;
  return in;
}

struct SaveFacts {
  CompanyFacts company;
  IssueFacts issue;  // what the rules read
};

SaveFacts loadSaveFacts(const core::Context& ctx, store::Db& db, const Actor& actor, const DocumentInput& in,
                        bool issue, core::TimePoint now) {
  const std::string& tenant = actor.tenantId;
  // Company facts load first, so a missing company refuses before any other read.
  SaveFacts out{companyFacts(db, tenant), {}};
  out.issue.issuing = issue;
  StoredFacts& f = out.issue.stored.emplace();
  // The same rule requireVerifiedEmail throws on, here only recorded for issueProblems to report.
  f.emailUnverified = actor.user->emailVerified.has_value() && !*actor.user->emailVerified;
  f.companyMissing = companyMissingFields(out.company.record);
  f.companyTaxCode = out.company.taxCode;
  f.customer = findCustomer(ctx, db, tenant, in.customerId);
  // An id that matches no document leaves `existing` empty, and the save then creates a new
  // document under a fresh id.
  if (in.id) f.existing = findDocument(db, tenant, *in.id);
  // The draft's own id, passed so its own credit and its own number plan are not counted against
  // it.
  const std::string selfId = f.existing ? f.existing->id : std::string();
  if (in.relatedTo) f.related = findDocument(db, tenant, *in.relatedTo);
  // The amount already credited is read only when issuing a credit note against a found document.
  if (issue && in.type == DocumentType::NC && f.related) f.credited = creditedTotal(db, tenant, f.related->id, selfId);
  if (in.corrects) f.corrected = findDocument(db, tenant, *in.corrects);
  // Live receipts on the corrected document are looked up only when issuing.
  if (issue && f.corrected) f.correctedHasReceipts = !liveReceiptsFor(db, tenant, f.corrected->id).empty();
  // Receipt types are numbered by registerReceipt instead; without an ISO issue date no year can
  // be derived, so no number is planned.
  if (isIsoDate(in.issueDate) && !receiptTypes.contains(in.type)) {
    f.numbering = planNumber(db, tenant, out.company, in.type, yearOfDate(in.issueDate), in.series, now, selfId);
  }
  return out;
}

// The record as saved: created, or in place of the draft; numbered and signed when issued.
Document savedRecord(const DocumentInput& in, const StoredFacts& f, const AllocatedNumber& alloc, bool issue,
                     const std::string& stamp, const std::string& userId) {
  const auto& existing = f.existing;
  const double captivation = in.vatWithholdingPct.value_or(0);
  // Lines are first put under the company's tax policy, so the totals and the stored lines come
  // from the same lines.
  const auto lines = linesUnderPolicy(in, f.companyTaxCode);
  const Totals totals = computeTotals(lines, in.globalDiscountPct, in.withholdingRate, RoundingMode::up, captivation);
  const int year = yearOfDate(in.issueDate);
  Document doc;
  // A draft saved again keeps its id, creator and creation time; only a new document gets fresh
  // ones.
  doc.id = existing ? existing->id : randomUuid();
  doc.type = in.type;
  // Drafts also carry the allocated series code, but a number only when issued, so fullNumber is
  // formatted without one.
  doc.series = alloc.series.code;
  doc.year = year;
  if (issue) doc.number = alloc.number;
  doc.fullNumber = formatFullNumber(in.type, doc.series, year, doc.number);
  // Draft when not issued; types paid on issue start paid, all other issued types pending.
  doc.status = !issue                               ? DocumentStatus::draft
               : paidOnIssueTypes.contains(in.type) ? DocumentStatus::paid
                                                    : DocumentStatus::pending;
  // Drafts and internal types are never sent to AGT.
  doc.agtStatus = !issue || internalTypes.contains(in.type) ? AgtStatus::not_applicable : AgtStatus::pending;
  // Expects `f.customer` to be set; save reaches this only after issueProblems returned nothing.
  doc.customerId = f.customer->id;
  doc.customerName = f.customer->name;
  doc.customerNif = f.customer->nif;
  doc.issueDate = in.issueDate;
  doc.dueDate = in.dueDate;
  doc.currency = in.currency;
  doc.exchangeRate = in.exchangeRate;
  doc.lines = lines;
  doc.globalDiscountPct = in.globalDiscountPct;
  doc.withholdingRate = in.withholdingRate;
  // The withholding type defaults to "II" and is stored only while a rate is set; a type sent with
  // rate 0 is dropped.
  if (in.withholdingRate > 0) doc.withholdingType = in.withholdingType.value_or("II");
  // A zero captivation percentage is left absent, as the record's rules require.
  if (captivation != 0) doc.vatWithholdingPct = captivation;
  doc.notes = in.notes;
  doc.paymentMethod = in.paymentMethod;
  doc.relatedTo = in.relatedTo;
  if (f.corrected) {
    doc.correctsId = f.corrected->id;
    doc.rejectedDocumentNo = f.corrected->fullNumber;
  }
  if (alloc.contingency) doc.contingency = true;
  doc.simulated = issue && alloc.series.simulated;
  doc.total = totals.total;
  doc.net = totals.net;
  doc.tax = totals.tax;
  if (issue) {
    // The hash covers the full number, issue date and total.
    doc.hash = documentHash(documentHashText(doc.fullNumber, doc.issueDate, doc.total));
    if (paidOnIssueTypes.contains(in.type)) doc.paid = doc.total;
    doc.issuedAt = stamp;
  }
  doc.createdBy = existing ? existing->createdBy : userId;
  doc.createdAt = existing ? existing->createdAt : stamp;
  return doc;
}

Document writeSaved(const core::Context& ctx, store::Db& db, const Actor& actor, const DocumentInput& in,
                    const SaveFacts& facts, bool issue, const std::optional<std::string>& key, core::TimePoint now) {
  const std::string& tenant = actor.tenantId;
  const StoredFacts& f = *facts.issue.stored;
  const std::string stamp = core::isoTimestamp(now);
  // A number is taken for drafts too, but the series only moves forward below when issuing, so a
  // draft uses up no number.
  const AllocatedNumber alloc = takeNumber(db, tenant, *f.numbering, now);
  const Document doc = savedRecord(in, f, alloc, issue, stamp, actor.user->id);
  // Stock, as the inventory prescribes (nothing moves until it is installed).
  if (issue) {
    // The stock hook also gets the rejected document being replaced, when there is one.
    if (auto* stock = ctx.services().find<DocumentStockHook>()) {
      stock->onIssue(db, ctx, tenant, doc, f.corrected ? &*f.corrected : nullptr);
    }
  }
  // The rejected document gives way to its correction.
  if (issue && f.corrected) {
    // The rejected document is voided in the same transaction as its correction is issued.
    Document corrected = *f.corrected;
    corrected.status = DocumentStatus::void_;
    corrected.voidedAt = stamp;
    corrected.voidReason = correctionReason(corrected, doc.fullNumber);
    updateDocumentState(db, tenant, corrected);
  }
  // A draft saved again replaces its row; the issue key is then stored on it separately, while a
  // new document receives the key with its insert.
  if (f.existing) {
    replaceDocument(db, tenant, doc);
    if (key) setIssueKey(db, tenant, doc.id, *key);
  } else {
    insertDocument(db, tenant, doc, key);
  }
  if (issue) {
    // The series moves to the number after the one just used.
    advanceSeries(db, tenant, alloc.series.id, alloc.number + 1);
    std::vector<std::string> changed{doc.id};
    // The journal hears of both the new document and the voided one it corrects.
    if (f.corrected) changed.push_back(f.corrected->id);
    post(ctx, db, tenant, changed);
  }
  return doc;
}

// ---- Receipts (shared by registerReceipt and registerPayment) ----

struct ReceiptRun {
  const core::Context& ctx;
  const Actor& actor;
  core::TimePoint now;
};

ReceiptResult registerReceiptIn(store::Db& db, const ReceiptRun& run, const ReceiptInput& input) {
  const std::string& tenant = run.actor.tenantId;
  const CompanyFacts company = companyFacts(db, tenant);
  // 1. The type.
  if (!receiptTypes.contains(input.type)) throw invalid("Tipo de recibo inválido.");
  // RC exists only under cash VAT; other companies are pointed to RG.
  if (input.type == DocumentType::RC && !company.cashVat) {
    throw invalid("O recibo RC só existe no Regime de IVA de Caixa. Use o RG (outros recibos).");
  }
  // 2. Items, customer, user.
  if (input.items.empty()) throw invalid("Selecione pelo menos um documento a regularizar.");
  // Duplicate document ids are refused before any of them is looked up.
  for (std::size_t i = 0; i < input.items.size(); ++i) {
    for (std::size_t j = i + 1; j < input.items.size(); ++j) {
      if (input.items[i].documentId == input.items[j].documentId) {
        throw invalid("O mesmo documento aparece duas vezes.");
      }
    }
  }
  const auto customer = findCustomer(run.ctx, db, tenant, input.customerId);
  if (!customer) throw invalid("Selecione um cliente.");
  // The email check comes after the input checks, so bad input is reported first.
  requireVerifiedEmail(run.actor);

  // 3. Each settled document.
  std::vector<Document> settled;
  std::vector<double> amounts;
  for (const auto& item : input.items) {
    auto doc = findDocument(db, tenant, item.documentId);
    if (!doc) throw notFound();
    // Only payable, issued documents that are still pending or partial take a receipt.
    const bool open = payableTypes.contains(doc->type) && doc->status != DocumentStatus::draft &&
                      doc->status != DocumentStatus::void_ && doc->status != DocumentStatus::paid;
    if (!open) throw AppError(doc->fullNumber + " não admite recibos.", codes::invalidState);
    if (doc->customerId != input.customerId) throw invalid(doc->fullNumber + " é de outro cliente.");
    // `!(amount > 0)` also catches NaN; zero, negatives and infinities are refused.
    if (!std::isfinite(item.amount) || !(item.amount > 0)) throw invalid("Valor inválido para " + doc->fullNumber + ".");
    if (auto refusal = settlementAmountRefusal(*doc, item.amount)) throw invalid(*refusal);
    // One receipt, one currency: its amounts are added together.
    if (!settled.empty() && doc->currency != settled.front().currency) {
      throw invalid("Os documentos de um recibo têm de estar na mesma moeda.");
    }
    // Amounts are money: to the cent, as the check above already read them.
    amounts.push_back(roundMoney(item.amount));
    settled.push_back(std::move(*doc));
  }

  // 4. Date and number.
  const std::string date = core::utcDate(run.now);
  const std::string stamp = core::isoTimestamp(run.now);
  const int year = yearOfDate(date);
  // An empty series code lets allocation choose the series for the type and year.
  const AllocatedNumber alloc = allocateNumber(db, tenant, company, input.type, year, "", run.now);

  // 5. Shares and settlement.
  std::vector<std::pair<const Document*, double>> pairs;
  // The pointers stay valid because `settled` is not changed after this point.
  for (std::size_t i = 0; i < settled.size(); ++i) pairs.emplace_back(&settled[i], amounts[i]);
  const auto withholdings = receiptWithholdings(pairs);
  double taxSum = 0, totalSum = 0;
  std::vector<Document> updated;
  for (std::size_t i = 0; i < settled.size(); ++i) {
    Document doc = settled[i];
    const double amount = amounts[i];
    // Tax is shared in proportion to the amount: total 1140 with tax 140, paid 570, gives 70; a
    // zero total gives 0.
    taxSum += doc.total != 0 ? roundMoney(doc.tax * amount / doc.total) : 0.0;
    totalSum += amount;
    doc.paid = roundMoney(doc.paid + amount);
    // Half a cent of tolerance: total 100, paid 99.996 counts as paid.
    doc.status = doc.paid >= doc.total - 0.005 ? DocumentStatus::paid : DocumentStatus::partial;
    // A blank method leaves the settled document's method absent.
    doc.paymentMethod = present(std::optional<std::string>(input.method));
    updateDocumentState(db, tenant, doc);
    updated.push_back(std::move(doc));
  }

  // 6. The receipt.
  Document r;
  r.id = randomUuid();
  r.type = input.type;
  r.series = alloc.series.code;
  r.year = year;
  r.number = alloc.number;
  r.fullNumber = formatFullNumber(r.type, r.series, year, r.number);
  r.status = DocumentStatus::paid;
  r.agtStatus = AgtStatus::pending;
  r.customerId = customer->id;
  r.customerName = customer->name;
  r.customerNif = customer->nif;
  r.issueDate = date;
  r.dueDate = date;
  r.currency = settled.front().currency;
  r.exchangeRate = settled.front().exchangeRate;
  for (std::size_t i = 0; i < settled.size(); ++i) {
    DocumentLine line;
    // One line per settled document, ids "rc-0", "rc-1" and so on, its amount as the unit price
    // and no tax rate.
    line.id = "rc-" + std::to_string(i);
    line.description = "Pagamento de " + settled[i].fullNumber;
    line.quantity = 1;
    line.unit = "Un";
    line.unitPrice = amounts[i];
    line.discountPct = 0;
    line.taxRate = 0;
    r.lines.push_back(std::move(line));
  }
  if (!withholdings.empty()) r.withholdings = withholdings;
  r.paymentMethod = present(std::optional<std::string>(input.method));
  // `relatedTo` names the first settled document; `receiptSources` lists them all with their
  // amounts.
  r.relatedTo = settled.front().id;
  std::vector<ReceiptSource> sources;
  for (std::size_t i = 0; i < settled.size(); ++i) sources.push_back({settled[i].id, amounts[i]});
  r.receiptSources = std::move(sources);
  r.total = roundMoney(totalSum);
  r.paid = r.total;
  r.tax = roundMoney(taxSum);
  // Net is what is left of the total after the proportional tax shares.
  r.net = roundMoney(r.total - r.tax);
  r.hash = documentHash(documentHashText(r.fullNumber, r.issueDate, r.total));
  if (alloc.contingency) r.contingency = true;
  r.simulated = alloc.series.simulated;
  r.createdBy = run.actor.user->id;
  r.createdAt = stamp;
  r.issuedAt = stamp;
  // The receipt is written after every settled document is updated, and its series moves past its
  // number.
  insertDocument(db, tenant, r);
  advanceSeries(db, tenant, alloc.series.id, alloc.number + 1);
  std::vector<std::string> changed{r.id};
  for (const auto& d : updated) changed.push_back(d.id);
  post(run.ctx, db, tenant, changed);
  return {std::move(r), std::move(updated)};
}

}  // namespace

// ---- Save and issue ----

Document LocalDocumentService::save(core::Context& ctx, const DocumentInput& original, bool issue) {
  const Actor actor = requireActor(ctx, core::perm::documentsCreate);
  ctx.demoDelay(450ms);
  const auto now = ctx.now();
  const std::string angolaToday = core::angolaDate(now);
  const DocumentInput in = trimmedInput(original);
  // A draft is saved again by its id; only an issue is answered by its key.
  const std::optional<std::string> key = issue ? in.issueKey : std::nullopt;
  if (key && !validIssueKey(*key)) throw invalid("Pedido de emissão sem identificação válida. Recarregue a página.");

  return store_.write([&](store::Db& db) {
    // The writer lock orders two requests with the same key: the second finds the first's document.
    if (key) {
      // A key already used answers with the document it issued, before any other check or write.
      if (auto done = findDocumentByIssueKey(db, actor.tenantId, *key)) return std::move(*done);
    }
    const SaveFacts facts = loadSaveFacts(ctx, db, actor, in, issue, now);
    const auto problems = issueProblems(in, facts.issue, angolaToday);
    // Only the first problem found is reported.
    if (!problems.empty()) throw AppError(problems.front().message, problems.front().code);
    return writeSaved(ctx, db, actor, in, facts, issue, key, now);
  });
}

void LocalDocumentService::deleteDraft(core::Context& ctx, const std::string& id) {
  const Actor actor = requireActor(ctx, core::perm::documentsCreate);
  ctx.demoDelay(200ms);
  store_.write([&](store::Db& db) {
    auto doc = findDocument(db, actor.tenantId, id);
    if (!doc) throw notFound();
    // Issued documents are never deleted; they can only be voided.
    if (doc->status != DocumentStatus::draft) {
      throw AppError("Só os rascunhos podem ser eliminados. Documentos emitidos anulam-se.", kImmutable);
    }
    deleteDocument(db, actor.tenantId, id);
  });
}

// ---- Void ----

Document LocalDocumentService::voidDocument(core::Context& ctx, const std::string& id, const std::string& reason,
                                            bool partyError) {
  const Actor actor = requireActor(ctx, core::perm::documentsVoid);
  ctx.demoDelay(350ms);
  const std::string stamp = core::isoTimestamp(ctx.now());
  // The reason is trimmed first, so spaces alone never make it long enough.
  const std::string why = core::jsTrim(reason);
  return store_.write([&](store::Db& db) {
    const std::string& tenant = actor.tenantId;
    // 1. What is voided.
    auto doc = findDocument(db, tenant, id);
    if (!doc) throw notFound();
    if (doc->status == DocumentStatus::draft) {
      throw AppError("Elimine o rascunho em vez de o anular.", codes::invalidState);
    }
    if (doc->status == DocumentStatus::void_) throw AppError("O documento já está anulado.", codes::invalidState);
    // 2. Why.
    if (utf16Length(why) < 5) throw invalid("Indique o motivo da anulação.");
    // 3. The law allows a direct void only for wrong party data; otherwise a credit note.
    if (creditNoteOnlyTypes.contains(doc->type) && !partyError) {
      // Documents of these types are voided directly only when the caller states a party data
      // error.
      throw AppError(
          "A anulação direta só é permitida por erro nos dados do cliente ou da empresa (Decreto Presidencial "
          "71/25, art. 8.º, 8). Para anular a operação ou corrigir valores, emita uma Nota de Crédito.",
          kUseCreditNote);
    }
    // 4. What still leans on it.
    if (hasLiveNotes(db, tenant, doc->id)) {
      // Live credit or debit notes block the void until they are voided.
      throw AppError("Este documento tem notas de crédito ou débito emitidas. Anule-as primeiro.",
                     codes::invalidState);
    }
    // The first live receipt found is named in the refusal.
    if (const auto receipts = liveReceiptsFor(db, tenant, doc->id); !receipts.empty()) {
      throw AppError("Anule primeiro o recibo " + receipts.front().fullNumber + " associado a este documento.",
                     codes::invalidState);
    }
    // 5. Stock comes back as the inventory prescribes.
    if (auto* stock = ctx.services().find<DocumentStockHook>()) stock->onVoid(db, ctx, tenant, *doc);
    // 6. A voided receipt gives back what it settled.
    if (receiptTypes.contains(doc->type)) {
      // Receipts without a source list give the related document back the receipt's whole total.
      std::vector<ReceiptSource> sources;
      if (doc->receiptSources && !doc->receiptSources->empty()) {
        sources = *doc->receiptSources;
      } else if (doc->relatedTo) {
        sources.push_back({*doc->relatedTo, doc->total});
      }
      for (const auto& s : sources) {
        auto settled = findDocument(db, tenant, s.documentId);
        if (!settled) continue;
        // Paid never drops below zero; a missing settled document is skipped.
        settled->paid = std::max(0.0, roundMoney(settled->paid - s.amount));
        // After a receipt is voided, the settled document is pending when nothing is left paid,
        // partial otherwise, never paid.
        settled->status = settled->paid <= 0.005 ? DocumentStatus::pending : DocumentStatus::partial;
        updateDocumentState(db, tenant, *settled);
      }
    }
    // 7. Void, with its reason and time.
    doc->status = DocumentStatus::void_;
    doc->voidReason = why;
    doc->voidedAt = stamp;
    updateDocumentState(db, tenant, *doc);
    std::vector<std::string> changed{doc->id};
    if (receiptTypes.contains(doc->type)) {
      if (doc->receiptSources)
        for (const auto& s : *doc->receiptSources) changed.push_back(s.documentId);
      if (doc->relatedTo) changed.push_back(*doc->relatedTo);
    }
    post(ctx, db, tenant, changed);
    return std::move(*doc);
  });
}

// ---- Receipts ----

ReceiptResult LocalDocumentService::registerReceipt(core::Context& ctx, const ReceiptInput& input) {
  const Actor actor = requireActor(ctx, core::perm::documentsCreate);
  ctx.demoDelay(400ms);
  const ReceiptRun run{ctx, actor, ctx.now()};
  return store_.write([&](store::Db& db) { return registerReceiptIn(db, run, input); });
}

PaymentResult LocalDocumentService::registerPayment(core::Context& ctx, const std::string& id, double amount,
                                                    const std::string& method) {
  const Actor actor = requireActor(ctx, core::perm::documentsCreate);
  ctx.demoDelay(400ms);
  const ReceiptRun run{ctx, actor, ctx.now()};
  return store_.write([&](store::Db& db) {
    auto doc = findDocument(db, actor.tenantId, id);
    if (!doc) throw notFound();
    const CompanyFacts company = companyFacts(db, actor.tenantId);
    ReceiptInput input;
    // The receipt type follows the company's cash VAT setting.
    input.type = receiptTypeFor(company.cashVat);
    input.customerId = doc->customerId;
    input.items = {{doc->id, amount}};
    input.method = method;
    auto result = registerReceiptIn(db, run, input);
    // One item in, so the first settled document is the one paid.
    return PaymentResult{std::move(result.invoices.front()), std::move(result.receipt)};
  });
}

// ---- Prints and AGT ----

int LocalDocumentService::markPrinted(core::Context& ctx, const std::string& id) {
  // Whoever may see a document may print it: no permission beyond belonging to the company.
  const Actor actor = currentActor(ctx);
  ctx.demoDelay();
  const std::string stamp = core::isoTimestamp(ctx.now());
  return store_.write([&](store::Db& db) {
    auto doc = findDocument(db, actor.tenantId, id);
    if (!doc) throw notFound();
    // Drafts do not count prints; the current count comes back and nothing is written.
    if (doc->status == DocumentStatus::draft) return doc->printCount;
    doc->printCount += 1;
    updateDocumentState(db, actor.tenantId, *doc);
    DocumentEvent event;
    event.id = randomUuid();
    event.documentId = doc->id;
    event.kind = DocumentEventKind::print;
    // The event records which copy this is: the first print of an issued document is copy 1.
    event.detail = {{"copy", doc->printCount}};
    event.at = stamp;
    event.byUser = actor.user->id;
    // An empty user name is stored as absent.
    event.byName = actor.user->name.empty() ? std::nullopt : std::optional<std::string>(actor.user->name);
    logDocumentEvent(db, actor.tenantId, event);
    return doc->printCount;
  });
}

Document LocalDocumentService::retryAgt(core::Context& ctx, const std::string& id) {
  const Actor actor = requireActor(ctx, core::perm::documentsCreate);
  ctx.demoDelay(300ms);
  return store_.write([&](store::Db& db) {
    auto doc = findDocument(db, actor.tenantId, id);
    if (!doc) throw notFound();
    // Drafts and internal documents never go to AGT.
    if (doc->agtStatus == AgtStatus::not_applicable) {
      throw AppError("Este documento não é comunicado à AGT.", codes::invalidState);
    }
    doc->agtStatus = AgtStatus::pending;
    // The previous AGT message is cleared so the retry starts without it.
    doc->agtMessage.reset();
    updateDocumentState(db, actor.tenantId, *doc);
    // The answer reads status through withOverdue against the UTC date, so a past-due document
    // comes back as overdue.
    return withOverdue(std::move(*doc), core::utcDate(ctx.now()));
  });
}

}  // namespace nimbora::documents
