// The column and row rules of the spreadsheet import: header matching, numbers in both styles
// and the row-rule table for customers and products.
#include <gtest/gtest.h>

#include "client/import/rules.hpp"

using namespace nimbora;
using namespace nimbora::import;

namespace {

// Shorthands for text and number cells, so each sheet below reads as a table of literal values.
Cell t(std::string s) { return Cell::ofText(std::move(s)); }
Cell n(double v) { return Cell::ofNumber(v); }

// A row carries its own line number from the file, and the parsers report both errors and rows by
// that number rather than by the row's position in the vector.
SheetRow row(long line, std::vector<Cell> cells) { return {line, std::move(cells)}; }

// The field each header was given, by field name ("" when none).
std::vector<std::string> fieldsFor(const std::vector<std::string>& titles, Kind kind) {
  // Titles are normalised before matching, so the lists below can use accents, capitals and
  // punctuation just as a spreadsheet would.
  std::vector<std::string> headers;
  for (const auto& h : titles) headers.push_back(normalizeHeader(h));
  const auto cols = columnsOf(kind);
  // matchColumns gives one entry per column definition: the index of the header that column took,
  // or a negative value when it took none.
  const auto idx = matchColumns(headers, cols);
  // The result is indexed by header position and starts as empty strings, so a header that no
  // field claimed stays "".
  std::vector<std::string> out(titles.size());
  for (std::size_t f = 0; f < cols.size(); ++f)
    if (idx[f] >= 0) out[static_cast<std::size_t>(idx[f])] = std::string(cols[f].field);
  return out;
}

}  // namespace

// Surrounding blanks are trimmed, letters lower-cased and accents dropped. Punctuation becomes a
// single blank, so "E-mail" gives "e mail". "IVA (%)" ends as "iva" with no trailing blank,
// because the brackets and the sign add nothing after the last word.
TEST(ImportHeaders, NormalisedWithoutAccentsCaseOrPunctuation) {
  EXPECT_EQ(normalizeHeader("  Razão Social "), "razao social");
  EXPECT_EQ(normalizeHeader("Nº Contribuinte"), "n contribuinte");
  EXPECT_EQ(normalizeHeader("E-mail"), "e mail");
  EXPECT_EQ(normalizeHeader("IVA (%)"), "iva");
  EXPECT_EQ(normalizeHeader("PREÇO S/ IVA"), "preco s iva");
}

// Portuguese titles for customers; "Observações" has no field and stays "".
TEST(ImportHeaders, PortugueseAndEnglishTitlesFindTheirFields) {
  EXPECT_EQ(fieldsFor({"Razão Social", "Nº Contribuinte", "E-mail", "Telefone fixo", "Localidade", "Observações"},
                      Kind::customers),
            (std::vector<std::string>{"name", "nif", "email", "phone", "city", ""}));
  // English synonyms reach the same fields, including the two credit fields that the Portuguese
  // list above leaves out.
  EXPECT_EQ(fieldsFor({"Company", "Tax ID", "Mail", "Mobile", "Address", "City", "Payment terms", "Credit limit"},
                      Kind::customers),
            (std::vector<std::string>{"name", "nif", "email", "phone", "address", "city", "paymentTermsDays", "creditLimit"}));
  // Product titles with abbreviations such as "PVP", "Unid" and "Qtd" each land on one field.
  EXPECT_EQ(fieldsFor({"Ref", "Descrição", "PVP", "Taxa IVA", "Isenção", "Unid", "Categoria", "Qtd", "Stock mínimo"},
                      Kind::products),
            (std::vector<std::string>{"code", "name", "price", "vat", "exemption", "unit", "kind", "stock", "minStock"}));
  EXPECT_EQ(fieldsFor({"SKU", "Product", "Price", "VAT", "Exemption", "Unit", "Type", "Inventory", "Min stock"}, Kind::products),
            (std::vector<std::string>{"code", "name", "price", "vat", "exemption", "unit", "kind", "stock", "minStock"}));
}

// The precedence between exact and prefix matches, the one-header-per-field rule and the limit on
// short candidates, each shown by one sheet.
TEST(ImportHeaders, AnExactTitleWinsOverAPrefixAndAColumnIsTakenOnce) {
  // "Nome do contacto" starts with "nome" only through a prefix; "Cliente" is an exact alias.
  EXPECT_EQ(fieldsFor({"Nome do contacto", "Cliente"}, Kind::customers), (std::vector<std::string>{"", "name"}));
  // "Stock mínimo" is the exact title of minStock; stock takes it first by the prefix "stock",
  // so minStock finds nothing left.
  EXPECT_EQ(fieldsFor({"Designação", "Stock mínimo"}, Kind::products), (std::vector<std::string>{"name", "stock"}));
  // Short candidates ("tel", "un") only match exactly.
  EXPECT_EQ(fieldsFor({"Nome", "Telex"}, Kind::customers), (std::vector<std::string>{"name", ""}));
}

