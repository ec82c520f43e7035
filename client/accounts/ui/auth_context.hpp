#pragma once
// The sign-in context of the shell: starting a session, choosing the company, re-reading the
// user and ending the session. Pages call these instead of writing the session themselves.
#include <functional>
#include <optional>
#include <string>

#include "client/core/session.hpp"
#include "client/shell/request_context.hpp"

namespace nimbora::accounts::ui {

// Profile keys that start with this are per-session drafts (the settings edit copy, …): they
// go when the session ends or the company changes.
inline constexpr const char* kDraftPrefix = "nimbora.draft.";

// Moves the browser profile to a new id, starts a session (start mark) and saves it with the user's only company, if exactly one.
void signIn(shell::RequestContext& ctx, core::User user);
// Chooses a company the user is an active member of, with the user's role there from the
// membership; clears every cached read. "Empresa não encontrada." for any other company.
void selectTenant(shell::RequestContext& ctx, const std::string& tenantId);
// Re-reads the signed-in user (name, e-mail, companies, verification) and keeps the role.
void refreshUser(shell::RequestContext& ctx);
// Clears the marks and cached reads, signs out at the service (errors ignored) and saves an
// empty session.
void signOut(shell::RequestContext& ctx);


// The sign-in page's `next`: kept only when it is a path of this application ("/…", not "//…"
// nor "/\…").
std::optional<std::string> safeNext(std::string_view next);

}  // namespace nimbora::accounts::ui
