#pragma once
// The downloadable templates ("Descarregar modelo"): the header row of the kind and a few sample
// rows, as CSV ("modelo-{kind}.csv") and as an Excel workbook ("modelo-{kind}.xlsx").
#include <vector>

#include "client/core/csv.hpp"
#include "client/import/rules.hpp"

namespace nimbora::import {

std::vector<core::CsvRow> templateRows(Kind kind);
core::Download templateCsv(Kind kind);
// Written with libxlsxwriter: text cells as text, amounts and quantities as numbers.
core::Download templateXlsx(Kind kind);

}  // namespace nimbora::import
