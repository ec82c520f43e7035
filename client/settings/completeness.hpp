#pragma once
// How complete the company's settings are: six checks over the preview tenant (the stored record
// with the unsaved edit copy applied), each one sixth of the badge.
#include <string>
#include <vector>

#include "client/companies/company.hpp"

namespace nimbora::settings {

struct Completeness {
  int percent = 0;
  std::vector<std::string> missing;  // labels of the failed checks, in order
  // "Falta: A, B" or "Tudo configurado".
  std::string tooltip() const;
};

Completeness completeness(const companies::Company& previewTenant, bool twoFactorOn);

}  // namespace nimbora::settings
