#pragma once
// The printed page as a PDF file, drawn from the same PaperValues as the HTML page.
#include <string>
#include <string_view>

#include "client/output/paper.hpp"

namespace nimbora::output {

// The whole file's bytes.
std::string renderPdf(const PaperValues& values);

// The full number made safe for a file name, with ".pdf" ("FT A/12" → "FT_A_12.pdf").
std::string pdfFileName(std::string_view fullNumber);

}  // namespace nimbora::output
