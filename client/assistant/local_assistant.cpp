/*
 * Implements the embedded assistant over the store and the dashboard. status reads the company's
 * switch and counts questions logged in the last 24 hours against the daily limit, and setEnabled
 * upserts the switch. ask checks status, takes the last user message and picks an intent with
 * matchIntent. It builds the reply from DashboardService, plus DocumentService and ItemService for
 * a proposal, then logs the question, failed or not. recent lists that log newest first, and every
 * query is bound to the current company's tenant id through SqlParams.
 */
#include "client/assistant/local_assistant.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "client/core/app_error.hpp"
#include "client/core/clock.hpp"
#include "client/core/format.hpp"
#include "client/core/permissions.hpp"
#include "client/core/services.hpp"
#include "client/dashboard/dashboard.hpp"
#include "client/documents/purchase_history.hpp"
#include "client/documents/services.hpp"
#include "client/documents/types.hpp"
#include "client/products/items.hpp"
#include "client/store/sql_params.hpp"

namespace nimbora::assistant {

using Params = store::SqlParams;

namespace {

// The id is "q-", the time in epoch milliseconds, a dash and the caller's counter n.
std::string newId(core::TimePoint now, long long n) { return "q-" + std::to_string(core::epochMs(now)) + "-" + std::to_string(n); }

std::string monthAnswer(const dashboard::Summary& s) {
  std::string out = "Este mês faturou " + core::formatMoney(s.monthRevenue) +
                    " (base tributável, líquida de notas de crédito), em " +
                    dashboard::plural(s.invoicesThisMonth, "fatura", "faturas") + ".";
  // When monthChange gives no value, the else branch reports last month as without billing and
  // falls back to the lifetime total.
  if (const auto change = dashboard::monthChange(s.monthRevenue, s.previousMonthRevenue)) {
    out += " No mês passado foram " + core::formatMoney(s.previousMonthRevenue) + ": " + (*change >= 0 ? "+" : "") +
           core::formatPercent(*change) + " face ao mês anterior.";
  } else {
    out += " No mês passado não houve faturação; de sempre, " + core::formatMoney(s.lifetimeRevenue) + ".";
  }
  return out;
}

std::string overdueAnswer(const dashboard::Summary& s, const std::vector<dashboard::Debtor>& debtors) {
  std::string out;
  if (s.overdueCount == 0) {
    out = "Não tem faturas vencidas.";
  } else {
    out = "Tem " + dashboard::plural(s.overdueCount, "fatura vencida", "faturas vencidas") + ", " +
          core::formatMoney(s.overdue) + " em atraso.";
  }
  out += " Por receber no total: " + core::formatMoney(s.receivable) + " em " +
         dashboard::plural(s.receivableCount, "documento", "documentos") + ".";
  if (!debtors.empty()) {
    out += "\n\nQuem lhe deve mais:";
    for (const auto& d : debtors) {
      out += "\n• " + d.name + ": " + core::formatMoney(d.owed);
      // Overdue amounts of half a cent or less get no overdue note.
      if (d.overdue > 0.005) out += " (" + core::formatMoney(d.overdue) + " vencido)";
    }
  }
  return out;
}

std::string productsAnswer(const dashboard::Summary& s) {
  if (s.topProducts.empty()) return "Este mês ainda não faturou nenhum produto.";
  std::string out = "Os " + std::to_string(s.topProducts.size()) + " produtos mais faturados este mês:";
  int rank = 0;
  // Ranks start at 1 and follow the order in which the summary lists the products.
  for (const auto& p : s.topProducts)
    out += "\n" + std::to_string(++rank) + ". " + p.name + ": " + core::formatQuantity(p.quantity) + " un., " +
           core::formatMoney(p.total);
  return out;
}

Answer proposalAnswer(core::Context& ctx, const dashboard::Summary& s) {
  Answer a;
  // The first entry of topCustomers is taken as the best customer; with none, the answer explains
  // why and carries no proposal.
  if (s.topCustomers.empty()) {
    a.answer = "Ainda não tem vendas a clientes com NIF nos últimos 12 meses, por isso não sei qual é o seu melhor cliente.";
    return a;
  }
  const auto& best = s.topCustomers.front();
  documents::DocumentFilter filter;
  filter.customerId = best.id;
  filter.types.assign(documents::revenueTypes.begin(), documents::revenueTypes.end());
  const auto docs = ctx.services().get<documents::DocumentService>().list(ctx, filter);
  std::map<std::string, bool> active;
  // Item ids mapped to their active flag; without an ItemService the map stays empty and no
  // catalogue item counts as active.
  if (auto* items = ctx.services().find<products::ItemService>())
    for (const auto& it : items->list(ctx)) active[it.id] = it.active;
  const auto history =
      documents::usualPurchases(docs, [&](const std::string& id) { return active.count(id) && active[id]; }, 6);
  a.answer = "O seu melhor cliente nos últimos 12 meses é " + best.name + " (" + core::formatMoney(best.total) + ").";
  if (history.items.empty()) {
    a.answer += " Não encontrei produtos do catálogo nas compras dele para propor uma fatura.";
    return a;
  }
  Proposal p;
  p.customerId = best.id;
  p.customerName = best.name;
  for (const auto& u : history.items) {
    // The line as last sold: description, unit, VAT and exemption as the customer knows them.
    const documents::DocumentLine* latest = nullptr;
    std::string latestDate;
    // Draft and void documents are skipped; among the rest, the line from the document with the
    // greatest issueDate string wins.
    for (const auto& d : docs) {
      if (d.status == documents::DocumentStatus::draft || d.status == documents::DocumentStatus::void_) continue;
      for (const auto& l : d.lines)
        if (l.itemId && *l.itemId == u.itemId && (!latest || d.issueDate > latestDate)) {
          latest = &l;
          latestDate = d.issueDate;
        }
    }
    // An item seen only in drafts or voided documents gives no proposal line.
    if (!latest) continue;
    documents::DocumentLine line = *latest;
    // The copy keeps the sold line's other fields but gets a proposal id (ia-1, ia-2…), the usual
    // quantity, the last price and no discount.
    line.id = "ia-" + std::to_string(p.lines.size() + 1);
    line.unitPrice = u.lastPrice;
    line.quantity = u.quantity;
    line.discountPct = 0;
    p.lines.push_back(std::move(line));
  }
  a.answer += " Preparei uma fatura com o que costuma comprar:";
  for (const auto& l : p.lines)
    a.answer += "\n• " + l.description + ": " + core::formatQuantity(l.quantity) + " × " + core::formatMoney(l.unitPrice);
  if (history.paymentMethod) a.answer += "\nCostuma pagar por " + *history.paymentMethod + ".";
  a.actions.push_back(std::move(p));
  return a;
}

}  // namespace

const store::MigrationSet& assistantSchema() {
  // Version 1 of the "assistant" set. Questions are keyed per tenant, and the index serves the
  // tenant-and-time lookups in status and recent.
  static const store::MigrationSet set{
      "assistant",
      {store::sqlStep(1, "assistente: interruptor e registo de perguntas",
                      {
                          "CREATE TABLE assistant_settings ("
                          " tenant_id TEXT PRIMARY KEY REFERENCES tenants (id) ON DELETE CASCADE,"
                          " enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),"
                          " consented_at TEXT)",
                          "CREATE TABLE assistant_questions ("
                          " tenant_id TEXT NOT NULL REFERENCES tenants (id) ON DELETE CASCADE,"
                          " id TEXT NOT NULL,"
                          " user_id TEXT NOT NULL DEFAULT '',"
                          " question TEXT NOT NULL,"
                          " error INTEGER NOT NULL DEFAULT 0 CHECK (error IN (0, 1)),"
                          " created_at TEXT NOT NULL,"
                          " PRIMARY KEY (tenant_id, id))",
                          "CREATE INDEX assistant_questions_at ON assistant_questions (tenant_id, created_at)",
                      })}};
  return set;
}

Status LocalAssistantService::status(core::Context& ctx) {
  const std::string tenant = ctx.requireCompany();
  // A rolling 24-hour window, not the calendar day: questions from yesterday evening still count
  // this morning.
  const std::string dayAgo = core::isoTimestamp(ctx.now() - std::chrono::hours(24));
  Status s;
  store_.read([&](store::Db& db) {
    Params p;
    store::eachRow(db, "SELECT enabled, consented_at FROM assistant_settings WHERE tenant_id = " + p.text(tenant), p,
                   [&](const soci::row& row) {
                     s.enabled = store::flag(row, "enabled");
                     s.consentedAt = store::optionalText(row, "consented_at");
                   });
    Params q;
    s.usedToday = static_cast<int>(store::countOf(db,
                                                  "SELECT count(*) FROM assistant_questions WHERE tenant_id = " +
                                                      q.text(tenant) + " AND created_at >= " + q.text(dayAgo),
                                                  q));
  });
  // Example: a limit of 50 with 52 questions logged gives remaining 0, not −2.
  s.remaining = std::max(0, s.dailyLimit - s.usedToday);
  return s;
}

void LocalAssistantService::setEnabled(core::Context& ctx, bool on) {
  const std::string tenant = ctx.requireCompany();
  const auto& session = ctx.session();
  if (!session || !core::can(session->user.role, core::perm::settingsManage))
    throw core::AppError("Só o administrador da empresa pode ligar ou desligar o assistente.", "forbidden");
  const std::string now = core::isoTimestamp(ctx.now());
  store_.write([&](store::Db& db) {
    Params p;
    store::exec(db,
                "INSERT INTO assistant_settings (tenant_id, enabled, consented_at) VALUES (" + p.text(tenant) + ", " +
                    p.integer(on ? 1 : 0) + ", " + p.optText(on ? std::optional<std::string>(now) : std::nullopt) +
                    ") ON CONFLICT (tenant_id) DO UPDATE SET enabled = excluded.enabled,"
                    " consented_at = CASE WHEN excluded.enabled = 1 THEN excluded.consented_at"
                    " ELSE assistant_settings.consented_at END",
                p);
  });
}

Answer LocalAssistantService::ask(core::Context& ctx, const std::vector<Message>& messages) {
  const std::string tenant = ctx.requireCompany();
  // Status is read before anything else, so a switched-off company or one past the limit is
  // refused without a log entry.
  const Status st = status(ctx);
  if (!st.enabled) throw core::AppError("O assistente está desligado.", "forbidden");
  if (st.remaining <= 0) throw core::AppError("A empresa já usou as perguntas de hoje. Tente amanhã.", "limit");
  std::string question;
  // Searches from the end so the latest user message is the question; assistant messages are
  // ignored.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->role == "user") {
      question = it->content;
      break;
    }
  if (question.empty()) throw core::AppError("Escreva a pergunta.", "validation");

