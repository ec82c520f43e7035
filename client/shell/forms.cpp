/*
 * Builds the form pieces as html Nodes whose ids are a prefix plus the field name. field links the
 * control's aria-describedby to the "erro-" id of errorSlot and the "dica-" id of the hint. notice
 * and noticeSlot share one tone-based markup. The oob variants add hx-swap-oob, so an answer sent
 * through oobAnswer replaces the elements with those ids.
 */
#include "client/shell/forms.hpp"

#include <nlohmann/json.hpp>

#include "client/shell/icons.hpp"

namespace nimbora::shell {

using namespace web::html;

Node csrfField(const RequestContext& ctx) { return input("hidden", "_csrf").attr("value", ctx.csrfToken); }

Node textInput(std::string_view type, std::string_view name, const std::string& value, std::string_view idPrefix) {
  return input(type, name).id(std::string(idPrefix) + std::string(name)).attr("value", value);
}

Node errorSlot(std::string_view name, const std::string& error, std::string_view idPrefix, bool oob) {
  Node slot = div().cls("error").id("erro-" + std::string(idPrefix) + std::string(name));
  // An empty error leaves an empty slot with no role=alert, so nothing is announced until text
  // arrives.
  if (!error.empty()) slot.attr("role", "alert").text(error);
  if (oob) slot.attr("hx-swap-oob", "true");
  return slot;
}

Node field(std::string_view name, const std::string& labelText, Node control, const FieldOptions& o) {
  const std::string id = o.idPrefix + std::string(name);
  // Example: name "email" with prefix "p-" gives aria-describedby "erro-p-email", plus "
  // dica-p-email" when a hint exists.
  control.attr("aria-describedby", "erro-" + id + (o.hint.empty() ? "" : " dica-" + id));
  if (!o.error.empty()) control.attr("aria-invalid", "true");
  Node lbl = label(labelText).attr("for", id);
  if (o.required) lbl.add(span(" *").cls("field__required").attr("aria-hidden", "true"));
  Node f = div().cls("field").id("campo-" + id)(std::move(lbl), std::move(control));
  if (!o.hint.empty()) f.add(div(o.hint).cls("hint").id("dica-" + id));
  // Rendered in place here, without oob, so the slot exists for later out-of-band refreshes.
  f.add(errorSlot(name, o.error, o.idPrefix));
  return f;
}

Node notice(std::string_view tone, Node content, std::string_view id) {
  Node n = div().cls("notice notice--" + std::string(tone))(std::move(content));
  if (!id.empty()) n.id(id);
  if (tone == "danger") n.attr("role", "alert");
  else n.attr("role", "status");
  return n;
}

Node noticeSlot(std::string_view id, std::string_view tone, const std::string& message, bool oob) {
  // An empty message gives a bare div that carries only the id, so the target stays in the page
  // for a later out-of-band fill.
  Node n = message.empty() ? div().id(id) : notice(tone, text(message), id);
  if (oob) n.attr("hx-swap-oob", "true");
  return n;
}

Node passwordInput(std::string_view name, std::string_view autocomplete, std::string_view idPrefix) {
  const std::string id = std::string(idPrefix) + std::string(name);
  return div().cls("password-field")(
      input("password", name).id(id).attr("autocomplete", autocomplete).attr("spellcheck", "false"),
      button()(shell::icon("eye"))
          .cls("icon-button password-field__toggle")
          .attr("type", "button")
          .attr("aria-label", "Mostrar palavra-passe")
          .attr("title", "Mostrar palavra-passe")
          .attr("aria-controls", id)
          .attr("data-password-toggle", ""));
}

std::string toastDetail(const std::string& message, std::string_view tone) {
  return nlohmann::json{{"message", message}, {"tone", std::string(tone)}}.dump(-1, ' ', true);
}

web::Response oobAnswer(Node fragments) { return web::Response::html(fragments.str()); }

}  // namespace nimbora::shell
