// The assistant: which question a phrasing asks, the texts it builds, and the four example
// questions answered with the exact figures of a small company (today 2026-03-05 in Angola).
#include <gtest/gtest.h>

#include "client/assistant/assistant.hpp"
#include "client/assistant/local_assistant.hpp"
#include "client/core/app_error.hpp"
#include "client/products/items.hpp"
#include "tests/dashboard/fixture.hpp"

namespace nimbora::test::dash {
namespace {

using assistant::Intent;
using assistant::Message;

// Each phrasing must land on its intent whatever its accents and capitals: "mes" without the
// accent and "FATURAÇÃO" in capitals both give monthRevenue, while a general question or a
// greeting falls to unknown.
TEST(AssistantRules, MatchesPortuguesePhrasingsOfTheFourQuestions) {
  const std::pair<const char*, Intent> cases[] = {
      {"Quanto faturei este mês e como compara com o mês passado?", Intent::monthRevenue},
      {"quanto vendi este mes?", Intent::monthRevenue},
      {"Como está a FATURAÇÃO do mês?", Intent::monthRevenue},
      {"Que faturas estão vencidas e quem me deve mais?", Intent::overdue},
      {"Quem são os meus devedores?", Intent::overdue},
      {"quanto tenho por receber em atraso", Intent::overdue},
      {"Quais são os meus 5 produtos mais vendidos?", Intent::topProducts},
      {"top artigos do mês", Intent::topProducts},
      {"Prepara uma fatura para o meu melhor cliente com o que ele costuma comprar.", Intent::proposal},
      {"Cria um rascunho de fatura para o melhor cliente", Intent::proposal},
      {"Qual é a capital de Angola?", Intent::unknown},
      {"Olá", Intent::unknown},
  };
  // Streaming the text into the failure message names the phrasing that failed; otherwise only the
  // two intents would be reported.
  for (const auto& [text, intent] : cases) EXPECT_EQ(assistant::matchIntent(text), intent) << text;
}

// proposalLabel names the document by its docType and counts its lines in the singular or the
// plural.
TEST(AssistantRules, ProposalLabelAndDemoText) {
  assistant::Proposal p;
  p.customerName = "Loja Girassol";
  p.lines.resize(1);
  // With docType left at its default the label says "Fatura"; setting it to "PP" turns it into
  // "Proforma".
  EXPECT_EQ(assistant::proposalLabel(p), "Fatura para Loja Girassol · 1 linha");
  p.docType = "PP";
  p.lines.resize(3);
  EXPECT_EQ(assistant::proposalLabel(p), "Proforma para Loja Girassol · 3 linhas");

  // With no findings the demo text closes by saying nothing needs attention; with findings it
  // lists each one after a bullet instead.
  EXPECT_EQ(assistant::demoText("Olá", {}),
            "No modo de demonstração o assistente não usa IA real. Com o servidor ligado, respondo a perguntas como «Olá» "
            "com os dados da sua empresa.\n\nPara já, não encontrei nada que precise de atenção.");
  // 85 letters, some of two bytes: the quote keeps the first 80 letters whole.
  const std::string longQuestion = std::string(78, 'a') + "çãé" + "xx";
  const std::string text = assistant::demoText(longQuestion, {"1 fatura vencida por receber"});
  // The expected quote is 78 'a' plus "çã", which is 80 letters in 82 bytes. A cut at 80 bytes
  // would keep only "ç", and a cut at 81 would split "ã", so this match shows the limit counts
  // letters. The "é" and "xx" are dropped.
  EXPECT_NE(text.find("«" + std::string(78, 'a') + "çã»"), std::string::npos);
  EXPECT_NE(text.find("Para já, encontrei isto:\n• 1 fatura vencida por receber"), std::string::npos);
}

// A world with one company, the assistant schema migrated into its store, a local dashboard
// service, and four invoices placed around today.
class AssistantTest : public ::testing::Test {
 protected:
  World world;
  Company co{world};
  std::shared_ptr<assistant::LocalAssistantService> service;

  void SetUp() override {
    world.store().migrate(assistant::assistantSchema());
    // The assistant's answers must match the dashboard's figures, so the dashboard service is
    // registered over the same store the assistant reads.
    world.add<dashboard::DashboardService>(std::make_shared<dashboard::LocalDashboardService>(world.store()));
    service = std::make_shared<assistant::LocalAssistantService>(world.store());
    auto& ctx = world.admin();
    products::Item cement;
    cement.code = "CIM";
    cement.name = "Cimento";
    cement.price = 100;
    cement.taxRateId = "iva14";
    cement.stock = 100;
    // The item id ties the Cimento lines of a, b and d to a stocked product taxed with iva14; the
    // Areia line on c names no item.
    const std::string cementId = world.items().create(ctx, cement).id;
    // March 2900, February 2000; Cliente Um owes 1140 overdue and 570 not yet due.
    co.add({.id = "a", .date = "2026-03-02", .lines = {line("Cimento", 10, 100, 0, 14, cementId)}, .due = "2026-03-03"});
    co.add({.id = "b", .date = "2026-03-03", .lines = {line("Cimento", 5, 100, 0, 14, cementId)}, .due = "2026-03-30"});
    // Invoice c is a paid FR for Cliente Dois, so it adds 1400 to March revenue and to Areia's
    // sales but nothing to what is owed.
    co.add({.id = "c", .type = DocumentType::FR, .date = "2026-03-04", .lines = {line("Areia", 14, 100)},
            .status = DocumentStatus::paid, .customerId = "c-2", .customerName = "Cliente Dois", .nif = "500000002",
            .paid = -1, .method = "Numerário"});
    // Invoice d is the only February document. Being paid, it gives last month's 2000 and counts
    // toward Cliente Um's year, but not toward the debts.
    co.add({.id = "d", .date = "2026-02-10", .lines = {line("Cimento", 20, 100, 0, 14, cementId)},
            .status = DocumentStatus::paid, .paid = -1});
  }

