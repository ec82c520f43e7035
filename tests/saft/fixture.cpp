/*
 * Builds a fixture company with its customers, suppliers, documents and ledger, and turns them
 * into a SAF-T file for the tests to inspect. `doc` and `line` assemble each document, computing
 * its totals from its lines. `build` wraps everything in a `SaftInput` with a fixed creation
 * moment and producer tax ID, so equal inputs give equal bytes. The text it returns in `Built` is
 * then checked by `schemaErrors` against the XSD and read through `XPath`, whose `s` prefix is
 * bound to the SAF-T namespace.
 */
#include "tests/saft/fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nimbora::saft::test {

using documents::Document;
using documents::DocumentLine;
using documents::DocumentStatus;
using documents::DocumentType;
using documents::LineKind;

namespace {

// Builds one line whose `discount` is a percentage; the id joins code and description with "-",
// e.g. "P1-Caixa de parafusos".
DocumentLine line(std::string code, std::string description, double qty, double price, double rate,
                  double discount = 0, LineKind kind = LineKind::product, std::optional<std::string> exemption = {}) {
  DocumentLine l;
  // The id must read `code` before the next statement moves it away.
  l.id = code + "-" + description;
  l.code = std::move(code);
  l.kind = kind;
  l.description = std::move(description);
  l.quantity = qty;
  l.unitPrice = price;
  l.taxRate = rate;
  l.discountPct = discount;
  l.exemptionCode = std::move(exemption);
  return l;
}

// Fixes the year at 2026, makes the due date equal the issue date, and stamps creation at 09:30
// UTC on the issue day.
Document doc(std::string id, DocumentType type, std::string fullNumber, long long number, std::string date,
             std::string customerId, std::vector<DocumentLine> lines, DocumentStatus status = DocumentStatus::paid) {
  Document d;
  d.id = std::move(id);
  d.type = type;
  d.fullNumber = std::move(fullNumber);
  d.number = number;
  d.year = 2026;
  d.issueDate = date;
  d.dueDate = date;
  d.status = status;
  d.customerId = std::move(customerId);
  d.lines = std::move(lines);
  d.createdBy = "u-1";
  d.createdAt = date + "T09:30:00.000Z";
  // Runs after the lines are set, so net, tax and total agree with them; receipts with no lines
  // get zero here and overwrite these afterwards.
  const auto totals = documents::documentTotals(d);
  d.net = totals.net;
  d.tax = totals.tax;
  d.total = totals.total;
  return d;
}

// Copies name and NIF from the customer whose id matches; with no match the document keeps its
// own, and the loop does not stop, so a later duplicate id would win.
void withCustomer(Document& d, const std::vector<customers::Customer>& all) {
  for (const auto& c : all) {
    if (c.id != d.customerId) continue;
    d.customerName = c.name;
    d.customerNif = c.nif;
  }
}

}  // namespace

companies::Company fixtureCompany() {
  companies::Company c;
  c.id = "t-fixture";
  c.identity.legalName = "Kianda Comércio Geral, Lda";
  c.identity.tradeName = "Kianda";
  c.identity.nif = "5417123456";
  c.identity.address = "Rua da Missão, 12";
  c.identity.city = "Luanda";
  c.identity.province = "Luanda";
  c.identity.phone = "+244 923 000 000";
  c.identity.email = "geral@kianda.example";
  c.identity.website = "https://kianda.example";
  // Only the rates are set; `taxCode` and `cashVat` stay at their defaults, which the
  // special-regime test overrides.
  c.tax.taxRates = companies::defaultTaxRates();
  return c;
}

std::vector<customers::Customer> fixtureCustomers() {
  std::vector<customers::Customer> out(4);
  out[0] = {.id = "c-1", .name = "Kianda & Filhos, Lda", .nif = "5000000001", .email = "compras@filhos.example",
            .phone = "+244 912 111 111", .address = "Avenida 4 de Fevereiro, 100", .city = "Luanda"};
  // Repeated spaces in the name, a blank address and a foreign country; the file is expected to
  // show "Bantu Export", "Desconhecido" and "PT".
  out[1] = {.id = "c-2", .name = "Bantu   Export", .nif = "PT500000002", .address = "  ", .city = "Porto", .country = "PT"};
  // No NIF: the tests expect this customer as CF with tax ID 999999999.
  out[2] = {.id = "c-cf", .name = "Consumidor Final"};
  out[3] = {.id = "c-af", .name = "Produtor Agrícola do Huambo", .nif = "5000000003", .city = "Huambo"};
  return out;
}

