#pragma once
// The tax-number and e-mail rules shared by sign-up, the company record and invitations.
#include <string>
#include <string_view>

namespace nimbora::companies {

// Trimmed and upper-cased, as the rules read a NIF.
std::string normalizeNif(std::string_view nif);
// Ten digits (companies) or nine digits, two letters and three digits (a person's NIF).
bool validNif(std::string_view nif);
// A company's NIF: valid and exactly ten characters.
bool validCompanyNif(std::string_view nif);
// After trimming: non-space characters, "@", non-space characters, ".", non-space characters.
bool validEmail(std::string_view email);
// Trimmed and lower-cased (ASCII), as accounts are looked up.
std::string normalizeEmail(std::string_view email);

}  // namespace nimbora::companies
