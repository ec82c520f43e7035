#include "client/saft/values.hpp"

#include <cmath>

#include "client/core/jsnumber.hpp"
#include "client/core/text.hpp"
#include "client/documents/engine.hpp"

namespace nimbora::saft {

namespace {

// Length of the UTF-8 sequence that starts with byte `c` (1 for a stray continuation byte).
std::size_t sequenceLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// A space that the builder folds: ASCII white space and the no-break space pasted text brings.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
  return 0;
}

}  // namespace

std::string saftText(std::string_view value, std::size_t max, std::string_view fallback) {
  std::string out;
  out.reserve(std::min(value.size(), max * 4));
  std::size_t chars = 0;
  bool pendingBlank = false;
  for (std::size_t i = 0; i < value.size() && chars < max;) {
    if (const std::size_t n = spaceAt(value, i)) {
      pendingBlank = !out.empty();
      i += n;
      continue;
    }
    if (pendingBlank) {
      out.push_back(' ');
      pendingBlank = false;
      if (++chars == max) break;
    }
    const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(value[i])), value.size() - i);
    out.append(value.substr(i, n));
    i += n;
    ++chars;
  }
  // A cut that lands just after a blank leaves it at the end.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty()) return std::string(fallback);
  return out;
}

std::string saftMoney(double v) { return core::jsToFixed(documents::roundMoney(v), 2); }

std::string saftNumber(double v) {
  double r = core::jsRound(v * 1e6) / 1e6;
  if (r == 0) r = 0;  // no "-0"
  std::string s = core::jsNumberText(r);
  if (s.find_first_of(".e") == std::string::npos) s += ".00";
  return s;
}

std::string saftDateTime(std::string_view value) {
  if (value.size() <= 10) return std::string(value) + "T00:00:00";
  return std::string(value.substr(0, 19));
}

std::string saftPeriod(std::string_view date) {
  if (date.size() < 7) return "1";
  const int month = (date[5] - '0') * 10 + (date[6] - '0');
  return std::to_string(month >= 1 && month <= 12 ? month : 1);
}

std::string_view paymentMechanismCode(std::string_view method) {
  // Upper case by Portuguese rules, so that "DÉBITO" matches as "débito" does.
  const std::string m = core::upper(method);
  const auto has = [&](std::string_view part) { return m.find(part) != std::string::npos; };
  if (has("NUMER") || has("DINHEIRO") || has("CASH")) return "NU";
  if (has("TRANSFER")) return "TB";
  if (has("CHEQUE")) return "CH";
  if (has("MULTICAIXA") || has("MB") || has("REFERÊNCIA") || has("REFERENCIA")) return "MB";
  if (has("DÉBITO") || has("DEBITO")) return "CD";
  if (has("CART") || has("CRÉDITO") || has("CREDITO")) return "CC";
  return "OU";
}

}  // namespace nimbora::saft
