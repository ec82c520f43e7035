#pragma once
// How the SAF-T file writes values: texts cut to their maximum, money, numbers, dates and the
// codes it maps the program's vocabulary to. The writeX forms put the text straight into the
// writer's buffer; the std::string forms give the same text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/companies/company.hpp"

namespace nimbora::saft {

// White space runs become one blank, the ends are trimmed, the text is cut to `max` characters;
// an empty result becomes `fallback`.
std::string saftText(std::string_view value, std::size_t max, std::string_view fallback = "Desconhecido");
// The same text without a copy when the value needs no change (the common case): the value
// itself, or the text made in `scratch`.
std::string_view saftTextView(std::string_view value, std::size_t max, std::string_view fallback, std::string& scratch);

// The most bytes writeMoney and writeNumber put out.
inline constexpr std::size_t kNumberChars = 32;
// Rounded to cents, two decimals and a point.
std::string saftMoney(double v);
char* writeMoney(char* out, double v);
// writeMoney of a value roundMoney gave already, without rounding it again.
char* writeCents(char* out, double rounded);
// Rounded to 6 decimals, shortest form; a whole number gets ".00".
std::string saftNumber(double v);
char* writeNumber(char* out, double v);

// A date-time: ten characters or fewer get "T00:00:00", longer ones their first 19.
std::string saftDateTime(std::string_view value);
// The month (1–12) of a yyyy-mm-dd date, as text.
std::string_view saftPeriodView(std::string_view date);
inline std::string saftPeriod(std::string_view date) { return std::string(saftPeriodView(date)); }
// NU, TB, CH, MB, CD, CC or OU for a payment method text.
std::string_view paymentMechanismCode(std::string_view method);

}  // namespace nimbora::saft