  auto& dash = ctx.services().get<dashboard::DashboardService>();
  Answer a;
  bool failed = false;
  // Any exception from the dashboard or document services, AppError included, is only recorded as
  // a failure here so the question is still logged.
  try {
    switch (matchIntent(question)) {
      case Intent::monthRevenue: a.answer = monthAnswer(dash.summary(ctx)); break;
      case Intent::overdue: a.answer = overdueAnswer(dash.summary(ctx), dash.debtors(ctx, 3)); break;
      case Intent::topProducts: a.answer = productsAnswer(dash.summary(ctx)); break;
      case Intent::proposal: a = proposalAnswer(ctx, dash.summary(ctx)); break;
      case Intent::unknown: {
        std::vector<std::string> titles;
        for (const auto& in : dash.insights(ctx)) titles.push_back(in.title);
        a.answer = demoText(question, titles);
        break;
      }
    }
  } catch (...) {
    failed = true;
  }
  const std::string user = ctx.session() ? ctx.session()->user.id : std::string();
  const auto now = ctx.now();
  store_.write([&](store::Db& db) {
    Params p;
    // The tenant's current row count becomes the counter in the new id.
    const long long n = store::countOf(db, "SELECT count(*) FROM assistant_questions WHERE tenant_id = " + p.text(tenant), p);
    Params q;
    // Failed questions are logged with error set and still count towards usedToday.
    store::exec(db,
                "INSERT INTO assistant_questions (tenant_id, id, user_id, question, error, created_at) VALUES (" +
                    q.text(tenant) + ", " + q.text(newId(now, n)) + ", " + q.text(user) + ", " + q.text(question) + ", " +
                    q.integer(failed ? 1 : 0) + ", " + q.text(core::isoTimestamp(now)) + ")",
                q);
  });
  if (failed) throw core::AppError("O assistente não respondeu. Tente de novo.", "error");
  // Computed from the status read at the start, one fewer for this question.
  a.remaining = std::max(0, st.remaining - 1);
  return a;
}

std::vector<LoggedQuestion> LocalAssistantService::recent(core::Context& ctx) {
  const std::string tenant = ctx.requireCompany();
  std::vector<LoggedQuestion> out;
  store_.read([&](store::Db& db) {
    Params p;
    store::eachRow(db,
                   "SELECT id, question, error, created_at FROM assistant_questions WHERE tenant_id = " + p.text(tenant) +
                       " ORDER BY created_at DESC, id DESC LIMIT 10",
                   p, [&](const soci::row& row) {
                     out.push_back({store::text(row, "id"), store::text(row, "question"), store::flag(row, "error"),
                                    store::text(row, "created_at")});
                   });
  });
  return out;
}

}  // namespace nimbora::assistant
