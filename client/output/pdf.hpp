#pragma once
// The printed page as a PDF file, drawn from the same PaperValues as the HTML page: vector text
// in IBM Plex Sans (the page's own font files, linked in), the QR code as vector modules, one page
// 210 mm wide and at least 297 mm high (80 mm wide and as tall as its content for the till slip).
// Safe to call from any thread; renderings take turns (a page takes a few milliseconds).
//
//   const auto values = output::derivePaper(company, output::toPaperData(doc), {.deployment = &settings});
//   web::Response::download(output::pdfFileName(doc.fullNumber), "application/pdf", output::renderPdf(values));
#include <string>
#include <string_view>

#include "client/output/paper.hpp"

namespace nimbora::output {

// The whole file's bytes.
std::string renderPdf(const PaperValues& values);

// The full number made safe for a file name, with ".pdf" ("FT A/12" → "FT_A_12.pdf").
std::string pdfFileName(std::string_view fullNumber);

}  // namespace nimbora::output
