// Amounts in Portuguese words (long scale), as printed under the document total.
#include <array>
#include <cmath>
#include <cstdint>

#include "client/output/paper.hpp"

namespace nimbora::output {

namespace {

// Indexed by value, so any remainder from 1 to 19 is looked up directly with no offset.
constexpr std::array<std::string_view, 20> kUnits = {
    "zero",  "um",    "dois",  "três",     "quatro",   "cinco",     "seis",      "sete",     "oito",    "nove",
    "dez",   "onze",  "doze",  "treze",    "catorze",  "quinze",    "dezasseis", "dezassete", "dezoito", "dezanove"};
// Indexed by the tens digit. Slots 0 and 1 stay empty because group sends every remainder below 20
// to kUnits instead.
constexpr std::array<std::string_view, 10> kTens = {"",          "",         "vinte",    "trinta", "quarenta",
                                                    "cinquenta", "sessenta", "setenta",  "oitenta", "noventa"};
// Indexed by the hundreds digit. Exactly 100 is caught earlier as "cem", so "cento" only starts
// the numbers 101 to 199.
constexpr std::array<std::string_view, 10> kHundreds = {"",           "cento",      "duzentos",  "trezentos",
                                                        "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                                                        "oitocentos",   "novecentos"};

// 1..999.
std::string group(std::int64_t n) {
  if (n == 100) return "cem";
  std::string out;
  // For 125, h is 1 and rest is 25, which gives "cento e vinte e cinco". For 200 the rest is 0, so
  // the result is just "duzentos".
  const std::int64_t h = n / 100, rest = n % 100;
  if (h > 0) out = kHundreds[h];
  if (rest > 0) {
    if (!out.empty()) out += " e ";
    if (rest < 20) {
      out += kUnits[rest];
    } else {
      out += kTens[rest / 10];
      if (rest % 10) {
        out += " e ";
        out += kUnits[rest % 10];
      }
    }
  }
  return out;
}

struct Scale {
  std::int64_t value;
  std::string_view singular, plural;
};
// Ordered largest first: numberWords divides by each value in turn and keeps the remainder, so
// each smaller scale only sees what the larger ones left. The count before the largest scale can
// exceed 999, which is why counts are spelled by numberWords rather than group.
constexpr std::array<Scale, 4> kScales = {{{1'000'000'000'000, "bilião", "biliões"},
                                           {1'000'000'000, "mil milhões", "mil milhões"},
                                           {1'000'000, "milhão", "milhões"},
                                           {1'000, "mil", "mil"}}};

std::string numberWords(std::int64_t n) {
  if (n == 0) return "zero";
  std::vector<std::string> groups;
  std::int64_t lastCount = 0;
  for (const auto& s : kScales) {
    const std::int64_t count = n / s.value;
    if (count <= 0) continue;
    n %= s.value;
    // One thousand is plain "mil", not "um mil". Every other scale keeps its count, as in "um
    // milhão".
    if (s.value == 1000 && count == 1) {
      groups.emplace_back("mil");
    } else {
      groups.push_back(numberWords(count) + " " + std::string(count == 1 ? s.singular : s.plural));
    }
    lastCount = count;
  }
  if (n > 0) {
    groups.push_back(group(n));
    lastCount = n;
  }
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) {
      const bool last = i + 1 == groups.size();
      // The final group is joined with " e " when it is below 100 or a whole number of hundreds,
      // and with a space otherwise. So 1200 gives "mil e duzentos" and 1234 gives "mil duzentos e
      // trinta e quatro". lastCount also covers a trailing scale, so 1005000 gives "um milhão e
      // cinco mil".
      out += last && (lastCount < 100 || lastCount % 100 == 0) ? " e " : " ";
    }
    out += groups[i];
  }
  return out;
}

struct Words {
  std::string_view singular, plural;
};

// Any code other than USD and EUR, AOA included, is spelled in kwanzas.
Words currencyWords(std::string_view currency) {
  if (currency == "USD") return {"dólar", "dólares"};
  if (currency == "EUR") return {"euro", "euros"};
  return {"kwanza", "kwanzas"};
}

// Every word that can come first starts with an ASCII letter.
void capitalise(std::string& s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
}

}  // namespace

std::string amountInWords(double amount, std::string_view currency) {
  // Cents rounded half up, as the printed totals are.
  const double scaled = std::fabs(amount) * 100;
  // The sign is dropped by fabs. For 1234.56 the cents come to 123456, which splits into 1234
  // units and 56 cents.
  const auto cents = static_cast<std::int64_t>(std::floor(scaled + 0.5));
  const std::int64_t units = cents / 100;
  const std::int64_t rest = cents % 100;
  const Words words = currencyWords(currency);
  std::string unitsPart;
  // The units part is left out only when there are cents but no units. So 0.50 reads "Cinquenta
  // cêntimos", while 0 reads "Zero kwanzas".
  if (!(units == 0 && rest > 0)) {
    unitsPart = numberWords(units) + " " + std::string(units == 1 ? words.singular : words.plural);
  }
  std::string centsPart;
  if (rest > 0) centsPart = numberWords(rest) + (rest == 1 ? " cêntimo" : " cêntimos");
  std::string out = unitsPart;
  if (!centsPart.empty()) out += out.empty() ? centsPart : " e " + centsPart;
  capitalise(out);
  return out;
}

}  // namespace nimbora::output
