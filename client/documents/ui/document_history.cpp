/*
 * Turns a document's logged events into rows for the document page's history. documentHistory asks
 * the registered DocumentLinkService for the events and maps each one through historyLabel.
 * historyLabel picks a Portuguese label by event kind and reads the optional copy number or
 * recipient from the event's detail.
 */
#include "client/documents/ui/document_history.hpp"

#include "client/documents/links.hpp"

namespace nimbora::documents::ui {

namespace {

// Gives the " para <to>" suffix only when detail holds a non-empty string under "to". A missing
// key, a non-string or an empty string leave the label ending at the channel.
std::string recipient(const documents::DocumentEvent& e) {
  const auto to = e.detail.find("to");
  if (to == e.detail.end() || !to->is_string() || to->get<std::string>().empty()) return {};
  return " para " + to->get<std::string>();
}

}  // namespace

std::string historyLabel(const documents::DocumentEvent& e) {
  using Kind = documents::DocumentEventKind;
  switch (e.kind) {
    case Kind::print: {
      const auto copy = e.detail.find("copy");
      // Only an integer copy above 1 names a later copy: copy 2 gives "Impresso (2.ª via)". A
      // missing, non-integer, 0 or 1 value reads as the original.
      if (copy != e.detail.end() && copy->is_number_integer() && copy->get<long long>() > 1) {
        return "Impresso (" + std::to_string(copy->get<long long>()) + ".ª via)";
      }
      return "Impresso (original)";
    }
    case Kind::email: return "Enviado por email" + recipient(e);
    case Kind::whatsapp: return "Enviado por WhatsApp" + recipient(e);
    case Kind::link: return "Link de partilha criado";
    case Kind::view: return "Aberto pelo cliente no link";
  }
  return {};
}

std::vector<HistoryEntry> documentHistory(shell::RequestContext& ctx, const std::string& documentId) {
  auto* links = ctx.core.services().find<DocumentLinkService>();
  std::vector<HistoryEntry> out;
  if (!links) return out;
  for (const auto& e : links->history(ctx.core, documentId).events) {
    // The person shown is the name when set, else the user, else an empty string that the panel
    // leaves out.
    out.push_back({historyLabel(e), e.at, e.byName.value_or(e.byUser.value_or(""))});
  }
  return out;
}

}  // namespace nimbora::documents::ui
