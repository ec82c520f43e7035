/*
 * Checks SAF-T XML against a schema embedded in the program, using libxml2. The schema is parsed
 * once, on first use. Each check holds one global lock, makes a validation context and sends
 * libxml2's errors to a collector. The collector counts every error, keeps the first few as
 * issues, splits off the element's name and turns the message into Portuguese. A failed run with
 * no error reported gets a generic issue saying the text could not be read as XML.
 */
#include "client/saft/schema_check.hpp"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <mutex>
#include <regex>
#include <stdexcept>

extern "C" {
// The two symbols bound the embedded schema text; its length is the distance between them.
extern const char nimbora_saft_schema[];
extern const char nimbora_saft_schema_end[];
}

namespace nimbora::saft {

namespace {

// Parsed once; libxml2 only reads a parsed schema while validating, but its error hooks are
// per context and the parse itself is not re-entrant, so both go through one lock.
std::mutex& schemaLock() {
  static std::mutex m;
  return m;
}

xmlSchemaPtr schema() {
  // The lambda runs once, on the first call; if it throws, the next call tries the parse again.
  static xmlSchemaPtr parsed = [] {
    xmlInitParser();
    const std::string_view text = saftSchemaText();
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
    // Parser errors are silenced; a failed parse shows only as the thrown message.
    xmlSchemaSetParserStructuredErrors(ctxt, [](void*, xmlErrorPtr) {}, nullptr);
    xmlSchemaPtr s = xmlSchemaParse(ctxt);
    // The parsed schema is never freed and lives as long as the program.
    xmlSchemaFreeParserCtxt(ctxt);
    if (!s) throw std::runtime_error("o esquema SAF-T (AO) não pôde ser lido");
    return s;
  }();
  return parsed;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

// libxml2's English message as a Portuguese sentence: the common shapes are translated, the
// rest keeps the validator's words after a Portuguese lead.
std::string portuguese(const std::string& raw) {
  std::smatch m;
  const std::string msg = trimmed(raw);
  // The fuller shape must be tried before notExpected, whose text is its prefix; the first match
  // wins.
  static const std::regex unexpected(R"(This element is not expected\. Expected is(?: one of)? \( ?(.*?) ?\))");
  static const std::regex notExpected(R"(This element is not expected)");
  static const std::regex missing(R"(Missing child element\(s\)\. Expected is(?: one of)? \( ?(.*?) ?\))");
  static const std::regex pattern(R"(\[facet 'pattern'\] The value '(.*)' is not accepted by the pattern)");
  static const std::regex maxLength(R"(\[facet 'maxLength'\] The value has a length of '(\d+)'; this exceeds the allowed maximum length of '(\d+)')");
  static const std::regex minLength(R"(\[facet 'minLength'\] The value has a length of '(\d+)'; this underruns the allowed minimum length of '(\d+)')");
  static const std::regex enumeration(R"(\[facet 'enumeration'\] The value '(.*)' is not an element of the set)");
  static const std::regex atomic(R"('(.*)' is not a valid value of the (?:atomic|local atomic|union) type)");
  static const std::regex duplicate(R"(Duplicate key-sequence \[(.*)\])");
  static const std::regex noMatch(R"(No match found for key-sequence \[(.*)\])");
  if (std::regex_search(msg, m, unexpected)) return "elemento fora do lugar; esperava-se " + m[1].str() + ".";
  if (std::regex_search(msg, m, missing)) return "faltam elementos; esperava-se " + m[1].str() + ".";
  if (std::regex_search(msg, m, notExpected)) return "elemento fora do lugar.";
  if (std::regex_search(msg, m, pattern)) return "o valor «" + m[1].str() + "» não tem o formato exigido.";
  if (std::regex_search(msg, m, maxLength))
    return "o valor tem " + m[1].str() + " caracteres, acima do máximo de " + m[2].str() + ".";
  // The lengths are dropped here, since an empty value and a short one read the same.
  if (std::regex_search(msg, m, minLength)) return "o valor está vazio ou é curto demais.";
  if (std::regex_search(msg, m, enumeration)) return "o valor «" + m[1].str() + "» não é um dos admitidos.";
  if (std::regex_search(msg, m, duplicate)) return "o valor " + m[1].str() + " repete-se onde deve ser único.";
  if (std::regex_search(msg, m, noMatch)) return "o valor " + m[1].str() + " não existe na tabela a que se refere.";
  if (std::regex_search(msg, m, atomic)) return "o valor «" + m[1].str() + "» não é válido.";
  // Anything unrecognised keeps the validator's words inside a Portuguese lead.
  return "erro de validação (" + msg + ").";
}

// Reaches collect through libxml2's untyped user-data pointer.
struct Collector {
  SchemaReport* report;
  std::size_t keep;
};

void collect(void* data, xmlErrorPtr error) {
  auto* c = static_cast<Collector*>(data);
  // Warnings are skipped; only error and fatal levels count.
  if (!error || error->level < XML_ERR_ERROR) return;
  // Counted before the cap, so errors holds the total even when issues stops growing.
  ++c->report->errors;
  if (c->report->issues.size() >= c->keep) return;
  SchemaIssue issue;
  issue.line = error->line;
  const std::string raw = trimmed(error->message ? error->message : "");
  // "Element '{urn:…}Name': message"
  static const std::regex element(R"(^Element '(?:\{[^}]*\})?([^']*)'(?:, attribute '[^']*')?: (.*)$)");
  std::smatch m;
  std::string rest = raw;
  if (std::regex_search(raw, m, element)) {
    issue.element = m[1].str();
    rest = m[2].str();
  }
  issue.message = portuguese(rest);
  c->report->issues.push_back(std::move(issue));
}

template <class Validate>
SchemaReport run(std::size_t keep, Validate&& validate) {
  // One check runs at a time across all threads, and the schema's first parse happens under the
  // same lock.
  std::lock_guard lock(schemaLock());
  SchemaReport report;
  Collector collector{&report, keep};
  xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(schema());
  xmlSchemaSetValidStructuredErrors(ctxt, collect, &collector);
  const int rc = validate(ctxt);
  xmlSchemaFreeValidCtxt(ctxt);
  if (rc != 0 && report.errors == 0) {
    ++report.errors;
    report.issues.push_back({0, "", "o ficheiro não pôde ser lido como XML."});
  }
  // Valid only when the validator returned 0 and no error was collected.
  report.valid = rc == 0 && report.errors == 0;
  return report;
}

}  // namespace

std::string_view saftSchemaText() {
  return {nimbora_saft_schema, static_cast<std::size_t>(nimbora_saft_schema_end - nimbora_saft_schema)};
}

SchemaReport checkSaftFile(const std::string& path, std::size_t keep) {
  // The file is validated from disk as it is read and is not loaded whole.
  return run(keep, [&](xmlSchemaValidCtxtPtr ctxt) { return xmlSchemaValidateFile(ctxt, path.c_str(), 0); });
}

SchemaReport checkSaftText(std::string_view xml, std::size_t keep) {
  return run(keep, [&](xmlSchemaValidCtxtPtr ctxt) {
    // Network access is refused, and parse messages are silenced, so malformed text yields only
    // the generic issue that run adds.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "saft.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return -1;
    const int rc = xmlSchemaValidateDoc(ctxt, doc);
    xmlFreeDoc(doc);
    return rc;
  });
}

std::string issueText(const SchemaIssue& issue) {
  std::string out;
  if (issue.line > 0) out = "Linha " + std::to_string(issue.line);
  if (!issue.element.empty()) out += (out.empty() ? "Elemento «" : ", elemento «") + issue.element + "»";
  return out.empty() ? issue.message : out + ": " + issue.message;
}

}  // namespace nimbora::saft