std::vector<suppliers::Supplier> fixtureSuppliers() {
  // The second supplier has only a name and a NIF.
  return {{.id = "s-1", .name = "Fornecedora do Sul", .nif = "5400000009", .phone = "+244 222 000 000",
           .city = "Lubango"},
          {.id = "s-2", .name = "Importadora Atlântico", .nif = "5400000010"}};
}

std::vector<Document> fixtureDocuments() {
  std::vector<Document> d;
  // 3 × 100 at 14 % with a 10 % line discount.
  d.push_back(doc("ft1", DocumentType::FT, "FT A2026/1", 1, "2026-03-02", "c-1",
                  {line("P1", "Caixa de parafusos", 3, 100, 14, 10)}, DocumentStatus::pending));
  // 100 000 + 14 % with an IP withholding; half of it settled later by rg1.
  Document ft2 = doc("ft2", DocumentType::FT, "FT A2026/2", 2, "2026-03-02", "c-2",
                     {line("SRV", "Consultoria & apoio <técnico>", 1, 100000, 14, 0, LineKind::service)},
                     DocumentStatus::partial);
  // 6.5 % of the 100 000 net gives the 6500.00 withheld on FT A2026/2.
  ft2.withholdingRate = 6.5;
  ft2.withholdingType = "IP";
  d.push_back(ft2);
  // An exempt sale to a consumer, cash; its unit left blank.
  Document fr1 = doc("fr1", DocumentType::FR, "FR A2026/1", 1, "2026-03-03", "c-cf",
                     {line("LIV", "Livro escolar", 2, 1500, 0, 0, LineKind::product, "M13")});
  // A blank unit, which the file writes as UN.
  fr1.lines[0].unit = " ";
  fr1.paymentMethod = "Numerário";
  d.push_back(fr1);
  // Voided, with a reason longer than the file keeps.
  Document fr2 = doc("fr2", DocumentType::FR, "FR A2026/2", 2, "2026-03-04", "c-cf", {line("P1", "Caixa de parafusos", 10, 100, 14)},
                     DocumentStatus::void_);
  // 66 characters, which the file cuts to its first 50; `voidedAt` loses its milliseconds and "Z"
  // to become 2026-03-04T16:20:05.
  fr2.voidReason = "Erro na quantidade faturada ao cliente no balcão principal da loja";
  fr2.voidedAt = "2026-03-04T16:20:05.123Z";
  fr2.paymentMethod = "Multicaixa";
  d.push_back(fr2);
  // 1 × 100 gives the 100.00 that is the sales section's whole TotalDebit.
  Document nc1 = doc("nc1", DocumentType::NC, "NC A2026/1", 1, "2026-03-05", "c-1", {line("P1", "Caixa de parafusos", 1, 100, 14)});
  // Refers by id; the file shows the credited invoice's number, FT A2026/1.
  nc1.relatedTo = "ft1";
  nc1.notes = "Devolução de uma caixa danificada";
  d.push_back(nc1);
  Document nd1 = doc("nd1", DocumentType::ND, "ND A2026/1", 1, "2026-03-05", "c-1", {line("FRT", "Portes", 1, 50, 14, 0, LineKind::service)},
                     DocumentStatus::pending);
  nd1.relatedTo = "ft1";
  d.push_back(nd1);
  // 10 × 20.5 = 205 net, plus 28.70 tax = 233.70, which at rate 850 is 198645.00 kwanza.
  Document usd = doc("usd", DocumentType::FT, "FT A2026/3", 3, "2026-03-06", "c-2", {line("P2", "Bomba de água", 10, 20.5, 14)},
                     DocumentStatus::pending);
  usd.currency = "USD";
  usd.exchangeRate = 850;
  d.push_back(usd);
  d.push_back(doc("fg1", DocumentType::FG, "FG A2026/1", 1, "2026-03-07", "c-cf", {line("P1", "Caixa de parafusos", 2, 500, 14)},
                  DocumentStatus::pending));
  // 100 × 20 = 2000; this is the first document of c-af, so the customer carries the self-billing
  // flag too.
  Document af1 = doc("af1", DocumentType::AF, "AF A2026/1", 1, "2026-03-08", "c-af", {line("MIL", "Milho em grão", 100, 20, 14)});
  af1.paymentMethod = "Transferência bancária";
  d.push_back(af1);
  // An advance and the credit note that corrects it: neither is in the file.
  d.push_back(doc("fa1", DocumentType::FA, "FA A2026/1", 1, "2026-03-09", "c-1", {line("ADI", "Adiantamento", 1, 5000, 14)}));
  // Points at the FA, so it leaves the file along with it.
  Document ncfa = doc("ncfa", DocumentType::NC, "NC A2026/2", 2, "2026-03-10", "c-1", {line("ADI", "Adiantamento", 1, 5000, 14)});
  ncfa.relatedTo = "fa1";
  d.push_back(ncfa);
  // 50 000 of ft2's 114 000.
  Document rg1 = doc("rg1", DocumentType::RG, "RG A2026/1", 1, "2026-03-12", "c-2", {});
  // With no lines, `doc` computed zeros, so the figures are set here: 50 000 / 1.14 = 43 859.65
  // net and 6 140.35 tax.
  rg1.receiptSources = std::vector<documents::ReceiptSource>{{"ft2", 50000}};
  rg1.total = 50000;
  rg1.net = 43859.65;
  rg1.tax = 6140.35;
  rg1.paymentMethod = "Transferência bancária";
  d.push_back(rg1);
  // Has no receipt sources, which produces the "sem documento de origem" warning and keeps it out
  // of the file.
  Document rg2 = doc("rg2", DocumentType::RG, "RG A2026/2", 2, "2026-03-12", "c-1", {});
  rg2.total = 100;
  rg2.net = 100;
  d.push_back(rg2);  // settles nothing the company has: left out
  // 5 × 100 + 2 × 1000 = 2500, the working documents' TotalCredit, because the voided OR is left
  // out of that sum.
  d.push_back(doc("pp1", DocumentType::PP, "PP 2026/0001", 1, "2026-03-13", "c-1",
                  {line("P1", "Caixa de parafusos", 5, 100, 14), line("SRV", "Consultoria & apoio <técnico>", 2, 1000, 14, 0, LineKind::service)},
                  DocumentStatus::pending));
  // Same day, number and creation time as pp1, so the id decides the order: "or1" before "pp1".
  d.push_back(doc("or1", DocumentType::OR, "OR 2026/0001", 1, "2026-03-13", "c-2", {line("P2", "Bomba de água", 1, 30000, 14)},
                  DocumentStatus::void_));
  // Quantities 3 + 2 here and 1.5 in gt1 give the 6.5 of TotalQuantityIssued.
  d.push_back(doc("gr1", DocumentType::GR, "GR 2026/0001", 1, "2026-03-14", "c-1",
                  {line("P1", "Caixa de parafusos", 3, 100, 14), line("P2", "Bomba de água", 2, 30000, 14)}));
  d.push_back(doc("gt1", DocumentType::GT, "GT 2026/0001", 1, "2026-03-14", "c-cf", {line("P3", "Cabo elétrico (metro)", 1.5, 800, 14)}));
  // Neither a draft nor a document of April is in March's file.
  Document draft = doc("draft", DocumentType::FT, "Rascunho", 0, "2026-03-15", "c-1", {line("DRF", "Rascunho", 1, 1, 14)},
                       DocumentStatus::draft);
  // `doc` takes a number, so the draft is cleared afterwards to have none.
  draft.number.reset();
  d.push_back(draft);
  // Issued in April, outside the March period that `buildFixture` uses.
  d.push_back(doc("april", DocumentType::FT, "FT A2026/9", 9, "2026-04-01", "c-1", {line("APR", "Abril", 1, 1, 14)}));
  const auto customers = fixtureCustomers();
  // Runs once every document exists, so each gets its customer's name and NIF.
  for (auto& x : d) withCustomer(x, customers);
  return d;
}

