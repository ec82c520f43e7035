#include <gtest/gtest.h>

#include "client/core/csv.hpp"

using namespace nimbora::core;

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
