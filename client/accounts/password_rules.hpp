#pragma once
// The password rule of sign-up and recovery, and the strength shown by the meter.
#include <string_view>

namespace nimbora::accounts {

// At least 8 characters with at least one letter and at least one digit.
bool passwordAcceptable(std::string_view password);

struct PasswordStrength {
  int score = 0;           // 0 to 5
  std::string_view label;  // "Muito fraca" … "Muito forte"
};

// One point each: length 8+, length 12+, lower- and upper-case letters, a digit, a character
// that is neither letter nor digit. Lengths count characters, not bytes.
PasswordStrength passwordStrength(std::string_view password);

// The meter's colour for a score: "danger" up to 2, "warning" at 3, "success" from 4.
std::string_view strengthTone(int score);

}  // namespace nimbora::accounts
