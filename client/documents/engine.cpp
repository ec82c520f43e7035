#include "client/documents/engine.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "client/core/jsnumber.hpp"

namespace nimbora::documents {

std::string_view lineKindCode(LineKind k) {
  switch (k) {
    case LineKind::product: return "product";
    case LineKind::digital: return "digital";
    case LineKind::service: break;
  }
  return "service";
}

std::optional<LineKind> lineKindFromCode(std::string_view code) {
  if (code == "product") return LineKind::product;
  if (code == "digital") return LineKind::digital;
  if (code == "service") return LineKind::service;
  return std::nullopt;
}

std::string_view extraTaxTypeCode(ExtraTaxType t) {
  switch (t) {
    case ExtraTaxType::IS: return "IS";
    case ExtraTaxType::IEC: return "IEC";
    case ExtraTaxType::CEOC: break;
  }
  return "CEOC";
}

std::optional<ExtraTaxType> extraTaxTypeFromCode(std::string_view code) {
  if (code == "IS") return ExtraTaxType::IS;
  if (code == "IEC") return ExtraTaxType::IEC;
  if (code == "CEOC") return ExtraTaxType::CEOC;
  return std::nullopt;
}

// ---- Rounding ----

namespace {
constexpr double epsilon = 0x1p-52;  // Number.EPSILON

// core::jsRound to the bit, without a branch: the floor plus 1 when the fraction reaches a half,
// else plus -0 (which leaves every value as it is, -0 included). The addend is picked from its
// bits because any comparison the compiler can see through becomes a jump on which way the half
// goes, and that is data: it mispredicts on every other amount.
[[gnu::always_inline]] inline double halfUp(double x) {
  const double f = std::floor(x);
  const std::uint64_t up = -static_cast<std::uint64_t>(x - f >= 0.5);
  return f + std::bit_cast<double>(0x8000000000000000u ^ (up & 0xBFF0000000000000u));  // 1.0 or -0.0
}

// The bodies of roundMoney and roundTax, forced inline into the engine's line loop.
[[gnu::always_inline]] inline double money(double v) { return halfUp((v + epsilon) * 100) / 100; }

[[gnu::always_inline]] inline double taxCents(double v, RoundingMode mode) {
  const double cents = v * 100;
  const double r = (mode == RoundingMode::up ? std::ceil(cents - 1e-7) : std::floor(cents + 1e-7)) / 100;
  return r + 0.0;  // ceil of (-1, 0] is -0, and -0 + 0 is 0; every other value is left as it is
}

[[gnu::always_inline]] inline double extraAmount(const ExtraTax& tax, double base, double quantity, RoundingMode mode) {
  if (tax.exemptionCode) return 0;
  if (tax.rate) return taxCents(base * *tax.rate / 100, mode);
  return taxCents(tax.amount.value_or(0.0) * quantity, mode);
}
}  // namespace

double roundMoney(double v) { return money(v); }

double roundTax(double v, RoundingMode mode) { return taxCents(v, mode); }

double lineNet(const DocumentLine& line) {
  return roundMoney(line.quantity * line.unitPrice * (1 - line.discountPct / 100));
}

double extraTaxAmount(const ExtraTax& tax, double base, double quantity, RoundingMode mode) {
  return extraAmount(tax, base, quantity, mode);
}

// ---- The engine ----

namespace {

// A few rows on the stack; past N they move to the heap, so only an unusual document allocates.
template <class T, std::size_t N>
class SmallTable {
 public:
  SmallTable() = default;
  SmallTable(const SmallTable&) = delete;
  SmallTable& operator=(const SmallTable&) = delete;
  std::size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  T& push(const T& v) {
    if (size_ < N) [[likely]]
      return inline_[size_++] = v;
    return spill(v);
  }

 private:
  [[gnu::noinline]] T& spill(const T& v) {
    if (size_ == N) heap_.assign(inline_.begin(), inline_.end());
    heap_.push_back(v);
    data_ = heap_.data();
    return heap_[size_++];
  }

