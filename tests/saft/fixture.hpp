#pragma once
// A small company with one of every kind of document the SAF-T file treats differently, and the
// file's checks done here with libxml2 alone (schema, XPath), not with the builder's helpers.
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/saft/saft.hpp"

namespace nimbora::saft::test {

companies::Company fixtureCompany();
std::vector<customers::Customer> fixtureCustomers();
std::vector<suppliers::Supplier> fixtureSuppliers();
std::vector<documents::Document> fixtureDocuments();
SaftLedgerList fixtureLedger();

struct Built {
  std::string xml;
  SaftResult result;
};
// The fixture's file for March 2026, created at a fixed moment.
Built buildFixture(SaftKind kind = SaftKind::invoicing, SaftLedger* ledger = nullptr);
Built build(const companies::Company& company, std::vector<documents::Document> docs,
            std::vector<customers::Customer> customers, const std::string& from, const std::string& to,
            SaftKind kind = SaftKind::invoicing, SaftLedger* ledger = nullptr);

// The schema errors libxml2 reports for the text against the shipped XSD ("" when valid).
std::string schemaErrors(const std::string& xml);

// An XPath view of a file; `s:` is the SAF-T namespace.
class XPath {
 public:
  explicit XPath(const std::string& xml);
  ~XPath();
  XPath(const XPath&) = delete;
  XPath& operator=(const XPath&) = delete;
  double number(const std::string& expr) const;
  std::string text(const std::string& expr) const;  // string() of the expression
  std::vector<std::string> texts(const std::string& expr) const;

 private:
  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr ctx_ = nullptr;
};

}  // namespace nimbora::saft::test
