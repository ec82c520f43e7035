#pragma once
// The printed page in HTML: the layout of the values derivePaper computes (the document view,
// the editor's live preview, the public page and the printed page all show this).
#include <string>
#include <string_view>

#include "client/companies/company.hpp"
#include "client/output/paper.hpp"
#include "client/web/html.hpp"

namespace nimbora::output::ui {

// The page as a view node: the one entry point for every screen that shows a document.
web::html::Node documentPaper(const companies::Company& company, const PaperData& data, const PaperOptions& options = {});

// The page drawn from values derived before (the editor may keep them between keystrokes).
web::html::Node renderPaper(const PaperValues& values, bool scaled = true);

// The QR image: crisp vector modules on a white square with a 2-module quiet zone, the AGT
// emblem centred, and the label "QR Code de consulta do documento {number} na AGT".
web::html::Node agtQrCode(std::string_view lookupUrl, std::string_view nif, std::string_view fullNumber, int size = 72);
// The same image for a content built before (PaperValues::qrContent).
web::html::Node agtQrImage(const std::string& content, std::string_view fullNumber, int size = 72);

// A fixed-width page scaled down (never up) to its container by paper.js.
web::html::Node paperScaler(int pageWidth, web::html::Node content);

}  // namespace nimbora::output::ui