  // Sends the question as a single user message with no earlier turns, as the administrator.
  assistant::Answer ask(const std::string& question) { return service->ask(world.admin(), {{"user", question}}); }
};

// The assistant starts switched off and asking then throws. A sales user cannot switch it on. An
// administrator's switch records the consent time and starts the allowance at 50 questions.
TEST_F(AssistantTest, RefusesWhileSwitchedOffAndOnlyAnAdministratorSwitchesIt) {
  EXPECT_FALSE(service->status(world.admin()).enabled);
  EXPECT_THROW(ask("Quanto faturei este mês?"), core::AppError);
  EXPECT_THROW(service->setEnabled(world.as("sales"), true), core::AppError);
  service->setEnabled(world.admin(), true);
  const auto s = service->status(world.admin());
  EXPECT_TRUE(s.enabled);
  EXPECT_TRUE(s.consentedAt.has_value());
  EXPECT_EQ(s.remaining, 50);
}

TEST_F(AssistantTest, AnswersTheFourQuestionsWithTheDashboardsFigures) {
  service->setEnabled(world.admin(), true);

  // The 2900 is 1000 + 500 + 1400. Against February's 2000 the change is 900 / 2000, which is
  // +45%.
  EXPECT_EQ(ask("Quanto faturei este mês e como compara com o mês passado?").answer,
            "Este mês faturou 2 900,00 Kz (base tributável, líquida de notas de crédito), em 3 faturas. No mês passado foram "
            "2 000,00 Kz: +45% face ao mês anterior.");

  // Only a is past due, giving 1140 overdue. Adding b's 570 makes 1710 still to receive across two
  // documents, all owed by Cliente Um.
  EXPECT_EQ(ask("Que faturas estão vencidas e quem me deve mais?").answer,
            "Tem 1 fatura vencida, 1 140,00 Kz em atraso. Por receber no total: 1 710,00 Kz em 2 documentos.\n\n"
            "Quem lhe deve mais:\n• Cliente Um: 1 710,00 Kz (1 140,00 Kz vencido)");

  // Five were asked for but two are listed, because March has sales of only two products: Cimento
  // 10 + 5 units and Areia 14.
  EXPECT_EQ(ask("Quais são os meus 5 produtos mais vendidos?").answer,
            "Os 2 produtos mais faturados este mês:\n1. Cimento: 15 un., 1 500,00 Kz\n2. Areia: 14 un., 1 400,00 Kz");

  const auto proposal = ask("Prepara uma fatura para o meu melhor cliente com o que ele costuma comprar.");
  // Cliente Um: 1000 + 500 in March, 2000 in February.
  EXPECT_EQ(proposal.answer,
            "O seu melhor cliente nos últimos 12 meses é Cliente Um (3 500,00 Kz). Preparei uma fatura com o que costuma "
            "comprar:\n• Cimento: 5 × 100,00 Kz");
  ASSERT_EQ(proposal.actions.size(), 1u);
  const auto& p = proposal.actions[0];
  EXPECT_EQ(p.docType, "FT");
  EXPECT_EQ(p.customerId, "c-1");
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0].description, "Cimento");
  EXPECT_EQ(p.lines[0].taxRate, 14);

  // Four questions asked, four fewer left.
  EXPECT_EQ(proposal.remaining, 46);
  EXPECT_EQ(service->recent(world.admin()).size(), 4u);
  EXPECT_EQ(service->recent(world.admin()).front().question,
            "Prepara uma fatura para o meu melhor cliente com o que ele costuma comprar.");
}

// A question with no known intent gets the demo text quoting it, with the findings, and proposes
// no invoice. Here the one finding comes from invoice a.
TEST_F(AssistantTest, AnythingElseGetsTheDemoTextWithTheFindings) {
  service->setEnabled(world.admin(), true);
  const auto a = ask("Qual é a capital de Angola?");
  EXPECT_TRUE(a.actions.empty());
  EXPECT_NE(a.answer.find("«Qual é a capital de Angola?»"), std::string::npos);
  EXPECT_NE(a.answer.find("Para já, encontrei isto:\n• 1 fatura vencida por receber"), std::string::npos);
}

}  // namespace
}  // namespace nimbora::test::dash
