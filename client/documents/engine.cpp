#include "client/documents/engine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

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
// The inline rows are left unset until pushed (the union keeps them from being constructed).
template <class T, std::size_t N>
class SmallTable {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  SmallTable() {}  // NOLINT: the inline rows stay unset
  SmallTable(const SmallTable&) = delete;
  SmallTable& operator=(const SmallTable&) = delete;
  std::size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  // A new row, left unset: the caller writes its fields one by one (a whole row written
  // through a temporary is stored in pieces and read back at once, which stalls).
  T& add() {
    if (size_ < N) [[likely]]
      return inline_.rows[size_++];
    return spill();
  }

 private:
  [[gnu::noinline]] T& spill() {
    if (size_ == N) heap_.assign(inline_.rows, inline_.rows + N);
    heap_.emplace_back();
    data_ = heap_.data();
    return heap_[size_++];
  }

  union Rows {
    Rows() {}
    T rows[N];
  } inline_;
  std::vector<T> heap_;
  T* data_ = inline_.rows;
  std::size_t size_ = 0;
};

// A number as a grouping key, as its decimal text would group it: 0 and -0 share one key, and so
// do all NaNs.
std::uint64_t numberKey(double v) {
  if (v == 0) return 0;
  if (std::isnan(v)) return 0x7ff8000000000000;
  return std::bit_cast<std::uint64_t>(v);
}

// A code for grouping: absent and empty group together, as null.
const std::string* codeOf(const std::optional<std::string>& s) { return s && !s->empty() ? &*s : nullptr; }

