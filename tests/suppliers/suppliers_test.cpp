// Suppliers over a real store file: the tax number always required and checked for the
// supplier's country, one NIF per company, the stored form, who may change them, and the demo
// companies' samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "client/core/app_error.hpp"
#include "client/suppliers/suppliers.hpp"
#include "tests/support/refusal.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::suppliers;

namespace {

// Only the documents and suppliers areas are set up for these tests.
test::WorldOptions suppliersWorld() { return {.areas = {test::Area::documents, test::Area::suppliers}}; }

// City defaults to Luanda so each case is refused only for the field it changes.
Supplier supplier(const std::string& name, const std::string& nif, const std::string& country = "AO") {
  Supplier s;
  s.name = name;
  s.nif = nif;
  s.country = country;
  s.city = "Luanda";
  return s;
}

}  // namespace

TEST(Suppliers, TaxNumberIsRequiredAndCheckedForTheCountry) {
  test::World world{suppliersWorld()};
  auto& svc = world.services().get<SupplierService>();
  auto& ctx = world.admin();
  const auto before = svc.list(ctx).size();
  struct Case {
    Supplier input;
    std::string refusal;  // empty: stored
  };
  // An Angolan NIF needs 10 digits or the 000000000AA000 form, while other countries take letters,
  // digits, dot, slash or dash up to 50; so "AB" passes for PT but not AO, and a space fails for
  // PT.
  const Case cases[] = {
      {supplier("Sem NIF, Lda.", "   "), "validation: O NIF do fornecedor é obrigatório."},
      {supplier("AB angolano", "AB"), "validation: NIF inválido. Use 10 dígitos ou o formato 000000000AA000."},
      {supplier("AB português", "AB", "PT"), ""},
      {supplier("Dez dígitos em Portugal", "5000000001", "PT"), ""},
      {supplier("Pessoa angolana", "004512345LA042"), ""},
      {supplier("Estrangeiro com espaço", "PT 123", "PT"),
       "validation: Identificação fiscal inválida: letras, números, «.», «/» ou «-» (até 50)."},
      {supplier("X", "5000000002"), "validation: Indique o nome do fornecedor."},
      {[] { auto s = supplier("Sem cidade", "5000000003"); s.city = " "; return s; }(), "validation: Indique a cidade."},
      {[] { auto s = supplier("Email mau", "5000000004"); s.email = "a@b"; return s; }(), "validation: Email inválido."},
  };
  int stored = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(test::refusal([&] { svc.create(ctx, c.input); }), c.refusal) << c.input.name;
    if (c.refusal.empty()) ++stored;
  }
  // Growth by exactly the accepted count shows refused inputs left nothing stored.
  EXPECT_EQ(svc.list(ctx).size(), before + stored);
}

TEST(Suppliers, OneNifPerCompanyInTheStoredForm) {
  test::World world{suppliersWorld()};
  auto& svc = world.services().get<SupplierService>();
  auto& ctx = world.admin();
  // Surrounding spaces, blank notes and an empty country check the stored form: trimmed text,
  // notes absent and country AO.
  auto input = supplier("  Distribuidora Nova  ", " 5000000009 ");
  input.notes = "   ";
  input.country = "";
  const auto a = svc.create(ctx, input);
  EXPECT_EQ(a.name, "Distribuidora Nova");
  EXPECT_EQ(a.nif, "5000000009");
  EXPECT_EQ(a.country, "AO");
  EXPECT_EQ(a.notes, std::nullopt);
  EXPECT_EQ(a.id.rfind("s-", 0), 0u);
  EXPECT_EQ(svc.get(ctx, a.id), a);

  const auto b = svc.create(ctx, supplier("Outra casa", "pt509000001", "PT"));
  // A lowercase tax number is stored in upper case.
  EXPECT_EQ(b.nif, "PT509000001");
  const std::string duplicate = "duplicate: Já existe um fornecedor com este NIF.";
  EXPECT_EQ(test::refusal([&] { svc.create(ctx, supplier("Cópia", "5000000009")); }), duplicate);
  // Update checks duplicates against the company's other suppliers as well.
  EXPECT_EQ(test::refusal([&] { svc.update(ctx, b.id, supplier("Outra casa", "5000000009")); }), duplicate);
  // No supplier with id s-1 exists in this company, so the update is not_found.
  EXPECT_EQ(test::refusal([&] { svc.update(ctx, "s-1", supplier("Ninguém", "5000000008")); }),
            "not_found: Fornecedor não encontrado.");
  // Another company may know the same supplier.
  EXPECT_EQ(test::refusal([&] { svc.create(world.as("admin", "t-mulemba"), supplier("Cópia", "5000000009")); }), "");

  auto inactive = a;
  inactive.active = false;
  // Zero payment days is accepted and shown as "Pronto pagamento".
  inactive.paymentTermsDays = 0;
  EXPECT_EQ(svc.update(ctx, a.id, inactive).active, false);
  EXPECT_EQ(svc.get(ctx, a.id).paymentTermsDays, 0);
  EXPECT_EQ(paymentTermsText(0), "Pronto pagamento");
}

TEST(Suppliers, SellersManageThemAndReadersOnlyRead) {
  test::World world{suppliersWorld()};
  auto& svc = world.services().get<SupplierService>();
  EXPECT_EQ(test::refusal([&] { svc.create(world.as("sales"), supplier("Do vendedor", "5000000011")); }), "");
  auto& reader = world.as("readonly");
  // Only the code prefix is compared, so the refusal's wording does not matter.
  EXPECT_EQ(test::refusal([&] { svc.create(reader, supplier("Do leitor", "5000000012")); }).substr(0, 10), "forbidden:");
  EXPECT_FALSE(svc.list(reader).empty());
}

TEST(Suppliers, DemoCompaniesStartWithSamplesOneInactive) {
  test::World world{suppliersWorld()};
  const auto list = world.services().get<SupplierService>().list(world.admin());
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Supplier& s) { return !s.active; }), 1);
  // The list comes sorted by name.
  EXPECT_EQ(list.front().name, "Distribuidora Kwanza Sul, Lda.");  // by name
  // Sample ids start with the owning company's id.
  for (const auto& s : list) EXPECT_EQ(s.id.rfind("t-kianda-s", 0), 0u) << s.id;
  // Search over name, NIF and e-mail.
  EXPECT_TRUE(matchesSearch(list.front(), " KWANZASUL.AO "));
  EXPECT_TRUE(matchesSearch(list.front(), "5417300"));
  EXPECT_FALSE(matchesSearch(list.front(), "Luanda"));
  EXPECT_EQ(findDuplicateNif(list, " 5417300121 ")->name, "Distribuidora Kwanza Sul, Lda.");
  // Passing the supplier's own id excludes it, so it is not its own duplicate.
  EXPECT_EQ(findDuplicateNif(list, "5417300121", list.front().id), std::nullopt);
}
