// Where buildSaft reads documents and customers from: a list in memory, or the services a page
// at a time.
#include <algorithm>

#include "client/core/app_error.hpp"
#include "client/documents/services.hpp"
#include "client/saft/saft.hpp"

namespace nimbora::saft {

using documents::Document;
using documents::DocumentType;

namespace {

long long numberOrZero(const Document& d) { return d.number.value_or(0); }

// Issue date, then number; documents alike in both keep the store's order (creation, then id),
// so that a list in memory and the store give the same file.
bool fileOrder(const Document& a, const Document& b) {
  if (a.issueDate != b.issueDate) return a.issueDate < b.issueDate;
  if (numberOrZero(a) != numberOrZero(b)) return numberOrZero(a) < numberOrZero(b);
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
  return a.id < b.id;
}

bool listed(std::span<const DocumentType> types, DocumentType t) {
  return std::find(types.begin(), types.end(), t) != types.end();
}

}  // namespace

SaftDocumentList::SaftDocumentList(std::vector<Document> docs, std::vector<customers::Customer> customers)
    : docs_(std::move(docs)), customers_(std::move(customers)) {
  std::stable_sort(docs_.begin(), docs_.end(), fileOrder);
}

void SaftDocumentList::each(const std::string& from, const std::string& to, std::span<const DocumentType> types,
                            const std::function<void(const Document&)>& fn) {
  for (const auto& d : docs_) {
    if (d.status == documents::DocumentStatus::draft || d.issueDate < from || d.issueDate > to) continue;
    if (listed(types, d.type)) fn(d);
  }
}

std::optional<Document> SaftDocumentList::find(const std::string& id) {
  for (const auto& d : docs_)
    if (d.id == id) return d;
  return std::nullopt;
}

std::optional<customers::Customer> SaftDocumentList::customer(const std::string& id) {
  for (const auto& c : customers_)
    if (c.id == id) return c;
  return std::nullopt;
}

void ServiceDocuments::each(const std::string& from, const std::string& to, std::span<const DocumentType> types,
                            const std::function<void(const Document&)>& fn) {
  auto& service = ctx_.services().get<documents::DocumentService>();
  documents::DocumentFilter filter;
  filter.types.assign(types.begin(), types.end());
  // Every status but draft; overdue is how pending and partial read past their due date.
  filter.statuses = {documents::DocumentStatus::pending, documents::DocumentStatus::partial,
                     documents::DocumentStatus::paid, documents::DocumentStatus::overdue,
                     documents::DocumentStatus::void_};
  filter.from = from;
  filter.to = to;
  documents::DocumentPaging paging;
  paging.pageSize = pageSize_;
  paging.sort = documents::DocumentSort{"issueDate", false};

  // Pages come by issue date, then creation; the file wants the number within a day, so one
  // day is held back and sorted before it goes out.
  std::vector<Document> day;
  const auto flush = [&] {
    std::stable_sort(day.begin(), day.end(), fileOrder);
    for (const auto& d : day) fn(d);
    day.clear();
  };
  // The service may give fewer rows a page than asked (it has a maximum): the count it reports
  // tells when all have come.
  std::size_t seen = 0;
  for (paging.page = 0;; ++paging.page) {
    auto page = service.page(ctx_, filter, paging);
    seen += page.rows.size();
    for (auto& d : page.rows) {
      if (!day.empty() && day.front().issueDate != d.issueDate) flush();
      day.push_back(std::move(d));
    }
    if (page.rows.empty() || seen >= page.total) break;
  }
  flush();
}

std::optional<Document> ServiceDocuments::find(const std::string& id) {
  try {
    return ctx_.services().get<documents::DocumentService>().get(ctx_, id);
  } catch (const core::AppError& e) {
    if (e.code() == core::codes::notFound) return std::nullopt;
    throw;
  }
}

std::optional<customers::Customer> ServiceDocuments::customer(const std::string& id) {
  try {
    return ctx_.services().get<customers::CustomerService>().get(ctx_, id);
  } catch (const core::AppError& e) {
    if (e.code() == core::codes::notFound) return std::nullopt;
    throw;
  }
}

std::unique_ptr<SaftLedger> SaftLedgerSource::ledger(core::Context&, int) { return nullptr; }

}  // namespace nimbora::saft
