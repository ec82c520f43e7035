#pragma once
// Small building blocks of the account and settings forms: a labelled field with its hint and
// its error slot, notices, and the CSRF field of plain forms. Error slots have stable ids
// ("erro-<name>") so an htmx answer can refresh them out of band without touching the inputs.
#include <string>
#include <string_view>

#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

using web::html::Node;

// <input type=hidden name=_csrf>, for forms that also work without htmx.
Node csrfField(const RequestContext& ctx);

// A text-like input with its name as id (prefixed when given).
Node textInput(std::string_view type, std::string_view name, const std::string& value, std::string_view idPrefix = {});

struct FieldOptions {
  std::string hint;
  std::string error;
  bool required = false;
  std::string idPrefix;  // keeps ids unique when two forms on a page share field names
};
// <div class="field"> label, control, hint, error slot.
Node field(std::string_view name, const std::string& labelText, Node control, const FieldOptions& options = {});
// The error slot alone, for out-of-band refreshes ("erro-<prefix><name>").
Node errorSlot(std::string_view name, const std::string& error, std::string_view idPrefix = {}, bool oob = false);

// Notices above a form: tone "info", "success", "warning" or "danger".
Node notice(std::string_view tone, Node content, std::string_view id = {});
// The same notice slot emptied or filled out of band.
Node noticeSlot(std::string_view id, std::string_view tone, const std::string& message, bool oob);

// A password input with the show/hide button.
Node passwordInput(std::string_view name, std::string_view autocomplete, std::string_view idPrefix = {});


// The detail of an HX-Trigger "toast" event. Header values travel as Latin-1, so every
// character beyond ASCII is written as a JSON escape.
std::string toastDetail(const std::string& message, std::string_view tone);

// An htmx answer made only of out-of-band fragments (nothing is swapped in place).
web::Response oobAnswer(Node fragments);

}  // namespace nimbora::shell
