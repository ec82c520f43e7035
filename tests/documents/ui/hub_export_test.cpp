// Exporting the selected documents: a draft deleted since the page was drawn is left out, but a
// document that cannot be read stops the export with its message instead of a file silently
// missing it.
#include <gtest/gtest.h>

#include <memory>

#include "client/core/app_error.hpp"
#include "client/documents/local_document_service.hpp"
#include "client/documents/ui/pages.hpp"
#include "client/shell/request_context.hpp"
#include "tests/documents/inputs.hpp"
#include "tests/support/world.hpp"

namespace nimbora::documents::ui {
namespace {

// The store's documents service, with one document the backend cannot give right now.
class Unreachable final : public DocumentService {
 public:
  // Wraps a LocalDocumentService over the same store and marks one id as unreadable; every other
  // call is forwarded unchanged.
  Unreachable(store::Store& store, std::string id) : real_(store), id_(std::move(id)) {}

  Document get(core::Context& ctx, const std::string& id) override {
    // Only get fails for the marked id, with the offline code, so listing and the other calls
    // still see the document.
    if (id == id_) throw core::AppError("Sem ligação ao servidor.", core::codes::offline);
    return real_.get(ctx, id);
  }
  std::vector<Document> list(core::Context& c, const DocumentFilter& f) override { return real_.list(c, f); }
  DocumentPage page(core::Context& c, const DocumentFilter& f, const DocumentPaging& p) override {
    return real_.page(c, f, p);
  }
  double invoicedSum(core::Context& c, const DocumentFilter& f) override { return real_.invoicedSum(c, f); }
  std::vector<Document> related(core::Context& c, const std::string& id) override { return real_.related(c, id); }
  std::optional<double> lastExchangeRate(core::Context& c, const std::string& cur) override {
    return real_.lastExchangeRate(c, cur);
  }
  DocumentInput prepareCorrection(core::Context& c, const std::string& id) override {
    return real_.prepareCorrection(c, id);
  }
  DocumentInput prepareRelated(core::Context& c, const std::string& id, DocumentType t) override {
    return real_.prepareRelated(c, id, t);
  }
  std::string previewNumber(core::Context& c, DocumentType t, const std::string& s, const std::string& d) override {
    return real_.previewNumber(c, t, s, d);
  }
  Document save(core::Context& c, const DocumentInput& in, bool issue) override { return real_.save(c, in, issue); }
  void deleteDraft(core::Context& c, const std::string& id) override { real_.deleteDraft(c, id); }
  Document voidDocument(core::Context& c, const std::string& id, const std::string& r, bool p) override {
    return real_.voidDocument(c, id, r, p);
  }
  ReceiptResult registerReceipt(core::Context& c, const ReceiptInput& in) override {
    return real_.registerReceipt(c, in);
  }
  PaymentResult registerPayment(core::Context& c, const std::string& id, double a, const std::string& m) override {
    return real_.registerPayment(c, id, a, m);
  }
  int markPrinted(core::Context& c, const std::string& id) override { return real_.markPrinted(c, id); }
  Document retryAgt(core::Context& c, const std::string& id) override { return real_.retryAgt(c, id); }
  SendResult send(core::Context& c, const std::string& id, const std::string& ch, const std::string& to,
                  const SendOptions& o) override {
    return real_.send(c, id, ch, to, o);
  }

 private:
  // Held by value; the wrapper is registered in the world as its DocumentService.
  LocalDocumentService real_;
  std::string id_;
};

// Issues an FT and an FR, saves a draft and deletes it, then installs the wrapper. The FR then
// cannot be read, while the deleted draft is simply gone.
TEST(HubExport, LeavesOutDeletedDraftsAndStopsOnAnyOtherFailure) {
  test::World world{test::documentsAlone()};
  auto& ctx = world.admin();
  auto& real = world.docs();
  const auto ft = real.save(ctx, test::input(DocumentType::FT, "2026-03-05"), true);
  const auto draft = real.save(ctx, test::input(DocumentType::FT, "2026-03-05"), false);
  const auto fr = real.save(ctx, test::input(DocumentType::FR, "2026-03-05"), true);
  real.deleteDraft(ctx, draft.id);
  // Registered after the saves, so they all went through the real service.
  world.add<DocumentService>(std::make_shared<Unreachable>(world.store(), fr.id));

  // Posts the selected ids as repeated selecionados fields and calls the export handler directly.
  auto exportOf = [&](std::vector<std::string> ids) {
    web::Request req;
    req.method = "POST";
    for (const auto& id : ids) req.form.emplace("selecionados", id);
    shell::RequestContext rc{req, "", ctx};
    return hubExportCsv(rc);
  };
  // The deleted draft is skipped: the export still succeeds and holds the FT.
  const auto csv = exportOf({ft.id, draft.id});
  EXPECT_EQ(csv.status, 200);
  EXPECT_NE(csv.body.find(ft.fullNumber), std::string::npos);
  // No draft row appears for the deleted draft.
  EXPECT_EQ(csv.body.find("Rascunho"), std::string::npos);

  // Any other failure must reach the caller with the service's code and message, because a
  // returned file would leave the FR out unnoticed.
  try {
    exportOf({ft.id, fr.id});
    // Reached only if the export returned a file, which counts as a failure.
    FAIL() << "an export without " << fr.fullNumber;
  } catch (const core::AppError& e) {
    EXPECT_EQ(e.code(), core::codes::offline);
    EXPECT_EQ(e.message(), "Sem ligação ao servidor.");
  }
}

}  // namespace
}  // namespace nimbora::documents::ui
