#pragma once
// The reports as files: a table of text cells (figures with two decimals and a point) saved as
// CSV with the shared writer, or as an XLSX workbook whose figure columns are numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/accounting/accounting.hpp"
#include "client/core/csv.hpp"

namespace nimbora::accounting {

struct ReportTable {
  std::string fileBase;  // "balancete-2026"
  std::string sheet;     // the workbook's sheet name
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> figures;  // per column: its cells are numbers
};

// "1234.50"; never "-0.00".
std::string figure(double v);
// "janeiro" … "dezembro" for 1 … 12.
std::string monthName(int month);

ReportTable ledgerTable(const std::string& account, const std::vector<LedgerLine>& lines);
ReportTable trialTable(int year, const std::vector<TrialRow>& rows);
ReportTable vatTable(int year, const std::vector<VatMonth>& months);
// The balance sheet (with closing entries) and the income statement (without), one section column.
ReportTable statementsTable(int year, const Statements& sheet, const Statements& income);

core::Download csvFile(const ReportTable& table);
core::Download xlsxFile(const ReportTable& table);

// A report written row by row as it is read (a year's ledger of a busy account): the CSV text
// or the workbook (in libxlsxwriter's constant-memory mode) grows as rows come, so the period is
// never held as rows and as the file at once.
class ReportFile {
 public:
  enum class Format { csv, xlsx };
  ReportFile(Format format, std::string fileBase, const std::string& sheet, const std::vector<std::string>& header,
             std::vector<bool> figures);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  void row(const std::vector<std::string>& cells);
  core::Download finish();

 private:
  struct Xlsx;
  Format format_;
  std::string fileBase_;
  std::vector<bool> figures_;
  std::string csv_;
  std::unique_ptr<Xlsx> xlsx_;
  std::uint32_t rows_ = 0;
};

}  // namespace nimbora::accounting
