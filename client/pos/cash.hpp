#pragma once
// Cash sessions: the till is opened with the float already in the drawer, sells, and is closed by
// counting the cash. A session's sales are the company's FR and TV documents created while it was
// open, whoever issued them (the till or the editor), so the summary is always read from the
// documents themselves and never kept as a running figure that could drift.
#include <optional>
#include <string>
#include <vector>

#include "client/core/context.hpp"
#include "client/store/store.hpp"

namespace nimbora::pos {

struct CashSession {
  std::string id;        // "cx-" and the opening time in milliseconds
  std::string openedAt;  // ISO timestamp (UTC)
  double openingFloat = 0;
  std::string openedBy;  // the opening user's name
  std::optional<std::string> closedAt;
  std::optional<double> countedCash;
  std::optional<double> expectedCash;
  bool operator==(const CashSession&) const = default;
};

struct MethodTotal {
  std::string method;
  double total = 0;
  int count = 0;
  bool operator==(const MethodTotal&) const = default;
};

struct SessionSummary {
  int count = 0;
  double total = 0;
  std::vector<MethodTotal> byMethod;  // first-appearance order
  double cash = 0;                    // the "Numerário" group
  double expectedCash = 0;            // opening float + cash, in cents
  bool operator==(const SessionSummary&) const = default;
};

struct CashState {
  CashSession session;
  SessionSummary summary;
};

inline constexpr const char* kCashMethod = "Numerário";

class CashService {
 public:
  virtual ~CashService() = default;
  // The open session and its summary, or nothing.
  virtual std::optional<CashState> current(core::Context& ctx) = 0;
  // invalid_state "Já existe uma caixa aberta."; validation "O fundo de maneio não pode ser negativo.".
  virtual CashSession open(core::Context& ctx, double openingFloat) = 0;
  // invalid_state "Não há caixa aberta."; validation "O valor contado não pode ser negativo.".
  virtual CashState close(core::Context& ctx, double countedCash) = 0;
};

// ---- Store (inside the caller's transaction) ----

const store::MigrationSet& posSchema();

std::optional<CashSession> openSession(store::Db& db, const std::string& tenantId);
// The summary of a session over the documents as they stand (to = closedAt when closed).
SessionSummary summarize(store::Db& db, const std::string& tenantId, const CashSession& session);

// One sale (document total and payment method) as the summary groups it.
struct SaleFigure {
  std::optional<std::string> method;
  double total = 0;
};
// Groups by method ("Outro" when absent) in first-appearance order; pure.
SessionSummary summarizeSales(const std::vector<SaleFigure>& sales, double openingFloat);

class LocalCashService : public CashService {
 public:
  explicit LocalCashService(store::Store& store) : store_(store) {}
  std::optional<CashState> current(core::Context& ctx) override;
  CashSession open(core::Context& ctx, double openingFloat) override;
  CashState close(core::Context& ctx, double countedCash) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::pos
