// Print templates on a real store: the service's rules over the company record (the template in
// use always equals the company's print), its refusals leaving the record untouched, and the
// pure rules the designer leans on.
#include <gtest/gtest.h>

#include "client/companies/tenant_service.hpp"
#include "client/core/app_error.hpp"
#include "client/core/brand_colors.hpp"
#include "client/templates/templates.hpp"
#include "tests/support/world.hpp"

using namespace nimbora;
using namespace nimbora::templates;

namespace {

// Members are built in declaration order: the world first, then the TenantService taken from its
// services, the TemplateService over it, and an admin context working in t-kianda.
struct TemplatesTest : ::testing::Test {
  test::World world;
  companies::TenantService& tenants = world.services().get<companies::TenantService>();
  TemplateService service{tenants};
  core::Context& ctx = world.admin();

  // Reads the stored record again on every call, so each check sees what the service actually
  // wrote.
  Company company() { return tenants.get(ctx, "t-kianda"); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& t : company().templates) out.push_back(t.name);
    return out;
  }
  // The accent is given in upper case so the test can show it is stored lower case. The discount
  // column is turned off so the test can show it survives activation.
  PrintSettings modernTeal() {
    PrintSettings s = companies::defaultPrintSettings(PaperLayout::modern);
    s.accent = "#0B6E99";
    s.footer = "Volte sempre.";
    s.fields.discountColumn = false;
    return s;
  }
};

}  // namespace

TEST_F(TemplatesTest, SavingChangesThePrintOnlyForTheTemplateInUse) {
  const Company before = company();
  // The surrounding blanks are trimmed from the name. With `false` the new template is not put in
  // use, so the active template and the company's print stay as they were.
  const auto kept = service.save(ctx, {std::nullopt, "  Moderno da casa ", modernTeal(), false});
  Company after = company();
  EXPECT_EQ(kept.name, "Moderno da casa");
  // rfind with position 0 only matches at the start, so this checks that the id begins with
  // "tpl-".
  EXPECT_EQ(kept.id.rfind("tpl-", 0), 0u);
  EXPECT_EQ(after.activeTemplateId, "sys-default");
  EXPECT_EQ(after.print, before.print);
  // The built-in template comes first and the new one is appended after it.
  ASSERT_EQ(after.templates.size(), 2u);
  EXPECT_EQ(after.templates[1].print.accent, "#0b6e99");  // stored as the parsed colour

  // "Guardar e usar": in use at once, and the company's message for shared documents stays.
  tenants.update(ctx, "t-kianda", {.print = [&] {
                   auto p = after.print;
                   p.sendMessage = "Segue a {tipo}.";
                   return p;
                 }()});
  // sendMessage was set on the company just before. Saving with `true` swaps in the sidebar layout
  // but keeps that message.
  const auto used = service.save(ctx, {std::nullopt, "Barra da casa", companies::defaultPrintSettings(PaperLayout::sidebar), true});
  after = company();
  EXPECT_EQ(after.activeTemplateId, used.id);
  EXPECT_EQ(after.print.layout, PaperLayout::sidebar);
  EXPECT_EQ(after.print.sendMessage, "Segue a {tipo}.");

  // Editing the template in use changes the print without asking; using another one swaps it.
  auto edited = used.print;
  edited.footer = "Obrigado!";
  // The template is already in use, so saving it with `false` still rewrites the company's print.
  service.save(ctx, {used.id, "Barra da casa", edited, false});
  EXPECT_EQ(company().print.footer, "Obrigado!");
  const auto activated = service.activate(ctx, kept.id);
  EXPECT_EQ(activated.name, "Moderno da casa");
  after = company();
  EXPECT_EQ(after.activeTemplateId, kept.id);
  EXPECT_EQ(after.print.layout, PaperLayout::modern);
  EXPECT_EQ(after.print.accent, "#0b6e99");
  EXPECT_FALSE(after.print.fields.discountColumn);
  EXPECT_EQ(after.print.sendMessage, "Segue a {tipo}.");
}

