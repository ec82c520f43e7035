#pragma once
// The assistant: a company switches it on after consent; users ask questions in Portuguese and
// get answers computed from the company's own figures (the dashboard's services), sometimes with
// a document proposal to open in the editor.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/context.hpp"
#include "client/documents/document.hpp"

namespace nimbora::assistant {

struct Status {
  bool enabled = false;
  std::optional<std::string> consentedAt;
  bool configured = true;
  int dailyLimit = 50;
  int usedToday = 0;
  int remaining = 50;
};

struct Message {
  std::string role;  // "user" or "assistant"
  std::string content;
};

struct Proposal {
  std::string docType = "FT";  // FT, FR, PP or OR
  std::string customerId;
  std::string customerName;
  std::vector<documents::DocumentLine> lines;
  std::optional<std::string> notes;
};

struct Answer {
  std::string answer;
  std::vector<Proposal> actions;
  int remaining = 0;
};

struct LoggedQuestion {
  std::string id;
  std::string question;
  bool error = false;
  std::string createdAt;
};

class AssistantService {
 public:
  virtual ~AssistantService() = default;
  virtual Status status(core::Context& ctx) = 0;
  // Needs settings.manage (forbidden otherwise).
  virtual void setEnabled(core::Context& ctx, bool on) = 0;
  // The conversation so far, the last message the question. Refused while switched off or
  // past the daily limit.
  virtual Answer ask(core::Context& ctx, const std::vector<Message>& messages) = 0;
  // The ten latest questions of the company, newest first.
  virtual std::vector<LoggedQuestion> recent(core::Context& ctx) = 0;
};

// ---- Pure rules ----

enum class Intent { monthRevenue, overdue, topProducts, proposal, unknown };
// Which of the four questions a Portuguese phrasing asks (accents and case ignored).
Intent matchIntent(std::string_view question);

// "Fatura para Loja Girassol · 3 linhas".
std::string proposalLabel(const Proposal& p);
std::string_view docTypeLabel(std::string_view docType);

// The demo's text: what it would answer with a server, then the findings' titles.
std::string demoText(std::string_view question, const std::vector<std::string>& findingTitles);

}  // namespace nimbora::assistant
