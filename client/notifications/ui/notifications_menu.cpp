// The bell: a dot while something is unread; the popover "Notificações" lists the entries with
// "Nova" on the unread ones, and "Marcar como lidas" while there are any.
#include "client/core/format.hpp"
#include "client/notifications/notifications.hpp"
#include "client/notifications/ui/routes.hpp"
#include "client/shell/icons.hpp"
#include "client/shell/layout.hpp"
#include "client/web/http.hpp"

namespace nimbora::notifications::ui {

using namespace web::html;

namespace {

// Returns null when no NotificationService is registered, so every caller checks the pointer
// before using it.
NotificationService* service(shell::RequestContext& ctx) { return ctx.core.services().find<NotificationService>(); }

// Builds the whole bell as one details element. The unread dot, the changed aria-label and the
// "Marcar como lidas" button appear only while anyUnread finds an entry. `open` keeps the popover
// expanded.
Node menu(const std::vector<Notification>& list, bool open) {
  const bool unread = anyUnread(list);
  Node summary = el("summary").cls("icon-button notif__bell").attr("title", "Notificações")(shell::icon("bell"));
  summary.attr("aria-label", unread ? "Notificações, há novas" : "Notificações");
  if (unread) summary.add(span().cls("notif__dot").attr("data-unread", "").attr("aria-hidden", "true"));

  Node head = div().cls("menu__header notif__header")(strong("Notificações"));
  if (unread) {
    // The button posts and swaps the response in place of #notificacoes with outerHTML. That is
    // the id of the details built below, so the answer to this post must be a whole new menu.
    head.add(button("Marcar como lidas")
                 .cls("btn btn--ghost btn--sm")
                 .attr("type", "button")
                 .attr("hx-post", "/notificacoes/lidas")
                 .attr("hx-target", "#notificacoes")
                 .attr("hx-swap", "outerHTML"));
  }
  Node panel = div().cls("menu__panel notif__panel").attr("role", "dialog").attr("aria-label", "Notificações")(std::move(head));
  if (list.empty()) {
    panel.add(p("Sem notificações.").cls("muted small notif__empty"));
  } else {
    Node items = ul().cls("notif__list");
    for (const auto& n : list) {
      Node body = fragment(div().cls("notif__title")(n.read ? Node() : span("Nova").cls("badge tone-brand"), strong(n.title)),
                           p(n.detail).cls("muted small"), small(core::formatDateTime(n.at)).cls("muted"));
      // An entry with a route becomes a link; one without stays a plain div, so it cannot be
      // clicked.
      Node entry = n.to ? a(*n.to).cls("notif__item")(std::move(body)) : div().cls("notif__item")(std::move(body));
      entry.clsIf(!n.read, "notif__item--unread");
      items.add(li()(std::move(entry)));
    }
    panel.add(std::move(items));
  }
  Node details = el("details").cls("menu topbar__optional notif").id("notificacoes")(std::move(summary), std::move(panel));
  if (open) details.attr("open", "");
  return details;
}

// With no service or no current company, the bell shows an empty list rather than failing the page
// it sits in.
std::vector<Notification> listOrEmpty(shell::RequestContext& ctx) {
  auto* s = service(ctx);
  if (!s || !ctx.core.companyOrNull()) return {};
  try {
    return s->list(ctx.core);
  } catch (const std::exception&) {
    return {};  // a failing list leaves the popover empty
  }
}

// Renders the new list with `open` true, so the swapped-in popover stays expanded after the click.
// Without a service, the list is empty.
web::Response markRead(shell::RequestContext& ctx) {
  std::vector<Notification> list;
  if (auto* s = service(ctx)) list = s->markAllRead(ctx.core);
  return web::Response::html(menu(list, true).str());
}

}  // namespace

void install(shell::FeatureSetup& setup) {
  // The top bar's bell starts closed.
  setup.registries.notificationsMenu = [](shell::RequestContext& ctx) { return menu(listOrEmpty(ctx), false); };
  setup.router.post("/notificacoes/lidas", shell::guarded({"", ""}, markRead));
}

}  // namespace nimbora::notifications::ui