  std::array<T, N> inline_;  // plain rows, left unset until pushed
  std::vector<T> heap_;
  T* data_ = inline_.data();
  std::size_t size_ = 0;
};

// Integer keys for the codes of one document, so that grouping compares integers: 0 for an absent
// or empty code (they group together); a code of up to 7 characters is its own bytes and length
// (an exemption code such as M10 needs no table); a longer one gets an id from a small table,
// with the top bit set so that the two kinds never meet.
class CodeKeys {
 public:
  std::uint64_t operator()(const std::optional<std::string>& s) {
    if (!s || s->empty()) return 0;
    const std::size_t n = s->size();
    const char* p = s->data();
    if (n <= 7) {
      std::uint64_t k = 0;
      // A string's buffer holds at least capacity + 1 bytes: with 7 or more, one load takes them.
      if (s->capacity() >= 7) std::memcpy(&k, p, 8);
      else std::memcpy(&k, p, n);
      if constexpr (std::endian::native == std::endian::big) k >>= 8 * (8 - n);  // the code's bytes come first
      else k &= (std::uint64_t{1} << (8 * n)) - 1;
      return k | (std::uint64_t{n} << 56);
    }
    const std::string_view v(p, n);
    std::uint64_t id = 0;
    for (std::string_view c : long_) {
      if (c == v) return kLong | id;
      ++id;
    }
    long_.push(v);
    return kLong | id;
  }