TEST_F(TemplatesTest, DuplicatesGetFreeNamesAndDeleteLeavesTheOthers) {
  const auto first = service.save(ctx, {std::nullopt, "Clássico personalizado", companies::defaultPrintSettings(), false});
  // The first copy takes "(cópia)"; the second finds that name taken and becomes "(cópia) 2".
  const auto copy1 = service.duplicate(ctx, first.id);
  const auto copy2 = service.duplicate(ctx, first.id);
  const auto system = service.duplicate(ctx, "sys-default");
  EXPECT_EQ(names(), (std::vector<std::string>{"Padrão Nimbora+", "Clássico personalizado", "Clássico personalizado (cópia)",
                                               "Clássico personalizado (cópia) 2", "Padrão Nimbora+ (cópia)"}));
  EXPECT_NE(copy1.id, copy2.id);
  EXPECT_FALSE(system.system);  // a copy of the built-in template is an ordinary one
  EXPECT_EQ(copy1.print, first.print);

  // Removing the first copy does not rename the second.
  service.remove(ctx, copy1.id);
  EXPECT_EQ(names(), (std::vector<std::string>{"Padrão Nimbora+", "Clássico personalizado",
                                               "Clássico personalizado (cópia) 2", "Padrão Nimbora+ (cópia)"}));
  // The copy of the built-in template can be edited, used and, once out of use, deleted.
  service.activate(ctx, system.id);
  // The copy is put out of use before it is removed, because removing the template in use is
  // refused.
  service.activate(ctx, "sys-default");
  service.remove(ctx, system.id);
  // Three remain: the built-in template, the first one and the second copy.
  EXPECT_EQ(company().templates.size(), 3u);
}

TEST_F(TemplatesTest, RefusalsChangeNothing) {
  // `mine` is in use, so removing it must be refused. `other` is the inactive target of the edit
  // cases.
  const auto mine = service.save(ctx, {std::nullopt, "Moderno da casa", modernTeal(), true});
  const auto other = service.save(ctx, {std::nullopt, "Outro", companies::defaultPrintSettings(), false});
  auto withAccent = [](std::string colour) {
    PrintSettings s = companies::defaultPrintSettings();
    s.accent = std::move(colour);
    return s;
  };
  // One character over the 200-character footer limit.
  const std::string tooLong(201, 'x');
  struct Case {
    const char* what;
    std::function<void(core::Context&)> action;
    const char* message;
    // A case with a null message checks only that some AppError is thrown.
    const char* role = "admin";
  };
  const std::vector<Case> cases = {
      {"delete the built-in template", [&](auto& c) { service.remove(c, "sys-default"); },
       "O template padrão do sistema não se elimina."},
      {"delete the template in use", [&](auto& c) { service.remove(c, mine.id); },
       "O template em uso não se elimina. Use outro template primeiro."},
      {"edit the built-in template",
       [&](auto& c) { service.save(c, {"sys-default", "Padrão Nimbora+", companies::defaultPrintSettings(), false}); },
       "O template padrão do sistema não se edita."},
      {"blank name", [&](auto& c) { service.save(c, {std::nullopt, "  x ", companies::defaultPrintSettings(), true}); },
       "Indique o nome."},
      {"name differing in case and blanks",
       [&](auto& c) { service.save(c, {other.id, "  moderno DA casa ", companies::defaultPrintSettings(), true}); },
       "Já existe um template com este nome."},
      {"grey accent (3.96:1)", [&](auto& c) { service.save(c, {other.id, "Outro", withAccent("#808080"), true}); },
       "A cor não cumpre o contraste AA e não pode ser guardada."},
      {"accent that is no colour", [&](auto& c) { service.save(c, {other.id, "Outro", withAccent("verde"), true}); },
       "A cor não cumpre o contraste AA e não pode ser guardada."},
      {"footer too long",
       [&](auto& c) {
         // Applies the 201-character footer built above.
         auto s = companies::defaultPrintSettings();
         s.footer = tooLong;
         service.save(c, {other.id, "Outro", s, true});
       },
       "O rodapé não pode ter mais de 200 caracteres."},
      {"unknown template", [&](auto& c) { service.activate(c, "tpl-1"); }, "Template não encontrado."},
      {"duplicate an unknown template", [&](auto& c) { service.duplicate(c, "tpl-1"); }, "Template não encontrado."},
      {"a role without settings.manage", [&](auto& c) { service.activate(c, other.id); }, nullptr, "sales"},
  };
  // Each case snapshots the company, runs the action as a new profile with the case's role,
  // expects an AppError, and then requires the record to be exactly as before. "  x " trims to a
  // single letter and is refused with the blank-name message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Company before = company();
    auto& as = world.as(c.role);
    try {
      c.action(as);
      // Reached only when the action threw nothing.
      ADD_FAILURE() << "accepted";
    } catch (const core::AppError& e) {
      if (c.message) {
        EXPECT_EQ(e.message(), c.message);
      }
    }
    // Compares the whole Company record, so even a partial write made before the refusal fails the
    // case.
    EXPECT_EQ(company(), before);
  }
}

