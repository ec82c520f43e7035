#pragma once
// Company records as the shell reads them: the chosen company for the layout and the guards,
// and the user's companies for the switcher. The companies service implements it (remote or
// local).
#include <optional>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/core/context.hpp"

namespace nimbora::companies {

// A company as the switcher lists it.
struct CompanyEntry {
  std::string id;
  std::string tradeName;
  std::string nif;
};

class TenantDirectory {
 public:
  virtual ~TenantDirectory() = default;
  // The company with this id when the signed-in user belongs to it; nothing otherwise.
  virtual std::optional<Company> get(const core::Context& ctx, const std::string& id) const = 0;
  // The companies of the signed-in user (empty without one), by trade name. Every page's switcher
  // asks: names only, not whole records.
  virtual std::vector<CompanyEntry> listForUser(const core::Context& ctx) const = 0;
};

}  // namespace nimbora::companies
