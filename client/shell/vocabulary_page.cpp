/*
 * Builds the public glossary from two static tables. Each document type becomes an entry with its
 * code, its Portuguese and English names, its definition and its settlement label. Each entity
 * becomes an entry with its names and definition. Both lists are handed to publicTextPage as two
 * titled sections.
 */
#include "client/shell/vocabulary_page.hpp"

#include "client/documents/types.hpp"
#include "client/shell/public_pages.hpp"

namespace nimbora::shell {

using namespace web::html;

web::Response vocabularyPage(RequestContext& ctx) {
  Node types = dl().cls("glossary");
  for (const auto& t : documents::documentTypes) {
    // The type code is the entry's id, so an address ending in #<code> jumps straight to that
    // entry.
    Node entry = div().cls("glossary__entry panel panel__body").id(std::string(t.code));
    entry(dt()(span(std::string(t.code)).cls("glossary__code"), strong(std::string(t.pt)),
               small(" · " + std::string(t.en)).cls("muted")),
          dd()(p(std::string(t.definition)), p(std::string(documents::settlementLabel(t.settlement))).cls("muted small")));
    types.add(std::move(entry));
  }
  Node entities = dl().cls("glossary");
  for (const auto& e : documents::entityGlossary) {
    // Entity ids take the "entidade-" prefix, which keeps them apart from type codes even if a key
    // equals a code.
    entities.add(div().cls("glossary__entry panel panel__body").id("entidade-" + std::string(e.key))(
        dt()(strong(std::string(e.pt)), small(" · " + std::string(e.en)).cls("muted")),
        dd()(p(std::string(e.definition)))));
  }
  Node content = fragment(el("section").cls("prose__section")(h2("Tipos de documento"), std::move(types)),
                          el("section").cls("prose__section")(h2("Entidades"), std::move(entities)));
  return shell::publicTextPage(ctx, "Vocabulário", "Os documentos comerciais e as entidades do Nimbora+, em português e inglês.",
                               std::move(content), "/vocabulario");
}

}  // namespace nimbora::shell