// Equal texts, without a call for the short codes documents carry: a std::string's buffer holds
// at least 16 bytes, so up to 16 characters are two 8-byte loads from each (masked below 8).
bool sameCode(const std::string* a, const std::string* b) {
  if (!a || !b) return a == b;
  const std::size_t n = a->size();
  if (n != b->size()) return false;
  const char* p = a->data();
  const char* q = b->data();
  if (n > 16 || a->capacity() < 15 || b->capacity() < 15) return std::memcmp(p, q, n) == 0;
  std::uint64_t x0, y0, x1, y1;
  std::memcpy(&x0, p, 8);
  std::memcpy(&y0, q, 8);
  if (n < 8) {
    const std::uint64_t mask = (std::uint64_t{1} << (8 * n)) - 1;
    if constexpr (std::endian::native == std::endian::little) return ((x0 ^ y0) & mask) == 0;
    else return ((x0 ^ y0) >> (64 - 8 * n)) == 0;
  }
  std::memcpy(&x1, p + n - 8, 8);
  std::memcpy(&y1, q + n - 8, 8);
  return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

// The first four groups of a kind add up in the lanes of two vectors, so that a line adds its
// amounts without waiting for the previous line of its group to be stored and read back; the
// others (rare) add up in their rows. A lane that is not the line's gets +0, which changes no
// sum (a sum that starts at +0 never becomes -0).
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = std::int64_t __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;

[[gnu::always_inline]] inline void addInLane(Lanes& sums, std::size_t lane, double v) {
  const std::int64_t k = static_cast<std::int64_t>(lane);
  const LaneMask hit = LaneMask{0, 1, 2, 3} == LaneMask{k, k, k, k};
  sums += reinterpret_cast<Lanes>(hit & reinterpret_cast<LaneMask>(Lanes{v, v, v, v}));
}

// VAT groups: by rate, and at rate 0 also by exemption code.
struct VatGroup {
  std::uint64_t rateKey;
  const std::string* exemption;  // rate 0 lines only
  const DocumentLine* first;     // the rate and code the row shows
  double base;                   // past the first four groups
  double tax;
};

// An extra-tax group is keyed by type, code, rate, amount and exemption code, absent parts
// matching empty ones (an absent number is not 0); the label is the first one seen. The numbers
// and the type are compared first, as integers; the texts only when those agree.
struct ExtraGroup {
  std::uint64_t rate;
  std::uint64_t amount;
  std::uint32_t shape;  // type, and which of rate and amount are present
  const ExtraTax* first;
  double base;
  double tax;
};

std::uint32_t shapeOf(const ExtraTax& t) {
  return static_cast<std::uint32_t>(t.type) | (t.rate ? 0x100u : 0u) | (t.amount ? 0x200u : 0u);
}

// A group's final sums and the line or tax that names it, for the rows.
template <class Source>
struct GroupSum {
  const Source* first;
  double base;
  double tax;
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
  void add(double gross_, double net_, double base_, double vat_) {
    gross += gross_;
    lineDiscount += gross_ - net_;
    net += net_;
    base += base_;
    vat += vat_;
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

[[gnu::target("avx2")]] std::size_t lineAmountsBy4(LineTotals* out, std::span<const DocumentLine> lines, double g,
                                                  RoundingMode mode, LineSums& sums) {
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
    for (int k = 0; k < 4; ++k) {
      LineTotals& lt = out[i + k];
      lt.gross = gr[k];
      lt.net = ne[k];
      lt.settlement = se[k];
      lt.base = ba[k];
      lt.tax = va[k];
      sums.add(gr[k], ne[k], ba[k], va[k]);
    }
  }
  return blocks;
}
#endif

// With a reused `out` nothing is allocated per document once its vectors have grown (unless a
// document has more than eight VAT or extra-tax groups, or a row's text outgrows the string it
// is copied into).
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
  // Plain rows: a reused vector of the same length is written over as it stands.
  if (out.lines.size() != n) out.lines.resize(n);
  LineTotals* const lts = out.lines.data();

  // The line amounts first, in a loop with no lookups, so that the divisions of one line overlap
  // those of the next.
  const double g = 1 - globalDiscountPct / 100;
  LineSums sums;
  std::size_t done = 0;
#ifdef NIMBORA_ENGINE_AVX2
  if (__builtin_cpu_supports("avx2")) done = lineAmountsBy4(lts, lines, g, mode, sums);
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
    LineTotals& lt = lts[i];
    lt.gross = gross;
    lt.net = net;
    lt.settlement = money(gross - base);
    lt.base = base;
    lt.tax = vat;
    sums.add(gross, net, base, vat);
  }

  // Then the groups.
  SmallTable<VatGroup, 8> vatGroups;
  SmallTable<ExtraGroup, 8> extraGroups;
  Lanes vatBase{}, vatTax{}, extraBase{}, extraTax{};
  std::size_t extraCount = 0;
  for (const DocumentLine& l : lines) extraCount += l.extraTaxes ? l.extraTaxes->size() : 0;
  if (out.extraAmounts.size() != extraCount) out.extraAmounts.resize(extraCount);
  double* const extras = out.extraAmounts.data();
  std::size_t e = 0;
  double extraSum = 0, serviceBase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DocumentLine& l = lines[i];
    LineTotals& lt = lts[i];
    const double base = lt.base;
    if (isService(l)) serviceBase += base;

    const std::uint64_t rateKey = numberKey(l.taxRate);
    const std::string* exemption = l.taxRate == 0 ? codeOf(l.exemptionCode) : nullptr;
    std::size_t v = 0;
    while (v < vatGroups.size() && !(vatGroups[v].rateKey == rateKey && sameCode(vatGroups[v].exemption, exemption))) ++v;
    if (v == vatGroups.size()) {
      VatGroup& row = vatGroups.add();
      row.rateKey = rateKey;
      row.exemption = exemption;
      row.first = &l;
      row.base = row.tax = 0;
    }
    if (v < kLanes) {
      addInLane(vatBase, v, base);
      addInLane(vatTax, v, lt.tax);
    } else {
      vatGroups[v].base += base;
      vatGroups[v].tax += lt.tax;
    }

    lt.extraStart = static_cast<std::uint32_t>(e);
    lt.extraCount = 0;
    if (!l.extraTaxes) continue;
    lt.extraCount = static_cast<std::uint32_t>(l.extraTaxes->size());
    for (const ExtraTax& t : *l.extraTaxes) {
      // Extra taxes sit on the line base and never enter the VAT base.
      const double x = extraAmount(t, base, l.quantity, mode);
      const std::uint64_t rate = t.rate ? numberKey(*t.rate) : 0, amount = t.amount ? numberKey(*t.amount) : 0;
      const std::uint32_t shape = shapeOf(t);
      std::size_t k = 0;
      for (; k < extraGroups.size(); ++k) {
        const ExtraGroup& o = extraGroups[k];
        if (o.rate == rate && o.amount == amount && o.shape == shape && sameCode(codeOf(o.first->code), codeOf(t.code)) &&
            sameCode(codeOf(o.first->exemptionCode), codeOf(t.exemptionCode)))
          break;
      }
      if (k == extraGroups.size()) {
        ExtraGroup& group = extraGroups.add();
        group.rate = rate;
        group.amount = amount;
        group.shape = shape;
        group.first = &t;
        group.base = group.tax = 0;
      }
      if (k < kLanes) {
        addInLane(extraBase, k, base);
        addInLane(extraTax, k, x);
      } else {
        extraGroups[k].base += base;
        extraGroups[k].tax += x;
      }
      extraSum += x;
      extras[e++] = x;
    }
  }

  // Highest rate first; equal rates keep first appearance (stable insertion sort, few rows).
  SmallTable<GroupSum<DocumentLine>, 8> vatRows;
  for (std::size_t v = 0; v < vatGroups.size(); ++v) {
    GroupSum<DocumentLine>& row = vatRows.add();
    row.first = vatGroups[v].first;
    row.base = v < kLanes ? vatBase[v] : vatGroups[v].base;
    row.tax = v < kLanes ? vatTax[v] : vatGroups[v].tax;
  }
  for (std::size_t i = 1; i < vatRows.size(); ++i)
    for (std::size_t j = i; j > 0 && vatRows[j - 1].first->taxRate < vatRows[j].first->taxRate; --j)
      std::swap(vatRows[j - 1], vatRows[j]);
  // Rows the result already holds are overwritten (their strings keep their buffers); new ones
  // are built from their values at once rather than default-built and then assigned.
  if (out.taxBreakdown.size() > vatRows.size()) out.taxBreakdown.resize(vatRows.size());
  out.taxBreakdown.reserve(vatRows.size());
  for (std::size_t i = 0; i < vatRows.size(); ++i) {
    const GroupSum<DocumentLine>& v = vatRows[i];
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
    const ExtraTax& t = *extraGroups[i].first;
    const double base = money(i < kLanes ? extraBase[i] : extraGroups[i].base);
    const double tax = money(i < kLanes ? extraTax[i] : extraGroups[i].tax);
    if (i == out.otherTaxes.size()) {
      out.otherTaxes.emplace_back(t.type, t.code, t.label, t.rate, t.amount, base, tax, t.exemptionCode);
      continue;
    }
    OtherTaxRow& o = out.otherTaxes[i];
    o.type = t.type;
    o.code = t.code;
    o.label = t.label;
    o.rate = t.rate;
    o.amount = t.amount;
    o.base = base;
    o.tax = tax;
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
