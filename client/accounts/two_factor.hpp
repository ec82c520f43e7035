#pragma once
// Two-factor authentication with a time-based code (TOTP) for the signed-in user.
#include <optional>
#include <string>

#include "client/core/context.hpp"

namespace nimbora::accounts {

struct TotpSetup {
  std::string secret;  // base32
  std::string uri;     // otpauth address; empty in the demo form (the screen builds one)
  std::string qr;      // image address, remote form only
};

class TwoFactor {
 public:
  virtual ~TwoFactor() = default;
  virtual bool status(core::Context& ctx) = 0;  // enabled
  virtual void load(core::Context& ctx) = 0;
  virtual TotpSetup beginSetup(core::Context& ctx) = 0;
  virtual std::optional<TotpSetup> pendingSetup(core::Context& ctx) = 0;
  virtual void confirmSetup(core::Context& ctx, const std::string& code) = 0;
  virtual bool verify(core::Context& ctx, const std::string& code) = 0;
  virtual void disable(core::Context& ctx, const std::string& code) = 0;
  virtual void cancelSetup(core::Context& ctx) = 0;
};

}  // namespace nimbora::accounts
