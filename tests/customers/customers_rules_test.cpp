// Tax numbers, countries, withholding at source and the current account computation.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/customers/customers.hpp"

using namespace nimbora;
using namespace nimbora::customers;
using documents::Document;
using documents::DocumentStatus;
using documents::DocumentType;

// normalizeNif upper-cases and drops white space for every country, but drops dots, dashes and
// slashes only for AO. For example "541.700-000/1" becomes "5417000001", while "12.345-678/9"
// under PT is kept as typed.
TEST(CustomerNif, NormaliserStripsSeparatorsOnlyForAngola) {
  struct Case {
    const char* input;
    const char* country;
    const char* expected;
  } cases[] = {
      {"541.700-000/1", "AO", "5417000001"},
      {" 123456789 la 045 ", "AO", "123456789LA045"},
      {"541\u00a0700\t0001", "AO", "5417000001"},  // pasted no-break space and tab
      {"pt 123 456 789", "PT", "PT123456789"},
      {"12.345-678/9", "PT", "12.345-678/9"},
      {"fr-12.34", "FR", "FR-12.34"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeNif(c.input, c.country), c.expected) << c.input << " " << c.country;
}

// Each input is classed three ways. The Angolan form is ten digits, or nine digits, two letters
// and three digits, after trimming and upper-casing. The foreign form is broader, as the 8- and
// 11-digit cases show.
TEST(CustomerNif, AngolanAndForeignValidity) {
  struct Case {
    const char* nif;
    bool angolan;
    bool foreign;
    // Only the ten-digit numbers are tested as companies: one starting with 5 is, one starting
    // with 2 is not.
    bool company;
  } cases[] = {
      {"5417000001", true, true, true},
      {" 5417000001 ", true, true, true},
      {"2417000001", true, true, false},       // ten digits, not a company
      {"123456789LA045", true, true, false},   // 9 digits, 2 letters, 3 digits
      {"123456789la045", true, true, false},   // upper-cased before the test
      {"12345678", false, true, false},        // 8 digits
      {"54170000011", false, true, false},     // 11 digits
      {"123456789L0045", false, true, false},  // 9 digits, 1 letter, 4 digits
      {"123456789LAA45", false, true, false},
      {"PT123456789", false, true, false},
      {"A", false, false, false},
      {"-AB", false, false, false},
      {"AB C", false, false, false},
      {"AB_C", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidAngolanNif(c.nif), c.angolan) << c.nif;
    EXPECT_EQ(isValidForeignTaxId(c.nif), c.foreign) << c.nif;
    EXPECT_EQ(isCompanyNif(c.nif), c.company) << c.nif;
  }
  // 50 characters is the longest foreign id accepted, and 51 is refused.
  EXPECT_TRUE(isValidForeignTaxId("A" + std::string(49, '1')));
  EXPECT_FALSE(isValidForeignTaxId("A" + std::string(50, '1')));
}

TEST(CustomerCountry, CodesNamesAndFallback) {
  // The catalogue has 31 entries, with AO first and TZ last.
  EXPECT_EQ(countries().size(), 31u);
  EXPECT_EQ(countries()[0].code, "AO");
  EXPECT_EQ(countries()[30].code, "TZ");
  struct Case {
    const char* input;
    const char* code;
  } cases[] = {{" pt ", "PT"}, {"xx", "XX"}, {"Moçambique", "MZ"}, {"mocambique", "MZ"}, {"SÃO TOMÉ E PRÍNCIPE", "ST"},
               {"  África do Sul ", "ZA"}, {"Nárnia", "AO"}, {"", "AO"}};
  // Input matches a code or a Portuguese name, ignoring case, accents and outer spaces. An unknown
  // two-letter code such as "xx" is kept upper-cased, while an unknown name or an empty string
  // falls back to AO.
  for (const auto& c : cases) EXPECT_EQ(normalizeCountry(c.input), c.code) << c.input;
  EXPECT_EQ(countryName("fr"), "França");
  // With no name known, countryName returns the code it was given.
  EXPECT_EQ(countryName("XX"), "XX");
}

// An explicit withholds wins either way. Unset, withholding applies only when the country
// normalizes to AO and the customer's NIF is a company NIF; a nine-digit, two-letter NIF or a
// missing one does not qualify. The rate is 6.5 when it applies and 0 otherwise.
TEST(CustomerWithholding, AutomaticForAngolanCompaniesOnly) {
  struct Case {
    std::optional<bool> withholds;
    const char* country;
    std::optional<std::string> nif;
    bool expected;
  } cases[] = {
      {std::nullopt, "AO", "5417000001", true},
      {std::nullopt, "Angola", "5417000001", true},
      {std::nullopt, "PT", "5417000001", false},
      {std::nullopt, "AO", "123456789LA045", false},
      {std::nullopt, "AO", std::nullopt, false},
      {true, "PT", std::nullopt, true},
      {false, "AO", "5417000001", false},
  };
  for (const auto& c : cases) {
    Customer customer;
    customer.withholds = c.withholds;
    customer.country = c.country;
    customer.nif = c.nif;
    const auto company = withholdingAtSource("5000000000", customer);
    EXPECT_EQ(company.withholds, c.expected) << c.country << " " << c.nif.value_or("-");
    EXPECT_EQ(company.rate, c.expected ? 6.5 : 0);
    // The type follows the issuing company's own NIF, the first argument: "5000000000" gives "II",
    // while the nine-digit, two-letter form gives "IRT", as the next check shows.
    EXPECT_EQ(company.type, "II");
  }
  EXPECT_EQ(withholdingAtSource("123456789LA045", Customer{}).type, "IRT");
}

namespace {

// Builds a minimal Document. The static counter gives each call a unique id and number across the
// whole file, and an empty due means due on the issue date.
Document doc(DocumentType type, std::string date, double total, double paid = 0,
             DocumentStatus status = DocumentStatus::pending, std::string due = {}) {
  static int n = 0;
  Document d;
  d.id = "d-" + std::to_string(++n);
  d.type = type;
  d.fullNumber = std::string(documents::codeOf(type)) + " X/" + std::to_string(n);
  d.issueDate = std::move(date);
  d.dueDate = due.empty() ? d.issueDate : std::move(due);
  // The creation time at a fixed hour breaks ties between documents of the same day; a test
  // overrides it to put one document ahead of another.
  d.createdAt = d.issueDate + "T10:00:00.000Z";
  d.total = total;
  d.paid = paid;
  d.status = status;
  return d;
}

}  // namespace

TEST(CustomerStatement, InvoiceReceiptSettlesItself) {
  // An invoice-receipt (FR) is a single entry carrying both debit and credit, so it nets to zero.
  const auto s = computeStatement({doc(DocumentType::FR, "2026-03-01", 1000, 1000, DocumentStatus::paid)}, "2026-03-05");
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(s.entries[0].description, "Venda");
  EXPECT_EQ(s.entries[0].debit, 1000);
  EXPECT_EQ(s.entries[0].credit, 1000);
  EXPECT_EQ(s.entries[0].balance, 0);
  EXPECT_EQ(s.balance.invoiced, 1000);
  EXPECT_EQ(s.balance.paid, 1000);
  EXPECT_EQ(s.balance.outstanding, 0);
  EXPECT_EQ(s.balance.overdue, 0);
}

TEST(CustomerStatement, OrderDescriptionsAndWhatCounts) {
  auto due = doc(DocumentType::FT, "2026-03-01", 500, 200, DocumentStatus::partial, "2026-03-04");
  auto notDue = doc(DocumentType::FT, "2026-03-02", 300, 0, DocumentStatus::pending, "2026-03-05");
  auto receipt = doc(DocumentType::RG, "2026-03-03", 200, 200, DocumentStatus::paid);
  auto note = doc(DocumentType::NC, "2026-03-03", 50, 0, DocumentStatus::paid);
  note.createdAt = "2026-03-03T09:00:00.000Z";  // before the receipt of the same day
  // The advance (FA), the draft and the voided invoice must all be left out, which is why only 4
  // of 7 entries remain.
  auto advance = doc(DocumentType::FA, "2026-03-01", 999);          // not in the statement
  auto draft = doc(DocumentType::FT, "2026-03-01", 777, 0, DocumentStatus::draft);
  auto voided = doc(DocumentType::FT, "2026-03-01", 888, 0, DocumentStatus::void_);
  // The input is shuffled: the expected order comes from the issue date, then the creation time.
  const auto s = computeStatement({receipt, notDue, note, voided, due, advance, draft}, "2026-03-05");
  ASSERT_EQ(s.entries.size(), 4u);
  EXPECT_EQ(s.entries[0].id, due.id);
  EXPECT_EQ(s.entries[1].id, notDue.id);
  EXPECT_EQ(s.entries[2].description, "Nota de crédito");
  EXPECT_EQ(s.entries[3].description, "Recebimento");
  // 500 + 300 invoiced, minus the 50 credit note and the 200 receipt, leaves 550.
  EXPECT_EQ(s.entries[3].balance, 500 + 300 - 50 - 200);
  EXPECT_EQ(s.balance.invoiced, 800);
  EXPECT_EQ(s.balance.paid, 200);
  // Outstanding is total minus paid over the open invoices, 500 − 200 plus 300 − 0; the credit
  // note lowers the running balance but not this figure.
  EXPECT_EQ(s.balance.outstanding, 600);  // 300 + 300
  // Only the partial invoice counts, for its unpaid 500 − 200.
  EXPECT_EQ(s.balance.overdue, 300);      // due yesterday; today's due date is not overdue
}