TEST(TemplateRules, LayoutColoursAndNames) {
  // Switching to blank drops the accent and brings back the seven blocks, all visible.
  PrintSettings modern = companies::defaultPrintSettings(PaperLayout::modern);
  modern.accent = "#0b6e99";
  // Reduced to a single hidden totals block, so the reset to the default blocks can be seen.
  modern.blocks = std::vector<companies::PrintBlock>{{"totals", false}};
  const auto blank = applyLayout(PaperLayout::blank, modern);
  EXPECT_FALSE(blank.accent);
  EXPECT_EQ(blank.blocks, companies::defaultPrintBlocks());
  // The corporate layout keeps the blocks as they are.
  EXPECT_EQ(applyLayout(PaperLayout::corporate, modern).blocks, modern.blocks);

  struct Colour {
    const char* colour;
    ContrastLevel level;
    const char* ratio;
  };
  // Each ratio is printed to two decimals. Grey at 3.96 passes only for large text, while its
  // darkened form at 4.88 and the yellow at 10.93 reach AA.
  for (const auto& c : {Colour{"#808080", ContrastLevel::largeOnly, "3.96"}, Colour{"#ffd400", ContrastLevel::aa, "10.93"},
                        Colour{"#717171", ContrastLevel::aa, "4.88"}}) {
    SCOPED_TRACE(c.colour);
    const auto check = checkAccent(c.colour);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->level, c.level);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", check->ratio);
    EXPECT_STREQ(text, c.ratio);
  }
  // A five-digit hex string does not parse as a colour, so there is no result.
  EXPECT_FALSE(checkAccent("#80808"));
  // The grey that fails AA darkens to the #717171 checked above.
  EXPECT_EQ(core::darkenForWhiteText("#808080"), "#717171");

  // The copy name differs only in case, and copyName still treats "(cópia)" as taken, so it moves
  // on to "(cópia) 2".
  const std::vector<PrintTemplate> list = {{"a", "Clássico personalizado", false, {}, ""},
                                           {"b", "CLÁSSICO PERSONALIZADO (CÓPIA)", false, {}, ""}};
  EXPECT_EQ(copyName(list, "Clássico personalizado"), "Clássico personalizado (cópia) 2");
  // The third argument is the template being renamed and is left out of the check. Excluding "a"
  // leaves only the copy, which does not match. Excluding "b" leaves "a", which matches apart from
  // case and blanks.
  EXPECT_FALSE(isNameTaken(list, " clássico personalizado ", "a"));
  EXPECT_TRUE(isNameTaken(list, " clássico personalizado ", "b"));
}
