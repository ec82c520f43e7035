// The product form's own rules: the automatic code follows the kind until the user types one,
// the defaults of a new product follow the company's VAT regime, and the checks of a save.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/products/ui/items_form.hpp"
#include "client/shell/request_context.hpp"
#include "tests/support/world.hpp"

namespace nimbora::test {
namespace {

using products::ui::ItemFormValues;

// The tax code is the company's VAT regime, which newItemValues reads to choose a new product's
// default rate.
companies::Company company(const std::string& taxCode, std::vector<companies::TaxRate> rates) {
  companies::Company c;
  c.id = "t-kianda";
  c.tax.taxCode = taxCode;
  c.tax.taxRates = std::move(rates);
  return c;
}

// iva0 is the only zero rate, which the exempt regime case depends on.
std::vector<companies::TaxRate> standardRates() {
  return {{"iva14", "IVA 14%", 14, std::nullopt}, {"iva7", "IVA 7%", 7, std::nullopt}, {"iva0", "Isento", 0, std::nullopt}};
}

// req is declared before rc, and members are built in declaration order, so req already exists
// when rc is built from it. The tenant fields are set directly and marked loaded, so the form uses
// this company.
struct FormRequest {
  explicit FormRequest(core::Context& ctx, companies::Company tenant = company("IVA14", standardRates()))
      : rc{req, "csrf", ctx} {
    rc.tenantLoaded_ = true;
    rc.tenant_ = std::move(tenant);
  }
  web::Request req;
  shell::RequestContext rc;
};

TEST(ItemForm, AutomaticCodeFollowsTheKindUntilTheUserTypesOne) {
  World w;
  FormRequest f(w.admin());
  const std::vector<std::string> codes{"P0009", "S0003"};
  // From P0009, S0003 and no D code, the next codes are P0010, S0004 and D0001, one past the
  // largest number of the item's kind.
  ItemFormValues v = products::ui::newItemValues(f.rc);
  products::ui::refreshItemValues(f.rc, v, codes);
  EXPECT_EQ(v.code, "P0010");
  v.kind = "service";
  products::ui::refreshItemValues(f.rc, v, codes);
  EXPECT_EQ(v.code, "S0004");
  v.kind = "digital";
  products::ui::refreshItemValues(f.rc, v, codes);
  EXPECT_EQ(v.code, "D0001");

  v.code = "CERV-01";
  v.kind = "product";
  products::ui::refreshItemValues(f.rc, v, codes);
  EXPECT_EQ(v.code, "CERV-01");  // typed: kept
  // A code that is only a blank counts as empty and is filled again.
  v.code = " ";
  products::ui::refreshItemValues(f.rc, v, codes);
  EXPECT_EQ(v.code, "P0010");  // emptied: the form fills it again

  // An edited product's code is never touched.
  ItemFormValues edit;
  edit.id = "i-1";
  edit.code = "P0001";
  edit.autoCode = "P0001";
  edit.kind = "service";
  products::ui::refreshItemValues(f.rc, edit, codes);
  EXPECT_EQ(edit.code, "P0001");
}

TEST(ItemForm, NewProductDefaultsFollowTheCompanyRegime) {
  World w;
  struct Case {
    std::string taxCode;
    std::vector<companies::TaxRate> rates;
    std::string rate, exemption;
  } cases[] = {
      {"IVA14", standardRates(), "iva14", ""},
      {"IVA7", standardRates(), "iva7", ""},
      {"M04", standardRates(), "iva0", "M04"},  // exempt regime: the first 0 % rate
      {"IVA5", standardRates(), "iva14", ""},   // no 5 % rate: the first one
      {"IVA14", {}, "iva14", ""},
  };
  // The last case has no rates at all and still expects iva14. The IVA5 case has no matching rate
  // and takes the first one.
  for (const auto& c : cases) {
    FormRequest f(w.admin(), company(c.taxCode, c.rates));
    const auto v = products::ui::newItemValues(f.rc);
    EXPECT_EQ(v.taxRateId, c.rate) << c.taxCode;
    EXPECT_EQ(v.exemptionCode, c.exemption) << c.taxCode;
    EXPECT_EQ(v.kind, "product");
    EXPECT_EQ(v.unit, "Un");
  }
}

TEST(ItemForm, ChecksOfASave) {
  World w;
  FormRequest f(w.admin());
  // A valid new product. Each block below starts again from it.
  auto base = [] {
    ItemFormValues v;
    v.code = "P0001";
    v.name = "Cerveja";
    v.price = "100";
    v.taxRateId = "iva14";
    v.stock = "12";
    v.minStock = "3";
    return v;
  };
  std::map<std::string, std::string> errors;

  auto v = base();
  auto item = products::ui::checkItemForm(f.rc, v, errors);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->stock, 12);
  EXPECT_EQ(item->minStock, 3);
  EXPECT_FALSE(item->extraTaxes);

  // With an id the form is editing, and stock is left out of the item.
  v.id = "i-1";  // editing: stock is never sent
  item = products::ui::checkItemForm(f.rc, v, errors);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->stock);

