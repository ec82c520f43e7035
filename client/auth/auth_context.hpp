#pragma once
// The sign-in context of the shell: starting a session, choosing the company, re-reading the
// user and ending the session. Pages call these instead of writing the session themselves.
#include <functional>
#include <optional>
#include <string>

#include "client/core/session.hpp"
#include "client/shell/request_context.hpp"

namespace nimbora::auth {

// Profile keys that start with this are per-session drafts (the settings edit copy, …): they
// go when the session ends or the company changes.
inline constexpr const char* kDraftPrefix = "nimbora.draft.";

// Starts a session (start mark) and saves it with the user's only company, if exactly one.
void signIn(RequestContext& ctx, core::User user);
// Chooses a company the user is an active member of, with the user's role there from the
// membership; clears every cached read. "Empresa não encontrada." for any other company.
void selectTenant(RequestContext& ctx, const std::string& tenantId);
// Re-reads the signed-in user (name, e-mail, companies, verification) and keeps the role.
void refreshUser(RequestContext& ctx);
// Clears the marks and cached reads, signs out at the service (errors ignored) and saves an
// empty session.
void signOut(RequestContext& ctx);

// Caches of reads that must not outlive a company change or a sign-out register here.
void onReadCacheReset(std::function<void(RequestContext&)> reset);

// The sign-in page's `next`: kept only when it is a path of this application ("/…", not "//…"
// nor "/\…").
std::optional<std::string> safeNext(std::string_view next);

}  // namespace nimbora::auth
