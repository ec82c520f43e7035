#pragma once
// The check of a SAF-T file against the official SAF-T (AO) 1.01_01 schema, which is linked into
// the program (schema/). The file is read as a stream: a file of any size is checked in the
// memory of its deepest element.
#include <string>
#include <string_view>
#include <vector>

namespace nimbora::saft {

struct SchemaIssue {
  int line = 0;
  std::string element;  // the element at fault, when the validator names it
  std::string message;  // Portuguese
};

struct SchemaReport {
  bool valid = false;
  std::size_t errors = 0;           // all of them
  std::vector<SchemaIssue> issues;  // the first few
};

// The schema's own text, as shipped.
std::string_view saftSchemaText();
// Checks the file at `path`; keeps the first `keep` issues.
SchemaReport checkSaftFile(const std::string& path, std::size_t keep = 5);
// The same for a text in memory (tests, small files).
SchemaReport checkSaftText(std::string_view xml, std::size_t keep = 5);
// "Linha 12, elemento «CustomerID»: …"
std::string issueText(const SchemaIssue& issue);

}  // namespace nimbora::saft
