/*
 * Implements every InvitationService operation for demo mode by calling refuse. refuse waits the
 * context's demo delay and then throws a notAvailable AppError carrying kInvitationsUnavailable,
 * so no operation here ever returns normally.
 */
#include "client/companies/demo_invitations.hpp"

#include "client/core/app_error.hpp"

namespace nimbora::companies {

namespace {

// [[noreturn]] lets the methods that return a value end with this call and no return statement.
// The delay runs first, so a refusal takes as long as a demo call.
[[noreturn]] void refuse(core::Context& ctx) {
  ctx.demoDelay();
  throw core::AppError(kInvitationsUnavailable, core::codes::notAvailable);
}

}  // namespace

CreatedInvitation DemoInvitationService::create(core::Context& ctx, const std::string&, const std::string&,
                                                const std::string&, const std::string&) const {
  refuse(ctx);
}
nlohmann::json DemoInvitationService::list(core::Context& ctx, const std::string&) const { refuse(ctx); }
nlohmann::json DemoInvitationService::revoke(core::Context& ctx, const std::string&) const { refuse(ctx); }
InvitationInfo DemoInvitationService::info(core::Context& ctx, const std::string&) const { refuse(ctx); }
std::string DemoInvitationService::accept(core::Context& ctx, const std::string&) const { refuse(ctx); }
void DemoInvitationService::registerAccount(core::Context& ctx, const std::string&, const std::string&,
                                            const std::string&, const std::string&) const {
  refuse(ctx);
}

}  // namespace nimbora::companies