TEST(ImportNumbers, BothStylesAndTheirDecorations) {
  // The cases settle the ambiguous shapes. "1.500" is a thousands group and gives 1500, while
  // "1234.567", with more than three digits before the dot, is a fraction. "12.3456" has four
  // digits after the dot, so it is a fraction too. With both marks present, the last one is the
  // decimal mark. Currency words, "%", blanks and non-breaking spaces are ignored. Text with no
  // digits, or with separators mixed inconsistently, gives nullopt.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1.234,50", 1234.5}, {"1,234.50", 1234.5}, {"1,5", 1.5},        {"1.500", 1500},   {"2.5", 2.5},
      {"14%", 14},          {"25 000 Kz", 25000}, {"25\u00a0000", 25000}, {"1.234.567", 1234567}, {"1,234,567", 1234567},
      {"12.3456", 12.3456}, {"1234.567", 1234.567}, {"-3,5", -3.5},    {"0,14", 0.14},   {"KZ 100", 100},
      {"", std::nullopt},   {"abc", std::nullopt}, {"Kz", std::nullopt}, {"1,2,3.4.5", std::nullopt},
  };
  // The failing text is streamed after the expectation, so a failure names its case.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseNumberText(text), expected) << text;
  EXPECT_EQ(parseNumber(n(1234.5)), 1234.5);  // a number cell as it is, "1.500" rules aside
  EXPECT_EQ(parseNumber(n(1.5)), 1.5);
  // An empty cell and a date cell give no number, even though the date cell carries a numeric
  // serial.
  EXPECT_EQ(parseNumber(Cell{}), std::nullopt);
  EXPECT_EQ(parseNumber({Cell::Type::date, "2026-03-05", 46086}), std::nullopt);
}

TEST(ImportCustomers, RowRulesAndTheirMessages) {
  Sheet sheet = {
      row(1, {t("Nome"), t("NIF"), t("Email"), t("Prazo (dias)"), t("Limite de crédito"), t("Cidade")}),
      row(2, {t("Kianda Lda"), n(5417001234), t("geral@kianda.ao"), t("45"), t("1.500.000,00"), t("Luanda")}),
      row(3, {Cell{}, t("5417001235")}),
      row(4, {t("Maria"), t("12345")}),
      row(5, {t("Outra Kianda"), t("5417 001 234")}),
      row(6, {t("Bento"), t("004512345LA042"), t("bento@@mail.ao")}),
      row(7, {t("Bento"), t("004512345la042"), t("bento@mail.ao"), t("-5"), t("-100")}),
      row(8, {t("Consumidor"), t("999999999")}),
      row(9, {t("Zeca"), t("0"), Cell{}, n(400)}),
      row(10, {t("Ana"), Cell{}, t("ana @mail.ao")}),
      row(11, {t("Rui"), Cell{}, Cell{}, n(14.6)}),
  };
  const auto parsed = parseCustomers(sheet);
  EXPECT_TRUE(parsed.missing.empty());
  // The recognised titles come back in the order of the customer column definitions, not the
  // sheet's order: "Cidade" precedes "Prazo (dias)" here.
  EXPECT_EQ(parsed.columns, (std::vector<std::string>{"Nome", "NIF", "Email", "Cidade", "Prazo (dias)", "Limite de crédito"}));
  EXPECT_EQ(parsed.errors,
            (std::vector<RowError>{
                {3, "Falta o nome."},
                {4, "NIF inválido (12345): 10 dígitos para empresas ou 9 dígitos + 2 letras + 3 dígitos para pessoas."},
                {5, "NIF 5417001234 repetido no ficheiro."},
                {6, "Email inválido (bento@@mail.ao)."},
                {9, "O prazo de pagamento deve ser um número inteiro de 0 a 365 dias."},
                {10, "Email inválido (ana @mail.ao)."},
            }));
  ASSERT_EQ(parsed.rows.size(), 4u);
  const auto& k = parsed.rows[0];
  EXPECT_EQ(k.line, 2);
  EXPECT_EQ(k.nif, "5417001234");  // a number cell reads as its digits
  EXPECT_EQ(k.paymentTermsDays, 45);
  // "1.500.000,00" is the comma-decimal style with dot groups, giving 1500000.
  EXPECT_EQ(k.creditLimit, 1500000);
  EXPECT_EQ(k.city, "Luanda");
  // Line 6 broke a later rule, so its NIF was never taken: line 7 keeps it, upper-cased, and
  // negative figures become 0.
  EXPECT_EQ(parsed.rows[1].nif, "004512345LA042");
  EXPECT_EQ(parsed.rows[1].paymentTermsDays, 0);
  EXPECT_EQ(parsed.rows[1].creditLimit, 0);
  EXPECT_EQ(parsed.rows[2].nif, std::nullopt);  // 999999999 is the final consumer
  // No term given: the default of 30 days.
  EXPECT_EQ(parsed.rows[2].paymentTermsDays, 30);
  // 14.6 days becomes 15.
  EXPECT_EQ(parsed.rows[3].paymentTermsDays, 15);  // rounded
}

