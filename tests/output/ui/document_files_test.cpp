// The document's files through the App: a draft's PDF with its stamp and no QR code, its JSON-LD,
// and nothing of another company's document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "client/output/pdf.hpp"
#include "tests/documents/inputs.hpp"
#include "tests/support/world.hpp"

namespace nimbora {
namespace {

using documents::DocumentType;

// Runs the command through a shell and returns everything it writes to stdout, or an empty string
// when popen fails. It reads in 4096-byte chunks until fread returns 0, and the command's exit
// status is ignored.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The text pdftotext reads in drawing order, without blanks (the stamp's letters are spaced apart).
std::string lettersOf(const test::TempDir& dir, const std::string& pdf) {
  const auto path = dir.file("doc.pdf").string();
  // The temporary ofstream is destroyed at the end of this statement, which flushes and closes the
  // file before pdftotext reads it.
  std::ofstream(path, std::ios::binary) << pdf;
  std::string out;
  for (char c : run("pdftotext -raw -enc UTF-8 '" + path + "' -"))
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// Counts the rows of pdfimages -list whose third column is "image". That leaves out the header
// lines and rows of other kinds. stoi throws if the pipeline prints no number. It overwrites the
// same doc.pdf that lettersOf uses.
int pictures(const test::TempDir& dir, const std::string& pdf) {
  const auto path = dir.file("doc.pdf").string();
  std::ofstream(path, std::ios::binary) << pdf;
  return std::stoi(run("pdfimages -list '" + path + "' | awk '$3 == \"image\"' | wc -l"));
}

// Drafts only: the App's demo generator numbers the issued documents of these companies itself.
TEST(DocumentFiles, ADraftsPdfHasItsStampAndNoQrAndAnotherCompanysDocumentIsNotFound) {
  test::World h{{.wholeApp = true}};
  test::Browser b(h);
  b.post("/login", {{"email", "faturacao@nimbora.example"}, {"password", "abcd"}});
  // The two drafts are saved under two different tenants. The browser's single login must then
  // reach the first draft and get 404 for the second.
  auto& kianda = h.as("admin", "t-kianda");
  const auto draft =
      h.docs().save(kianda, test::input(DocumentType::FT, "2026-03-05", 1000, h.customers().ensureConsumer(kianda).id), false);
  auto& mulemba = h.as("admin", "t-mulemba");
  const auto other = h.docs().save(
      mulemba, test::input(DocumentType::FT, "2026-03-05", 1000, h.customers().ensureConsumer(mulemba).id), false);

  // The PDF must come as a download named by pdfFileName, so the header is searched for the whole
  // attachment clause.
  const auto pdf = b.get("/documentos/" + draft.id + "/pdf");
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.headerValue("Content-Type"), "application/pdf");
  EXPECT_NE(pdf.headerValue("Content-Disposition").find("attachment; filename=\"" + output::pdfFileName(draft.fullNumber) + "\""),
            std::string::npos);
  const std::string letters = lettersOf(h.dir(), pdf.body);
  EXPECT_NE(letters.find("RASCUNHO"), std::string::npos) << letters;
  // Blanks are stripped by lettersOf, so the amount is matched with its comma decimal and no space
  // before the currency.
  EXPECT_NE(letters.find("1140,00Kz"), std::string::npos) << letters;
  EXPECT_EQ(pictures(h.dir(), pdf.body), 0) << "no QR code (its emblem is the page's only picture)";

  const auto data = b.get("/documentos/" + draft.id + "/jsonld");
  ASSERT_EQ(data.status, 200);
  EXPECT_EQ(data.headerValue("Content-Type"), "application/ld+json;charset=utf-8");
  EXPECT_EQ(nlohmann::json::parse(data.body)["identifier"], draft.fullNumber);

  // Another tenant's PDF and JSON-LD get the same answer as an id that does not exist: 404, and no
  // Content-Disposition, so no file is offered.
  for (const std::string& path : {"/documentos/" + other.id + "/pdf", "/documentos/" + other.id + "/jsonld",
                                  std::string("/documentos/nao-existe/pdf")}) {
    const auto refused = b.get(path);
    EXPECT_EQ(refused.status, 404) << path;
    EXPECT_EQ(refused.headerValue("Content-Disposition"), "") << path;
  }
}

}  // namespace
}  // namespace nimbora
