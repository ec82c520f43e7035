/*
 * Tests the CSV writer and reader. downloadCsv and csvText produce a body that starts with a
 * byte-order mark, separates cells with semicolons and joins rows with CRLF. They quote cells only
 * when needed and guard cells that look like formulas. parseCsv guesses the separator from the
 * first line, honours quoted fields and can report the line where each kept row starts.
 */
#include <gtest/gtest.h>

#include "client/core/csv.hpp"

using namespace nimbora::core;

// A cell is quoted when it contains a semicolon, a quote (doubled inside), an LF or a CR. An empty
// row becomes an empty line, and the last row gets no trailing CRLF.
TEST(DownloadCsv, QuotesOnlyCellsThatNeedItAndJoinsWithCrLf) {
  const auto file = downloadCsv("iva-2026-03.csv", {
                                                       {"Conta", "Descrição", "Valor"},
                                                       {"2433", "IVA \"liquidado\"", "1 200,50"},
                                                       {"62", "Serviços; honorários", ""},
                                                       {"7", "linha\numa", "linha\rduas"},
                                                       {},
                                                       {"ç"},
                                                   });
  EXPECT_EQ(file.fileName, "iva-2026-03.csv");
  EXPECT_EQ(file.mediaType, "text/csv;charset=utf-8");
  EXPECT_EQ(file.body,
            "\xEF\xBB\xBF"
            "Conta;Descrição;Valor\r\n"
            "2433;\"IVA \"\"liquidado\"\"\";1 200,50\r\n"
            "62;\"Serviços; honorários\";\r\n"
            "7;\"linha\numa\";\"linha\rduas\"\r\n"
            "\r\n"
            "ç");
}

TEST(DownloadCsv, EmptyFileIsJustTheByteOrderMark) { EXPECT_EQ(csvText({}), "\xEF\xBB\xBF"); }

// A leading =, @, tab or CR gets an apostrophe, as does a + or - cell that is not a number in
// these forms; a CR cell is then also quoted. A lone - counts as a formula start.
TEST(DownloadCsv, CellsASpreadsheetWouldRunAsFormulasStartWithAnApostrophe) {
  const std::pair<const char*, const char*> cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+244 900 000 101", "+244 900 000 101"},  // a plain number stays a number
      {"+1+2", "'+1+2"},
      {"-1 200,50", "-1 200,50"},
      {"-12.5%", "-12.5%"},
      {"-cmd|' /C calc'!A0", "'-cmd|' /C calc'!A0"},
      {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"\tTab", "'\tTab"},
      {"\rRetorno", "\"'\rRetorno\""},
      {"-", "'-"},
      {"Kianda = 1", "Kianda = 1"},
      {"", ""},
  };
  for (const auto& [cell, expected] : cases) EXPECT_EQ(csvCell(cell), expected) << cell;
}

// Only the first line is counted, and the semicolon wins ties. A leading byte-order mark does not
// hide a comma header.
TEST(ParseCsv, SeparatorIsTheSemicolonUnlessTheFirstLineHasMoreCommas) {
  EXPECT_EQ(csvSeparator("a;b;c,d\n1,2"), ';');  // two semicolons, one comma
  EXPECT_EQ(csvSeparator("a;b,c,d\n1;2;3;4"), ',');  // one semicolon, two commas
  EXPECT_EQ(csvSeparator("a;b,c\n"), ';');  // a tie
  EXPECT_EQ(csvSeparator("\xEF\xBB\xBFNome,NIF"), ',');
  // With the comma as separator, the semicolon stays inside the first field.
  EXPECT_EQ(parseCsv("a;b,c,d\n1;2,3")[1], (CsvRow{"1;2", "3"}));
}

// Outside quotes, rows break at CRLF, a lone CR or an LF. Inside quotes, breaks and separators are
// kept and a doubled quote becomes one.
TEST(ParseCsv, QuotedFieldsKeepSeparatorsLineBreaksAndDoubledQuotes) {
  std::vector<long> lines;
  const auto rows = parseCsv("\xEF\xBB\xBFNome;Morada\r\n\"Kianda; Lda\";\"Rua 1\r\nBairro \"\"Azul\"\"\"\r\nB;C\rD;E\n", &lines);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (CsvRow{"Nome", "Morada"}));  // the byte-order mark is not part of the first title
  EXPECT_EQ(rows[1], (CsvRow{"Kianda; Lda", "Rua 1\r\nBairro \"Azul\""}));
  EXPECT_EQ(rows[2], (CsvRow{"B", "C"}));
  EXPECT_EQ(rows[3], (CsvRow{"D", "E"}));
  // Line numbers as a spreadsheet would show them: the quoted break counts.
  EXPECT_EQ(lines, (std::vector<long>{1, 2, 4, 5}));
}

TEST(ParseCsv, BlankRowsAreDroppedButTheirLinesStillCount) {
  std::vector<long> lines;
  const auto rows = parseCsv("a;b\n;\n  ; \n\nc;d", &lines);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (CsvRow{"c", "d"}));
  EXPECT_EQ(lines, (std::vector<long>{1, 5}));
}
