// The name the save dialog offers for a file the application hands over.
#include <gtest/gtest.h>

#include "host/core/downloads.hpp"

using nimbora::host::attachmentFileName;

// filename* wins over filename and is percent-decoded as UTF-8. A quoted name may hold a
// semicolon, and the parameter name ignores letter case. Only the last path segment is kept, and a
// missing name or .. falls back to ficheiro.
TEST(AttachmentFileName, FromTheHeaderTheClientSends) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(attachment; filename="FT_FT2601S1N_12.pdf"; filename*=UTF-8''FT_FT2601S1N_12.pdf)", "FT_FT2601S1N_12.pdf"},
      {R"(attachment; filename="Relat_rio.csv"; filename*=UTF-8''Relat%C3%B3rio.csv)", "Relatório.csv"},
      {R"(attachment; filename="a;b.pdf")", "a;b.pdf"},
      {R"(attachment; FILENAME=plain.txt)", "plain.txt"},
      {R"(attachment; filename*=UTF-8''..%2F..%2Fetc%2Fpasswd)", "passwd"},
      {R"(attachment; filename="..")", "ficheiro"},
      {"attachment", "ficheiro"},
      {"", "ficheiro"},
  };
  for (const auto& [header, name] : cases) EXPECT_EQ(attachmentFileName(header), name) << header;
}
