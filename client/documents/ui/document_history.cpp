#include "client/documents/ui/document_history.hpp"

#include "client/documents/event_log.hpp"

namespace nimbora::documents::ui {

namespace {

std::string labelOf(const documents::DocumentEvent& e) {
  using Kind = documents::DocumentEventKind;
  switch (e.kind) {
    case Kind::print: {
      const auto copy = e.detail.find("copy");
      if (copy != e.detail.end() && copy->is_number_integer() && copy->get<int>() > 1) {
        return "Impresso (" + std::to_string(copy->get<int>()) + ".ª via)";
      }
      return "Impresso";
    }
    case Kind::email: return "Enviado por email";
    case Kind::whatsapp: return "Enviado por WhatsApp";
    case Kind::link: return "Ligação partilhada";
    case Kind::view: return "Visto pelo cliente";
  }
  return {};
}

}  // namespace

std::vector<HistoryEntry> documentHistory(shell::RequestContext& ctx, const std::string& documentId) {
  auto* log = ctx.core.services().find<DocumentEventLog>();
  std::vector<HistoryEntry> out;
  if (!log) return out;
  for (const auto& e : log->events(ctx.core, documentId)) {
    out.push_back({labelOf(e), e.at, e.byName.value_or(e.byUser.value_or(""))});
  }
  return out;
}

}  // namespace nimbora::documents::ui