 private:
  static constexpr std::uint64_t kLong = std::uint64_t{1} << 63;
  SmallTable<std::string_view, 8> long_;
};

// A number as a grouping key, as its decimal text would group it: 0 and -0 share one key, and so
// do all NaNs.
std::uint64_t numberKey(double v) {
  if (v == 0) return 0;
  if (std::isnan(v)) return 0x7ff8000000000000;
  return std::bit_cast<std::uint64_t>(v);
}

// VAT groups: by rate, and at rate 0 also by exemption code.
struct VatGroup {
  std::uint64_t rateKey;
  std::uint64_t exemption;
  double base;
  double tax;
  const DocumentLine* first;  // the rate and code the row shows
};

// An extra-tax group is keyed by type, code, rate, amount and exemption code, absent parts
// matching empty ones (an absent number is not 0); the label is the first one seen.
struct ExtraKey {
  std::uint64_t rate;
  std::uint64_t amount;
  std::uint64_t code;
  std::uint64_t exemption;
  ExtraTaxType type;
  bool hasRate;
  bool hasAmount;
  bool operator==(const ExtraKey&) const = default;
};

struct ExtraGroup {
  ExtraKey key;
  double base;
  double tax;
  const ExtraTax* first;
};

const std::optional<std::string> kNoCode;

// A free-text line (no kind, no item) counts as a service.
bool isService(const DocumentLine& l) {
  if (l.kind) return *l.kind == LineKind::service;
  return !l.itemId || l.itemId->empty();
}

}  // namespace

// What the line loop adds up, in line order.
struct LineSums {
  double gross = 0, lineDiscount = 0, net = 0, base = 0, vat = 0;
  void add(const LineTotals& lt) {
    gross += lt.gross;
    lineDiscount += lt.gross - lt.net;
    net += lt.net;
    base += lt.base;
    vat += lt.tax;
  }
};

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define NIMBORA_ENGINE_AVX2 1

// The line amounts of four lines at a time, lane by lane the same operations as the scalar loop
// (no contraction, the same floor, ceil and divisions), so the same bits. A discount of 0 needs
// no special case here: the factor is exactly 1 and the net comes out as the gross. Returns how
// many lines it did (whole blocks of four); the caller does the rest.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d money4(__m256d v) {
  const __m256d hundred = _mm256_set1_pd(100);
  const __m256d x = _mm256_mul_pd(_mm256_add_pd(v, _mm256_set1_pd(epsilon)), hundred);
  const __m256d f = _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(x, f), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  return _mm256_div_pd(_mm256_add_pd(f, _mm256_blendv_pd(_mm256_set1_pd(-0.0), _mm256_set1_pd(1), up)), hundred);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d tax4(__m256d v, RoundingMode mode) {
  const __m256d hundred = _mm256_set1_pd(100);
  const __m256d cents = _mm256_mul_pd(v, hundred);
  const __m256d r = mode == RoundingMode::up
                        ? _mm256_round_pd(_mm256_sub_pd(cents, _mm256_set1_pd(1e-7)), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)
                        : _mm256_round_pd(_mm256_add_pd(cents, _mm256_set1_pd(1e-7)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  return _mm256_add_pd(_mm256_div_pd(r, hundred), _mm256_setzero_pd());
}

[[gnu::target("avx2")]] std::size_t lineAmountsBy4(std::vector<LineTotals>& out, std::span<const DocumentLine> lines,
                                                  double g, RoundingMode mode, LineSums& sums) {
  const __m256d hundred = _mm256_set1_pd(100), one = _mm256_set1_pd(1), gv = _mm256_set1_pd(g);
  const std::size_t blocks = lines.size() / 4 * 4;
  for (std::size_t i = 0; i < blocks; i += 4) {
    const DocumentLine* l = &lines[i];
    const __m256d q = _mm256_setr_pd(l[0].quantity, l[1].quantity, l[2].quantity, l[3].quantity);
    const __m256d p = _mm256_setr_pd(l[0].unitPrice, l[1].unitPrice, l[2].unitPrice, l[3].unitPrice);
    const __m256d d = _mm256_setr_pd(l[0].discountPct, l[1].discountPct, l[2].discountPct, l[3].discountPct);
    const __m256d r = _mm256_setr_pd(l[0].taxRate, l[1].taxRate, l[2].taxRate, l[3].taxRate);
    const __m256d amount = _mm256_mul_pd(q, p);
    const __m256d gross = money4(amount);
    const __m256d net = money4(_mm256_mul_pd(amount, _mm256_sub_pd(one, _mm256_div_pd(d, hundred))));
    const __m256d base = money4(_mm256_mul_pd(net, gv));
    const __m256d vat = tax4(_mm256_div_pd(_mm256_mul_pd(base, r), hundred), mode);
    const __m256d settlement = money4(_mm256_sub_pd(gross, base));
    alignas(32) double gr[4], ne[4], se[4], ba[4], va[4];
    _mm256_store_pd(gr, gross);
    _mm256_store_pd(ne, net);
    _mm256_store_pd(se, settlement);
    _mm256_store_pd(ba, base);
    _mm256_store_pd(va, vat);
    for (int k = 0; k < 4; ++k) sums.add(out.emplace_back(gr[k], ne[k], se[k], ba[k], va[k]));
  }
  return blocks;
}
#endif

// With a reused `out` nothing is allocated per document once its vectors have grown (unless a
// line holds more than four extra taxes, a document has more than eight VAT or extra-tax groups
// or long codes, or a row's text outgrows the string it is copied into).
//
// On x86-64 a second build of the engine for CPUs with AVX2 (picked once at load time): floor
// and ceil become one instruction there instead of a dozen. Both builds give the same bits: the
// library is compiled without contraction into fused multiply-adds.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
[[gnu::target_clones("arch=x86-64-v3", "default")]]
#endif
void computeTotalsInto(Totals& out, std::span<const DocumentLine> lines, double globalDiscountPct,
                       double withholdingRate, RoundingMode mode, double vatWithholdingPct) {
  const std::size_t n = lines.size();
  out.lines.clear();  // keeps the capacity
  out.lines.reserve(n);

  // The line amounts first, in a loop with no lookups, so that the divisions of one line overlap
  // those of the next.
  const double g = 1 - globalDiscountPct / 100;
  LineSums sums;
  std::size_t done = 0;
#ifdef NIMBORA_ENGINE_AVX2
  if (__builtin_cpu_supports("avx2")) done = lineAmountsBy4(out.lines, lines, g, mode, sums);
#endif
  for (std::size_t i = done; i < n; ++i) {
    const DocumentLine& l = lines[i];
    const double amount = l.quantity * l.unitPrice;
    const double gross = money(amount);
    // The net comes from the amount, not from the rounded gross; without a discount the factor
    // is exactly 1 and the net is the gross.
    const double net = l.discountPct == 0 ? gross : money(amount * (1 - l.discountPct / 100));
    const double base = money(net * g);
    const double vat = taxCents(base * l.taxRate / 100, mode);
    sums.add(out.lines.emplace_back(gross, net, money(gross - base), base, vat));
  }

  // Then the groups, keyed by numbers and code ids.
  CodeKeys codes;
  SmallTable<VatGroup, 8> vatGroups;
  SmallTable<ExtraGroup, 8> extraGroups;
  double extraSum = 0, serviceBase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DocumentLine& l = lines[i];
    LineTotals& lt = out.lines[i];
    if (isService(l)) serviceBase += lt.base;

    const std::uint64_t rateKey = numberKey(l.taxRate);
    const std::uint64_t exemption = l.taxRate == 0 ? codes(l.exemptionCode) : 0;
    VatGroup* row = nullptr;
    for (VatGroup& v : vatGroups)
      if (v.rateKey == rateKey && v.exemption == exemption) {
        row = &v;
        break;
      }
    if (!row) row = &vatGroups.push({rateKey, exemption, 0, 0, &l});
    row->base += lt.base;
    row->tax += lt.tax;

    if (!l.extraTaxes) continue;
    for (const ExtraTax& t : *l.extraTaxes) {
      // Extra taxes sit on the line base and never enter the VAT base.
      const double x = extraAmount(t, lt.base, l.quantity, mode);
      const ExtraKey key{t.rate ? numberKey(*t.rate) : 0, t.amount ? numberKey(*t.amount) : 0, codes(t.code),
                         codes(t.exemptionCode), t.type, t.rate.has_value(), t.amount.has_value()};
      ExtraGroup* group = nullptr;
      for (ExtraGroup& o : extraGroups)
        if (o.key == key) {
          group = &o;
          break;
        }
      if (!group) group = &extraGroups.push({key, 0, 0, &t});
      group->base += lt.base;
      group->tax += x;
      extraSum += x;
      lt.extra.push_back(x);
    }
  }

  // Highest rate first; equal rates keep first appearance (stable insertion sort, few rows).
  for (std::size_t i = 1; i < vatGroups.size(); ++i)
    for (std::size_t j = i; j > 0 && vatGroups[j - 1].first->taxRate < vatGroups[j].first->taxRate; --j)
      std::swap(vatGroups[j - 1], vatGroups[j]);
  // Rows the result already holds are overwritten (their strings keep their buffers); new ones
  // are built from their values at once rather than default-built and then assigned.
  if (out.taxBreakdown.size() > vatGroups.size()) out.taxBreakdown.resize(vatGroups.size());
  out.taxBreakdown.reserve(vatGroups.size());
  for (std::size_t i = 0; i < vatGroups.size(); ++i) {
    const VatGroup& v = vatGroups[i];
    const double rate = v.first->taxRate;
    const std::optional<std::string>& code = rate == 0 ? v.first->exemptionCode : kNoCode;
    if (i == out.taxBreakdown.size()) {
      out.taxBreakdown.emplace_back(rate, money(v.base), money(v.tax), code);
      continue;
    }
    TaxBreakdownRow& r = out.taxBreakdown[i];
    r.rate = rate;
    r.base = money(v.base);
    r.tax = money(v.tax);
    r.exemptionCode = code;
  }

  if (out.otherTaxes.size() > extraGroups.size()) out.otherTaxes.resize(extraGroups.size());
  out.otherTaxes.reserve(extraGroups.size());
  for (std::size_t i = 0; i < extraGroups.size(); ++i) {
    const ExtraGroup& e = extraGroups[i];
    const ExtraTax& t = *e.first;
    if (i == out.otherTaxes.size()) {
      out.otherTaxes.emplace_back(t.type, t.code, t.label, t.rate, t.amount, money(e.base), money(e.tax), t.exemptionCode);
      continue;
    }
    OtherTaxRow& o = out.otherTaxes[i];
    o.type = t.type;
    o.code = t.code;
    o.label = t.label;
    o.rate = t.rate;
    o.amount = t.amount;
    o.base = money(e.base);
    o.tax = money(e.tax);
    o.exemptionCode = t.exemptionCode;
  }

  out.net = money(sums.base);
  out.vat = money(sums.vat);
  out.tax = money(out.vat + extraSum);
  out.total = money(out.net + out.tax);
  out.vatWithheld = money(out.vat * vatWithholdingPct / 100);
  out.withholdingBase = money(serviceBase);
  out.withholding = money(out.withholdingBase * withholdingRate / 100 + out.vatWithheld);
  out.gross = money(sums.gross);
  out.lineDiscounts = money(sums.lineDiscount);
  out.globalDiscount = money(sums.net - out.net);
  out.payable = money(out.total - out.withholding);
}

Totals computeTotals(std::span<const DocumentLine> lines, double globalDiscountPct, double withholdingRate,
                     RoundingMode mode, double vatWithholdingPct) {
  Totals t;
  computeTotalsInto(t, lines, globalDiscountPct, withholdingRate, mode, vatWithholdingPct);
  return t;
}

// ---- Withholdings ----

std::vector<WithholdingEntry> withholdingsFor(const WithholdingTerms& terms, const Totals& totals) {
  if (!terms.withholdings.empty()) return {terms.withholdings.begin(), terms.withholdings.end()};
  std::vector<WithholdingEntry> out;
  const double amount = roundMoney(totals.withholdingBase * terms.withholdingRate / 100);
  if (terms.withholdingRate > 0 && amount > 0)
    out.push_back({terms.withholdingType.empty() ? std::string("II") : std::string(terms.withholdingType),
                   "Retenção na fonte " + percentText(terms.withholdingRate), amount});
  if (terms.vatWithholdingPct > 0 && totals.vatWithheld > 0)
    out.push_back({"IVA", "IVA cativo " + percentText(terms.vatWithholdingPct), totals.vatWithheld});
  return out;
}

void ReceiptWithholdingSum::add(std::span<const WithholdingEntry> entries, double ratio, double sign) {
  for (const WithholdingEntry& e : entries) {
    WithholdingEntry* acc = nullptr;
    for (WithholdingEntry& a : entries_)
      if (a.type == e.type) {
        acc = &a;
        break;
      }
    if (!acc) acc = &entries_.emplace_back(WithholdingEntry{e.type, e.type == "IVA" ? "IVA cativo" : "Retenção na fonte", 0});
    acc->amount = roundMoney(acc->amount + sign * roundMoney(e.amount * ratio));
  }
}

std::vector<WithholdingEntry> ReceiptWithholdingSum::result() const {
  std::vector<WithholdingEntry> out;
  for (const WithholdingEntry& e : entries_)
    if (std::fabs(e.amount) >= 0.005) out.push_back(e);
  return out;
}

double sumAmounts(std::span<const WithholdingEntry> entries) {
  double s = 0;
  for (const WithholdingEntry& e : entries) s += e.amount;
  return roundMoney(s);
}

// ---- Tax vocabulary ----

const ExemptionCode* findExemptionCode(std::string_view code) {
  for (const auto& e : exemptionCodes)
    if (e.code == code) return &e;
  return nullptr;
}

std::string exemptionChoiceLabel(const ExemptionChoice& choice) {
  return std::string(choice.code) + " · " + std::string(choice.description);
}

const TaxChoice* findTaxChoice(std::string_view code) {
  for (const auto& c : taxChoices)
    if (c.code == code) return &c;
  return nullptr;
}

std::string taxChoiceLabel(const TaxChoice& choice) {
  if (choice.kind == TaxKind::iva) return std::string(choice.label);
  return std::string(choice.code) + " " + std::string(choice.label);
}

TaxPolicy companyTaxPolicy(std::string_view taxCode) {
  const TaxChoice* c = findTaxChoice(taxCode);
  if (!c) c = &taxChoices[0];
  if (c->kind == TaxKind::exempt) return {TaxKind::exempt, 0, c->code};
  return {TaxKind::iva, c->rate.value_or(kDefaultVatRate), {}};
}

std::string_view regimeCode(TaxRegime r) {
  switch (r) {
    case TaxRegime::general: return "general";
    case TaxRegime::simplified: return "simplified";
    case TaxRegime::exclusion: break;
  }
  return "exclusion";
}

TaxRegime regimeOf(std::string_view taxCode) {
  if (taxCode == "M00") return TaxRegime::simplified;
  if (taxCode.starts_with('M')) return TaxRegime::exclusion;
  return TaxRegime::general;
}

std::optional<std::string_view> agtOverrideCode(std::string_view taxCode) {
  if (taxCode == "OUT") return std::string_view("OUT");
  return std::nullopt;
}

double rateOfEntry(const std::vector<TaxRate>& rates, std::string_view id) {
  for (const auto& r : rates)
    if (r.id == id) return r.rate;
  return kDefaultVatRate;
}

std::string taxRateLabel(double rate) { return rate == 0 ? std::string("Isento") : core::jsNumberText(rate) + "%"; }

constinit const std::array<WithholdingTypeOption, 9> withholdingTypes{{
    {"II", "II · Imposto Industrial"},
    {"IRT", "IRT · Imposto sobre os Rendimentos do Trabalho"},
    {"IP", "IP · Imposto Predial"},
    {"IAC", "IAC · Imposto sobre a Aplicação de Capitais"},
    {"IS", "IS · Imposto do Selo"},
    {"CFQA", "CFQA · Contribuição para a formação de quadros angolanos"},
    {"IRPC", "IRPC · Imposto sobre o rendimento das pessoas coletivas"},
    {"IRPS", "IRPS · Imposto sobre o rendimento das pessoas singulares"},
    {"OU", "OU · Outros"},
}};

std::string_view withholdingAccount(std::string_view type) { return type == "IVA" ? "34.5.8" : "34.1"; }

std::string_view saftWithholdingType(std::string_view type) {
  if (type == "IP") return "IPU";
  for (std::string_view kept : {"IRT", "II", "IS", "IVA", "IAC"})
    if (type == kept) return kept;
  return "OU";
}

std::string percentText(double v) {
  std::string s = core::jsNumberText(v);
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  s.push_back('%');
  return s;
}

}  // namespace nimbora::documents
