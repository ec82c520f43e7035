#pragma once
// The sample invoice of the settings screen and of the brand-colour section: a fixed FT with three
// lines, drawn with the company's data. The printed page belongs to the document output area,
// which replaces the drawing with setInvoicePreview(); until then a compact page of this area's
// own stands in.
#include <functional>

#include "client/companies/company.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::settings::ui {

using InvoicePreview = std::function<web::html::Node(shell::RequestContext& ctx, const companies::Company& tenant)>;
void setInvoicePreview(InvoicePreview renderer);

// The sample invoice for `tenant` (its colours, logo, bank and VAT policy), inside a frame that
// scales it to the column.
web::html::Node invoicePreview(shell::RequestContext& ctx, const companies::Company& tenant);

}  // namespace nimbora::settings::ui
