#pragma once
// Pure rules of the documents: the check mark of an issued document, overdue on read, the
// company fields issuing needs, the credit-note wording, the amount checks of credit notes and
// receipts, and the inputs prepared for corrections and related documents. No I/O, no clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"
#include "client/documents/document.hpp"

namespace nimbora::documents {

// 32-bit FNV-1a over the text's UTF-16 code units, as 4 symbols of A–Z without I and O, then 2–9.
std::string documentHash(std::string_view text);
// What an issued document's mark is computed over: full number, issue date and the total as its
// shortest decimal text (6500, 2924.4), joined without separators.
std::string documentHashText(std::string_view fullNumber, std::string_view issueDate, double total);

// A pending or partial document of a payable type whose due date is before `todayUtc` reads as
// overdue. `todayUtc` is the UTC calendar date.
bool isOverdue(const Document& doc, std::string_view todayUtc);
Document withOverdue(Document doc, std::string_view todayUtc);

// "nome", "NIF", "morada", "cidade" for the company fields that are blank, in that order.
std::vector<std::string> companyMissingFields(const companies::Company& company);

// A credit note's notes must say why: "anulação" or "retificação" (any case, c for ç, a for ã,
// also "rectificação").
bool notesGiveCreditReason(std::string_view notes);
// Which of the two the notes name first: the printed credit note says whether it annuls or
// rectifies the document it corrects. None when the notes name neither.
enum class CreditReason : std::uint8_t { annulment, rectification };
std::optional<CreditReason> creditReasonOf(std::string_view notes);

// The E42 refusal when crediting `amount` would credit more than the document still has
// (its total less `alreadyCredited`), with a tolerance of half a cent.
std::optional<std::string> creditAmountRefusal(const Document& original, double alreadyCredited, double amount);
// The E41 refusal when settling `amount` would settle more than is open (total less paid).
std::optional<std::string> settlementAmountRefusal(const Document& doc, double amount);

// The input that replaces an AGT-rejected document: same content, lines "cor-0"…, issued today
// in Angola (`angolaToday`).
DocumentInput prepareCorrection(const Document& rejected, std::string_view angolaToday);
// A credit or debit note, or a conversion, from a source document, dated `today`.
DocumentInput prepareRelated(const Document& source, DocumentType type, std::string_view today);

// ---- Dates and text ----

// A real calendar date written yyyy-mm-dd.
bool isIsoDate(std::string_view text);
int yearOfDate(std::string_view isoDate);
// "12/03/2026" from "2026-03-12".
std::string dayMonthYear(std::string_view isoDate);
// Lower case over the whole of Unicode, as String.prototype.toLowerCase.
std::string lowerText(std::string_view text);
// What the free-text filter looks in: full number, customer name and tax number, lower case.
std::string documentSearchText(std::string_view fullNumber, std::string_view customerName,
                               const std::optional<std::string>& customerNif);

}  // namespace nimbora::documents