// A chart of three levels, each account naming its parent, plus five entries; 2026/0004 has a
// single debit line, and 2026/0005 puts "&" in its description.
SaftLedgerList fixtureLedger() {
  std::vector<LedgerAccount> accounts = {
      {"3", "Terceiros", std::nullopt, false},       {"31", "Clientes", "3", false},
      {"31.1", "Clientes correntes", "31", true},   {"4", "Meios monetários", std::nullopt, false},
      {"43", "Depósitos à ordem", "4", false},       {"43.1", "Banco BAI", "43", true},
      {"7", "Proveitos", std::nullopt, false},       {"71", "Vendas", "7", true},
  };
  std::vector<LedgerEntry> entries;
  entries.push_back({"2026/0001", "2026-01-01", "ABE", "Abertura do exercício", std::nullopt, true, false,
                     {{"43.1", 5000, 0}, {"31.1", 0, 5000}}});
  entries.push_back({"2026/0002", "2026-03-02", "VEN", "Venda FT A2026/1", std::string("FT A2026/1"), false, false,
                     {{"31.1", 307.8, 0}, {"71", 0, 270}, {"71", 0, 37.8}}});
  entries.push_back({"2026/0003", "2026-03-12", "CXB", "Recebimento RG A2026/1", std::nullopt, false, false,
                     {{"43.1", 50000, 0}, {"31.1", 0, 50000}}});
  entries.push_back({"2026/0004", "2026-03-20", "DIV", "Só a débito", std::nullopt, true, false, {{"43.1", 10, 0}}});
  entries.push_back({"2026/0005", "2026-03-21", "VEN", "Venda & C.ª", std::nullopt, false, false,
                     {{"31.1", 100, 0}, {"71", 0, 100}}});
  return SaftLedgerList(std::move(accounts), std::move(entries));
}