// With no name column, no data row is read. missing names the absent required title and columns
// still lists what was found.
TEST(ImportCustomers, MissingNameColumnStopsBeforeTheRows) {
  const auto parsed = parseCustomers({row(1, {t("NIF"), t("Cidade")}), row(2, {t("5417001234"), t("Luanda")})});
  EXPECT_EQ(parsed.missing, (std::vector<std::string>{"Nome"}));
  EXPECT_EQ(parsed.columns, (std::vector<std::string>{"NIF", "Cidade"}));
  EXPECT_TRUE(parsed.rows.empty());
  EXPECT_TRUE(parsed.errors.empty());
}

TEST(ImportCustomers, ATitleAboveTheTableIsPassedOver) {
  const auto parsed = parseCustomers({row(1, {t("Lista de clientes 2026")}), row(3, {t("Cliente"), t("NIF")}),
                                      row(4, {t("Kianda Lda"), t("5417001234")})});
  EXPECT_TRUE(parsed.missing.empty());
  EXPECT_EQ(parsed.headerLine, 3);
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].line, 4);
}

TEST(ImportProducts, RowRulesAndTheirMessages) {
  // The company's VAT rates. A rate outside this list is refused, and the message lists them in
  // this order.
  const std::vector<double> rates = {14, 7, 5, 0};
  Sheet sheet = {
      row(1, {t("Código"), t("Designação"), t("Preço"), t("IVA"), t("Motivo de isenção"), t("Unidade"), t("Tipo"),
              t("Stock"), t("Stock mínimo")}),
      row(2, {t("A001"), t("Arroz agulha 25 kg"), t("28.500,00"), t("14%"), Cell{}, t("Saco"), t("Produto"), n(120), n(20)}),
      row(3, {t("A002"), t("X")}),
      row(4, {t("a001"), t("Arroz repetido")}),
      row(5, {t("A003"), t("Óleo"), t("-10")}),
      row(6, {t("A004"), t("Açúcar"), n(900), t("10")}),
      row(7, {t("A005"), t("Livro"), n(3500), n(0)}),
      row(8, {t("A006"), t("Caderno"), n(500), n(0), t("X1")}),
      row(9, {t("A007"), t("Consultoria (hora)"), n(25000), t("0,14"), t("M00"), Cell{}, t("Serviço"), n(5)}),
      row(10, {Cell{}, t("Licença anual"), n(1000), n(0), t("m04"), Cell{}, t("digital"), n(3)}),
      row(11, {t("A008"), t("Farinha"), n(100), Cell{}, t("M04"), t("Quilograma kg"), Cell{}, t("2,5")}),
      row(12, {t(std::string(45, 'C')), t("Código comprido")}),
  };
  const auto parsed = parseProducts(sheet, rates);
  EXPECT_EQ(parsed.errors, (std::vector<RowError>{
                               {3, "Falta a designação."},
                               {4, "Código a001 repetido no ficheiro."},
                               {5, "Preço negativo."},
                               {6, "Taxa de IVA 10% não existe na empresa (use 14, 7, 5, 0)."},
                               {7, "IVA 0% precisa do motivo de isenção (ex.: M00, M04)."},
                               {8, "Motivo de isenção inválido (X1): use M00, M04…"},
                               {11, "Stock inválido (2.5): use um número inteiro."},
                           }));
  ASSERT_EQ(parsed.rows.size(), 4u);
  const auto& rice = parsed.rows[0];
  EXPECT_EQ(rice.price, 28500);
  EXPECT_EQ(rice.vatRate, 14);
  EXPECT_EQ(rice.unit, "Saco");
  EXPECT_EQ(rice.stock, 120);
  EXPECT_EQ(rice.minStock, 20);
  const auto& service = parsed.rows[1];
  EXPECT_EQ(service.vatRate, 14);              // 0,14 is a fraction
  EXPECT_EQ(service.exemptionCode, std::nullopt);  // given with a rate above 0: dropped
  EXPECT_EQ(service.kind, products::ItemKind::service);
  // A service with no unit gets "Serv".
  EXPECT_EQ(service.unit, "Serv");
  EXPECT_EQ(service.stock, 0);  // services keep no stock
  const auto& licence = parsed.rows[2];
  // A blank code is accepted and kept as "".
  EXPECT_EQ(licence.code, "");
  // "m04" is accepted and upper-cased.
  EXPECT_EQ(licence.exemptionCode, "M04");
  EXPECT_EQ(licence.kind, products::ItemKind::digital);
  // A digital item with no unit gets "Un".
  EXPECT_EQ(licence.unit, "Un");
  // The 45-character code is cut to 40 characters rather than refused.
  EXPECT_EQ(parsed.rows[3].code, std::string(40, 'C'));
}

TEST(ImportProducts, KindWords) {
  using K = products::ItemKind;
  // Word matching ignores accents and case and accepts English. Both blank and unknown words fall
  // back to product.
  const std::vector<std::pair<std::string, K>> cases = {
      {"Produto", K::product}, {"Físico", K::product}, {"mercadoria", K::product}, {"Serviço", K::service},
      {"SERVICE", K::service}, {"Digital", K::digital}, {"", K::product},         {"outro", K::product}};
  for (const auto& [word, kind] : cases) EXPECT_EQ(kindFromText(word), kind) << word;
}
