#pragma once
// The demo store's users u-1 to u-4 and their memberships, all fictional.
#include <string>
#include <vector>

#include "client/core/clock.hpp"
#include "client/store/store.hpp"

namespace nimbora::accounts {

struct DemoUser {
  std::string id;
  std::string name;
  std::string email;
  std::string role;
  std::vector<std::string> tenantIds;
};

inline constexpr const char* kDefaultDemoEmail = "demo@nimbora.example";

// `demoAccountEmail` (a deployment setting) becomes the first user's e-mail, so the sign-in
// page's hint names an account that exists.
std::vector<DemoUser> demoUsers(const std::string& demoAccountEmail);

// Adds the users and their memberships of companies that exist, skipping what is already there.
void seedDemoUsers(store::Db& db, const std::string& demoAccountEmail, core::TimePoint now);

}  // namespace nimbora::accounts