// The company, list and suppliers are passed by address, so each must live until `buildSaft`
// returns; the fixed `createdAt` lets two calls yield identical bytes.
Built build(const companies::Company& company, std::vector<Document> docs, std::vector<customers::Customer> customers,
            const std::string& from, const std::string& to, SaftKind kind, SaftLedger* ledger) {
  SaftDocumentList list(std::move(docs), std::move(customers));
  const auto suppliers = fixtureSuppliers();
  SaftInput in;
  in.company = &company;
  in.from = from;
  in.to = to;
  in.kind = kind;
  in.software.producerTaxId = "5000999999";
  in.createdAt = "2026-04-02T08:15:00.000Z";
  in.documents = &list;
  in.suppliers = &suppliers;
  in.ledger = ledger;
  std::ostringstream out;
  Built b;
  // The file is written to `out`, while the returned result carries counts and warnings.
  b.result = buildSaft(in, out);
  b.xml = out.str();
  return b;
}

Built buildFixture(SaftKind kind, SaftLedger* ledger) {
  return build(fixtureCompany(), fixtureDocuments(), fixtureCustomers(), "2026-03-01", "2026-03-31", kind, ledger);
}

std::string schemaErrors(const std::string& xml) {
  std::string errors;
  // Parsed once for the whole program: the property test checks hundreds of files.
  static const xmlSchemaPtr schema = [] {
    const std::string xsd = NIMBORA_SAFT_SCHEMA_PATH;
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr parsed = xmlSchemaParse(pctxt);
    xmlSchemaFreeParserCtxt(pctxt);
    return parsed;
  }();
  if (!schema) return "schema unreadable";
  // Parses without options, so text that is not well-formed stops here before any validation.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "saft.xml", nullptr, 0);
  if (!doc) return "not XML";
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(
      vctxt,
      [](void* out, xmlErrorPtr e) {
        auto& s = *static_cast<std::string*>(out);
        // Messages are appended one after another, each prefixed by its line, with nothing between
        // them.
        s += "line " + std::to_string(e->line) + ": " + (e->message ? e->message : "") ;
      },
      &errors);
  const int rc = xmlSchemaValidateDoc(vctxt, doc);
  xmlSchemaFreeValidCtxt(vctxt);
  xmlFreeDoc(doc);
  // Guarantees a non-empty result when validation fails without reporting any message.
  if (rc != 0 && errors.empty()) errors = "invalid";
  return errors;
}

XPath::XPath(const std::string& xml) {
  doc_ = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "saft.xml", nullptr, 0);
  // Throws rather than leave a null document, so every method can assume `doc_` and `ctx_` exist.
  if (!doc_) throw std::runtime_error("not XML");
  ctx_ = xmlXPathNewContext(doc_);
  // Expressions must use `s:` for every element, because the file's default namespace is this URN.
  xmlXPathRegisterNs(ctx_, BAD_CAST "s", BAD_CAST "urn:OECD:StandardAuditFile-Tax:AO_1.01_01");
}

XPath::~XPath() {
  xmlXPathFreeContext(ctx_);
  xmlFreeDoc(doc_);
}

double XPath::number(const std::string& expr) const {
  // Wrapping in number() accepts counts, sums and paths alike; a failed evaluation yields 0, which
  // is why the tests also compare against fixed figures.
  xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST ("number(" + expr + ")").c_str(), ctx_);
  const double v = o ? o->floatval : 0;
  xmlXPathFreeObject(o);
  return v;
}

std::string XPath::text(const std::string& expr) const {
  // string() gives the first matching node's text, or "" when nothing matches.
  xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST ("string(" + expr + ")").c_str(), ctx_);
  std::string v = o && o->stringval ? reinterpret_cast<const char*>(o->stringval) : "";
  xmlXPathFreeObject(o);
  return v;
}

std::vector<std::string> XPath::texts(const std::string& expr) const {
  std::vector<std::string> out;
  // Evaluated as given, this returns each node's content in document order; an expression that
  // yields no node-set gives an empty vector.
  xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST expr.c_str(), ctx_);
  if (o && o->nodesetval) {
    for (int i = 0; i < o->nodesetval->nodeNr; ++i) {
      xmlChar* c = xmlNodeGetContent(o->nodesetval->nodeTab[i]);
      out.emplace_back(c ? reinterpret_cast<const char*>(c) : "");
      xmlFree(c);
    }
  }
  xmlXPathFreeObject(o);
  return out;
}

}  // namespace nimbora::saft::test
