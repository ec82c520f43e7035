/*
 * Pure document rules that need no store. They cover a four-character document hash computed over
 * UTF-16 code units, overdue status worked out from a given date, refusals when a credit or
 * settlement exceeds what is still open, and document inputs prefilled for corrections and related
 * documents. There are also helpers for ISO dates, lower-casing (ICU only for non-ASCII text) and
 * the text used for searching.
 */
#include "client/documents/rules.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "client/core/clock.hpp"
#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"

namespace nimbora::documents {

namespace {

constexpr std::string_view kHashAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// UTF-8 to UTF-16 code units; a malformed byte counts as U+FFFD.
std::u16string utf16(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Copies the UTF-16 buffer; u.length() counts code units, not code points.
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

}  // namespace

std::string documentHash(std::string_view text) {
  // A 32-bit FNV-1a hash taken over UTF-16 code units rather than UTF-8 bytes, so "ã" is mixed in
  // as a single unit. The uint32 multiplication wraps modulo 2^32.
  std::uint32_t hash = 2166136261u;
  for (char16_t unit : utf16(text)) {
    hash ^= static_cast<std::uint32_t>(unit);
    hash *= 16777619u;
  }
  std::string out;
  // Uses only the low 20 bits, 5 at a time with the lowest bits first; the top 12 bits never reach
  // the output.
  for (int i = 0; i < 4; ++i) out.push_back(kHashAlphabet[(hash >> (5 * i)) & 31u]);
  return out;
}

std::string documentHashText(std::string_view fullNumber, std::string_view issueDate, double total) {
  // The parts are joined with no separator, and the total is written in JavaScript number form.
  // For example, "FT A/2024/1", "2024-03-05" and 1500 give "FT A/2024/12024-03-051500".
  return std::string(fullNumber) + std::string(issueDate) + core::jsNumberText(total);
}

bool isOverdue(const Document& doc, std::string_view todayUtc) {
  // The dates are compared as ISO text, so a document that falls due today is not overdue yet; it
  // becomes overdue the next day.
  return (doc.status == DocumentStatus::pending || doc.status == DocumentStatus::partial) &&
         payableTypes.contains(doc.type) && std::string_view(doc.dueDate) < todayUtc;
}

Document withOverdue(Document doc, std::string_view todayUtc) {
  // Changes only the copy that is returned; the stored status stays the same.
  if (isOverdue(doc, todayUtc)) doc.status = DocumentStatus::overdue;
  return doc;
}

std::vector<std::string> companyMissingFields(const companies::Company& company) {
  const auto& id = company.identity;
  std::vector<std::string> out;
  // Lists the missing fields in a fixed order (name, NIF, address, city), and a blank field counts
  // as missing.
  if (core::isBlank(id.legalName)) out.emplace_back("nome");
  if (core::isBlank(id.nif)) out.emplace_back("NIF");
  if (core::isBlank(id.address)) out.emplace_back("morada");
  if (core::isBlank(id.city)) out.emplace_back("cidade");
  return out;
}

std::optional<CreditReason> creditReasonOf(std::string_view notes) {
  std::string folded = lowerText(notes);
  // ç → c and ã → a, so that the words match however the accents were typed.
  auto replaceAll = [&](std::string_view from, std::string_view to) {
    // The search starts again after the inserted text, so a replacement is never scanned twice.
    for (std::size_t at = folded.find(from); at != std::string::npos; at = folded.find(from, at + to.size())) {
      folded.replace(at, from.size(), to);
    }
  };
  replaceAll("ç", "c");
  replaceAll("ã", "a");
  const std::size_t annul = folded.find("anulacao");
  // Either spelling counts. npos is the largest size_t, so the min picks whichever spelling is
  // present, or stays npos when neither is.
  const std::size_t rectify = std::min(folded.find("retificacao"), folded.find("rectificacao"));
  if (annul == std::string::npos && rectify == std::string::npos) return std::nullopt;
  // When both words appear, the earlier one decides. For example, "retificação da anulação" gives
  // rectification.
  return annul < rectify ? CreditReason::annulment : CreditReason::rectification;
}

bool notesGiveCreditReason(std::string_view notes) { return creditReasonOf(notes).has_value(); }

std::optional<std::string> creditAmountRefusal(const Document& original, double alreadyCredited, double amount) {
  // Both amounts are rounded, and a 0.005 margin is allowed. For example, with a total of 100 and
  // 40 already credited, 60 is accepted and 60.01 is refused.
  const double creditable = roundMoney(original.total - alreadyCredited);
  const double asked = roundMoney(amount);
  if (asked > creditable + 0.005) {
    return "E42: O valor a creditar (" + core::jsNumberText(asked) + ") excede o montante ainda não creditado (" +
           core::jsNumberText(creditable) + ") de " + original.fullNumber + ".";
  }
  return std::nullopt;
}

std::optional<std::string> settlementAmountRefusal(const Document& doc, double amount) {
  const double open = roundMoney(doc.total - doc.paid);
  const double asked = roundMoney(amount);
  if (asked > open + 0.005) {
    return "E41: O valor a regularizar (" + core::jsNumberText(asked) + ") excede o montante remanescente (" +
           core::jsNumberText(open) + ") de " + doc.fullNumber + ".";
  }
  return std::nullopt;
}

namespace {

std::vector<DocumentLine> renumbered(const std::vector<DocumentLine>& lines, std::string_view prefix) {
  std::vector<DocumentLine> out = lines;
  // Gives the lines fresh ids ("cor-0", "cor-1", … or "rel-0", …) that do not depend on the source
  // document's line ids.
  for (std::size_t i = 0; i < out.size(); ++i) out[i].id = std::string(prefix) + std::to_string(i);
  return out;
}

}  // namespace

DocumentInput prepareCorrection(const Document& rejected, std::string_view angolaToday) {
  DocumentInput in;
  in.type = rejected.type;
  in.customerId = rejected.customerId;
  // The correction is dated today in Angola but keeps the rejected document's due date.
  in.issueDate = std::string(angolaToday);
  in.dueDate = rejected.dueDate;
  in.currency = rejected.currency;
  in.exchangeRate = rejected.exchangeRate;
  in.globalDiscountPct = rejected.globalDiscountPct;
  in.withholdingRate = rejected.withholdingRate;
  in.withholdingType = rejected.withholdingType;
  in.vatWithholdingPct = rejected.vatWithholdingPct;
  in.notes = rejected.notes;
  in.paymentMethod = rejected.paymentMethod;
  in.relatedTo = rejected.relatedTo;
  in.lines = renumbered(rejected.lines, "cor-");
  // `corrects` links the new input to the rejected document, while `relatedTo` is copied
  // unchanged.
  in.corrects = rejected.id;
  return in;
}

DocumentInput prepareRelated(const Document& source, DocumentType type, std::string_view today) {
  DocumentInput in;
  in.type = type;
  in.customerId = source.customerId;
  in.issueDate = std::string(today);
  // Both dates are today. Unlike a correction, the notes and payment method are not copied.
  in.dueDate = std::string(today);
  in.currency = source.currency;
  in.exchangeRate = source.exchangeRate;
  in.globalDiscountPct = source.globalDiscountPct;
  in.withholdingRate = source.withholdingRate;
  in.withholdingType = source.withholdingType;
  in.vatWithholdingPct = source.vatWithholdingPct;
  in.lines = renumbered(source.lines, "rel-");
  in.relatedTo = source.id;
  // This note contains "Retificação", which creditReasonOf reads as a rectification.
  if (type == DocumentType::NC) in.notes = "Retificação da " + source.fullNumber + ".";
  if (type == DocumentType::ND) in.notes = "Débito referente à " + source.fullNumber + ".";
  return in;
}

bool isIsoDate(std::string_view text) {
  // First checks the shape, exactly ten characters as digits-dash-digits-dash-digits; the date is
  // then accepted only if parseIsoTimestamp also accepts it.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return core::parseIsoTimestamp(text).has_value();
}

int yearOfDate(std::string_view isoDate) {
  int y = 0;
  // Reads only the first four characters. A non-digit among them gives 0, and a shorter string
  // gives the digits it has, so "20" gives 20.
  for (std::size_t i = 0; i < 4 && i < isoDate.size(); ++i) {
    if (isoDate[i] < '0' || isoDate[i] > '9') return 0;
    y = y * 10 + (isoDate[i] - '0');
  }
  return y;
}

std::string dayMonthYear(std::string_view d) {
  // "2024-03-05" becomes "05/03/2024". A string shorter than ten characters is returned as it is.
  if (d.size() < 10) return std::string(d);
  return std::string(d.substr(8, 2)) + "/" + std::string(d.substr(5, 2)) + "/" + std::string(d.substr(0, 4));
}

std::string lowerText(std::string_view text) {
  // Plain ASCII is the common case (numbers, most names): no need to go through ICU.
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Plain ASCII only needs A–Z shifted to lower case; every other byte is kept as it is.
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Uses the root locale, so the lower-casing does not depend on the device's language.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string documentSearchText(std::string_view fullNumber, std::string_view customerName,
                               const std::optional<std::string>& customerNif) {
  std::string s(fullNumber);
  s += ' ';
  s += customerName;
  s += ' ';
  // Without a NIF the text ends in a space after the customer name.
  if (customerNif) s += *customerNif;
  return lowerText(s);
}

}  // namespace nimbora::documents