  v = base();
  v.kind = "service";
  item = products::ui::checkItemForm(f.rc, v, errors);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->stock || item->minStock);

  // The fields first, then the further taxes, then the exemption reason: one stage at a time.
  v = base();
  v.taxRateId = "iva0";
  // IS code 12.3 is a heading, not a chargeable entry, so the entry is incomplete.
  v.taxes.push_back({.type = "IS", .previousType = "IS", .code = "12.3", .rate = "", .exemption = ""});  // a heading
  v.price = "-1";
  v.name = "C";
  v.minStock = "1.5";
  EXPECT_FALSE(products::ui::checkItemForm(f.rc, v, errors));
  EXPECT_EQ(errors, (std::map<std::string, std::string>{{"price", "Preço inválido."},
                                                        {"name", "Indique a designação."},
                                                        {"minStock", "Indique um número inteiro igual ou superior a 0."}}));
  errors.clear();
  v.price = "0";
  v.name = "Cerveja";
  v.minStock = "0";
  EXPECT_FALSE(products::ui::checkItemForm(f.rc, v, errors));
  EXPECT_EQ(errors, (std::map<std::string, std::string>{
                        {"taxes", "Escolha a verba ou o produto da tabela de cada imposto, ou indique a isenção."}}));
  errors.clear();
  // Code 4 completes the entry, so the form now asks for the exemption that the zero rate needs.
  v.taxes.back().code = "4";
  EXPECT_FALSE(products::ui::checkItemForm(f.rc, v, errors));
  EXPECT_EQ(errors, (std::map<std::string, std::string>{{"exemptionCode", "Escolha o motivo de isenção."}}));
  errors.clear();
  v.exemptionCode = "M11";
  item = products::ui::checkItemForm(f.rc, v, errors);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->exemptionCode, "M11");
  // The amount of 100 is filled from the IS table for code 4. It was not typed on the page.
  EXPECT_EQ(item->extraTaxes->front().amount, 100);

  // IS and IEC rates come from the tables, never from the page.
  errors.clear();
  v = base();
  // The typed rate of 99 is ignored. The tariff's rate of 4 is used instead, as checked below.
  v.taxes.push_back({.type = "IEC", .previousType = "IEC", .code = "2203.00.00", .rate = "99", .exemption = ""});
  v.taxes.push_back({.type = "IS", .previousType = "IS", .code = "", .rate = "", .exemption = "I14"});
  v.taxes.back().exemption = "S02";
  item = products::ui::checkItemForm(f.rc, v, errors);
  ASSERT_TRUE(item) << errors.begin()->second;
  ASSERT_EQ(item->extraTaxes->size(), 2u);
  EXPECT_EQ((*item->extraTaxes)[0].rate, 4);
  EXPECT_EQ((*item->extraTaxes)[1].exemptionCode, "S02");
  // An IEC exemption on a stamp-duty entry is not one of its choices: incomplete.
  v.taxes.back().exemption = "I14";
  // I14 is not among the IS entry's exemptions, so the entry counts as incomplete and the save
  // fails.
  EXPECT_FALSE(products::ui::checkItemForm(f.rc, v, errors));
}

TEST(ItemForm, ANewTaxTypeForgetsTheEntrysChoices) {
  World w;
  FormRequest f(w.admin());
  ItemFormValues v;
  v.id = "i-1";
  // The first entry's type differs from its previous type, which marks a type change. The second
  // keeps its type.
  v.taxes = {{.type = "CEOC", .previousType = "IS", .code = "4", .rate = "", .exemption = "S01"},
             {.type = "IS", .previousType = "IS", .code = "4", .rate = "", .exemption = "S01"}};
  products::ui::refreshItemValues(f.rc, v, {});
  // After the change the code and exemption are cleared and the rate reset to 0. The unchanged
  // entry keeps its choices.
  EXPECT_EQ(v.taxes[0].code, "");
  EXPECT_EQ(v.taxes[0].exemption, "");
  EXPECT_EQ(v.taxes[0].rate, "0");
  EXPECT_EQ(v.taxes[1].code, "4");
  EXPECT_EQ(v.taxes[1].exemption, "S01");
}

TEST(ItemForm, AddAndRemoveFurtherTaxesAtMostFive) {
  World w;
  FormRequest f(w.admin());
  ItemFormValues v;
  v.id = "i-1";
  // Each refresh with acao=adicionar adds one entry. Seven calls stop at the limit of five.
  f.req.form = {{"acao", "adicionar"}};
  for (int i = 0; i < 7; ++i) products::ui::refreshItemValues(f.rc, v, {});
  ASSERT_EQ(v.taxes.size(), products::kMaxExtraTaxes);
  EXPECT_EQ(v.taxes[0].type, "IS");  // a new entry is a stamp duty
  v.taxes[1].code = "4";
  v.taxes[2].code = "1";
  // Removing index 1 shifts the entry with code 1 down into its place.
  f.req.form = {{"acao", "remover"}, {"indice", "1"}};
  products::ui::refreshItemValues(f.rc, v, {});
  ASSERT_EQ(v.taxes.size(), 4u);
  EXPECT_EQ(v.taxes[1].code, "1");
  // An index past the end removes nothing.
  f.req.form = {{"acao", "remover"}, {"indice", "9"}};
  products::ui::refreshItemValues(f.rc, v, {});
  EXPECT_EQ(v.taxes.size(), 4u);
}

}  // namespace
}  // namespace nimbora::test
