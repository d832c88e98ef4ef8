/*
 * Does exact base-ten arithmetic on a GMP integer and an exponent; rounding happens only in Div,
 * Round and StringFixed. Arithmetic leaves trailing zeros in the coefficient, and String, Places
 * and Digits strip them from a copy, so equal values print alike however they are held. Adding or
 * comparing may scale one coefficient up to the smaller exponent, which gets costly when exponents
 * lie far apart; several methods therefore estimate digit counts before building a power of ten.
 * Parse bounds the size of what text can produce, while the tighter precision limits are a
 * separate check.
 */
#include "decimal/decimal.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <utility>

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"

namespace ledgora::decimal {
namespace {

// The index is the exponent. The last entry, 10^19, is the largest power of ten an unsigned 64-bit
// word holds.
constexpr unsigned long kPow10[] = {
    1UL,
    10UL,
    100UL,
    1000UL,
    10000UL,
    100000UL,
    1000000UL,
    10000000UL,
    100000000UL,
    1000000000UL,
    10000000000UL,
    100000000000UL,
    1000000000000UL,
    10000000000000UL,
    100000000000000UL,
    1000000000000000UL,
    10000000000000000UL,
    100000000000000000UL,
    1000000000000000000UL,
    10000000000000000000UL,
};
constexpr unsigned long kSmallPowers = sizeof(kPow10) / sizeof(kPow10[0]);
// GMP's _ui calls take unsigned long, which has 32 bits on some platforms; the larger entries
// would not fit there.
static_assert(sizeof(unsigned long) == 8, "the small-power table needs a 64-bit long");

mpz_class pow10(unsigned long n) {
  mpz_class p;
  if (n < kSmallPowers) {
    p = kPow10[n];
  } else {
    mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
  }
  return p;
}

// c × 10^n
mpz_class scaled(const mpz_class& c, unsigned long n) {
  mpz_class r;
  if (n < kSmallPowers) {
    mpz_mul_ui(r.get_mpz_t(), c.get_mpz_t(), kPow10[n]);
  } else {
    r = c * pow10(n);
  }
  return r;
}

// Upper bound on the decimal digits of |c|: exact or one too many.
long digitsUpper(const mpz_class& c) {
  // GMP counts one digit for zero, so callers deal with zero before they use this bound.
  return static_cast<long>(mpz_sizeinbase(c.get_mpz_t(), 10));
}

// Removes trailing decimal zeros from a non-zero |c| held in a machine word.
void stripZeros(unsigned long& c, long& e) {
  // Zero would loop forever, since 0 % 10 stays 0; callers test the sign first.
  while (c % 10 == 0) {
    c /= 10;
    ++e;
  }
}

void stripZeros(mpz_class& c, long& e) {
  if (!mpz_divisible_ui_p(c.get_mpz_t(), 10)) return;
  static const mpz_class ten = 10;
  // mpz_remove divides out the tens in one call and returns how many there were: 1200 with e = -2
  // becomes 12 with e = 0.
  e += static_cast<long>(mpz_remove(c.get_mpz_t(), c.get_mpz_t(), ten.get_mpz_t()));
}

// Plain notation of ±digits × 10^e; digits carry no leading or trailing zeros.
std::string layout(bool negative, std::string_view digits, long e) {
  std::string out;
  long n = static_cast<long>(digits.size());
  if (e >= 0) {
    out.reserve(static_cast<size_t>(n + e + 1));
    if (negative) out += '-';
    out.append(digits);
    out.append(static_cast<size_t>(e), '0');
    return out;
  }
  // With digits 125, e = -2 splits them into 1.25, while e = -5 needs 5 - 3 = 2 zeros of padding
  // and gives 0.00125.
  long frac = -e;
  out.reserve(static_cast<size_t>(std::max(n, frac) + 3));
  if (negative) out += '-';
  if (n > frac) {
    out.append(digits.substr(0, static_cast<size_t>(n - frac)));
    out += '.';
    out.append(digits.substr(static_cast<size_t>(n - frac)));
  } else {
    out += "0.";
    out.append(static_cast<size_t>(frac - n), '0');
    out.append(digits);
  }
  return out;
}

// q = c ÷ 10^shift, rounded halves away from zero; shift > 0.
mpz_class roundShift(const mpz_class& c, unsigned long shift) {
  mpz_class q;
  if (shift < kSmallPowers) {
    unsigned long d = kPow10[shift];
    // The quotient is cut toward zero and the returned remainder is an absolute value, so the sign
    // of c must pick the direction: -125 with shift 1 gives q = -12 and rem = 5, then -13.
    unsigned long rem = mpz_tdiv_q_ui(q.get_mpz_t(), c.get_mpz_t(), d);
    // Same test as 2 × rem >= d, but doubling could overflow the word when d is 10^19.
    if (rem >= d - rem) {
      if (sgn(c) < 0) {
        q -= 1;
      } else {
        q += 1;
      }
    }
    return q;
  }
  mpz_class p = pow10(shift);
  mpz_class r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), c.get_mpz_t(), p.get_mpz_t());
  // This remainder carries the sign of c, unlike the one in the word-sized branch, so it is made
  // positive before the comparison.
  mpz_abs(r.get_mpz_t(), r.get_mpz_t());
  mpz_mul_2exp(r.get_mpz_t(), r.get_mpz_t(), 1);
  if (cmp(r, p) >= 0) {
    if (sgn(c) < 0) {
      q -= 1;
    } else {
      q += 1;
    }
  }
  return q;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

tl::unexpected<Error> parseFailure(std::string_view text, std::string_view cause) {
  return Fail(fmt::format("parse decimal {}: {}", text::Quote(text), cause), ErrorKind::Invalid);
}

}  // namespace

Decimal::Decimal(long long value) : coef_(static_cast<long>(value)) {
  static_assert(sizeof(long) == sizeof(long long));
}

Decimal::Decimal(mpz_class coefficient, long exponent)
    : coef_(std::move(coefficient)), exp_(exponent) {}

std::string Decimal::String() const {
  int s = sgn(coef_);
  if (s == 0) return "0";
  long e = exp_;
  if (mpz_fits_slong_p(coef_.get_mpz_t())) {
    long v = coef_.get_si();
    // Negating as unsigned also gives the right magnitude for the lowest long, whose negation does
    // not fit a long.
    unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    stripZeros(mag, e);
    // A 64-bit magnitude has at most 20 digits, so the buffer is large enough.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof(buf), mag);
    return layout(s < 0, std::string_view(buf, static_cast<size_t>(res.ptr - buf)), e);
  }
  mpz_class mag = abs(coef_);
  stripZeros(mag, e);
  return layout(s < 0, mag.get_str(), e);
}

std::string Decimal::StringFixed(int places) const {
  Decimal r = Round(places);
  // Without places there is no point to pad, and String writes the zeros of a positive exponent:
  // 25 at -1 places becomes 3 × 10^1 and prints as 30.
  if (places <= 0) return r.String();
  // Round leaves the exponent at -places or above; bring it to exactly -places.
  mpz_class c = scaled(r.coef_, static_cast<unsigned long>(r.exp_ + places));
  // The sign is read after rounding, so -0.001 at two places prints as 0.00 without a minus.
  bool negative = sgn(c) < 0;
  std::string digits = negative ? mpz_class(-c).get_str() : c.get_str();
  // One digit more than the places guarantees a digit before the point: 0.05 at two places has c =
  // 5, is padded to 005 and becomes 0.05.
  size_t width = static_cast<size_t>(places) + 1;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  digits.insert(digits.size() - static_cast<size_t>(places), 1, '.');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

Decimal Decimal::operator+(const Decimal& o) const {
  // A zero operand returns the other side untouched, so the exponent of a zero never forces any
  // scaling.
  if (sgn(o.coef_) == 0) return *this;
  if (sgn(coef_) == 0) return o;
  if (exp_ == o.exp_) return Decimal(coef_ + o.coef_, exp_);
  // The operand with the larger exponent is scaled down to the smaller one, which loses nothing: 5
  // × 10^-1 plus 2 × 10^1 becomes 5 + 200 = 205 × 10^-1, or 20.5.
  if (exp_ < o.exp_) {
    mpz_class r = scaled(o.coef_, static_cast<unsigned long>(o.exp_ - exp_));
    r += coef_;
    return Decimal(std::move(r), exp_);
  }
  mpz_class r = scaled(coef_, static_cast<unsigned long>(exp_ - o.exp_));
  r += o.coef_;
  return Decimal(std::move(r), o.exp_);
}

Decimal Decimal::operator-(const Decimal& o) const {
  return *this + (-o);
}

Decimal Decimal::operator*(const Decimal& o) const {
  // Zero is returned with exponent 0, so products with zero do not carry exponents along.
  if (sgn(coef_) == 0 || sgn(o.coef_) == 0) return Decimal();
  return Decimal(coef_ * o.coef_, exp_ + o.exp_);
}

Decimal Decimal::operator-() const {
  return Decimal(-coef_, exp_);
}

Decimal Decimal::Div(const Decimal& o) const {
  if (sgn(o.coef_) == 0 || sgn(coef_) == 0) return Decimal();
  // a ÷ b × 10^16 = ca × 10^(ea − eb + 16) ÷ cb, rounded to an integer.
  long k = exp_ - o.exp_ + kDivisionPlaces;
  // Dividing 2 by 3 gives k = 16 and 2 × 10^16 ÷ 3 = 6666666666666666 remainder 2; twice the
  // remainder reaches 3, so the last digit goes up to 7.
  mpz_class num, den;
  if (k >= 0) {
    num = scaled(coef_, static_cast<unsigned long>(k));
    den = o.coef_;
  } else {
    // A divisor so much larger than the dividend only ever gives zero; skip
    // building its power of ten.
    if (digitsUpper(coef_) + 1 <= digitsUpper(o.coef_) - 2 - k) return Decimal();
    // With k negative the power of ten moves to the divisor, keeping both sides whole: 5 ÷ (1 ×
    // 10^17) has k = -1 and becomes 5 ÷ 10, a half that rounds up to 1 × 10^-16.
    num = coef_;
    den = scaled(o.coef_, static_cast<unsigned long>(-k));
  }
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  mpz_abs(r.get_mpz_t(), r.get_mpz_t());
  mpz_mul_2exp(r.get_mpz_t(), r.get_mpz_t(), 1);
  if (mpz_cmpabs(r.get_mpz_t(), den.get_mpz_t()) >= 0) {
    // The direction comes from the operands because q may have been cut to zero and then has no
    // sign of its own.
    if ((sgn(num) < 0) != (sgn(den) < 0)) {
      q -= 1;
    } else {
      q += 1;
    }
  }
  return Decimal(std::move(q), -kDivisionPlaces);
}

Decimal Decimal::Round(int places) const {
  long target = -static_cast<long>(places);
  // A value with no digits beyond the target is returned as held; no zeros are added to reach the
  // wanted places.
  if (exp_ >= target) return *this;
  if (sgn(coef_) == 0) return Decimal();
  unsigned long shift = static_cast<unsigned long>(target - exp_);
  // |c| < 10^digits ≤ 10^(shift−1), so it is under half a unit: zero.
  if (shift > static_cast<unsigned long>(digitsUpper(coef_)) + 1) return Decimal();
  // For 12.345 at two places, 12345 × 10^-3 is shifted by 1 to 1234 remainder 5, giving 1235 ×
  // 10^-2.
  return Decimal(roundShift(coef_, shift), target);
}

int Decimal::Sign() const {
  return sgn(coef_);
}

bool Decimal::IsInteger() const {
  if (exp_ >= 0 || sgn(coef_) == 0) return true;
  unsigned long n = static_cast<unsigned long>(-exp_);
  // |c| < 10^digits, so no larger power of ten divides it.
  if (n >= static_cast<unsigned long>(digitsUpper(coef_))) return false;
  // A negative exponent can still hold a whole number: 1200 × 10^-2 is divisible by 100, 1250 ×
  // 10^-2 is not.
  if (n < kSmallPowers) return mpz_divisible_ui_p(coef_.get_mpz_t(), kPow10[n]) != 0;
  mpz_class p = pow10(n);
  return mpz_divisible_p(coef_.get_mpz_t(), p.get_mpz_t()) != 0;
}

int Decimal::Places() const {
  if (exp_ >= 0 || sgn(coef_) == 0) return 0;
  long e = exp_;
  if (mpz_fits_slong_p(coef_.get_mpz_t())) {
    long v = coef_.get_si();
    unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    stripZeros(mag, e);
  } else {
    mpz_class mag = coef_;
    stripZeros(mag, e);
  }
  // 1200 × 10^-2 strips to 12 × 10^0 and has no places; 1250 × 10^-2 strips to 125 × 10^-1 and has
  // one.
  if (e >= 0) return 0;
  return static_cast<int>(std::min<long>(-e, INT_MAX));
}

long Decimal::Digits() const {
  if (sgn(coef_) == 0) return 0;
  mpz_class mag = abs(coef_);
  long e = exp_;
  stripZeros(mag, e);
  long n = digitsUpper(mag);
  // Corrects the estimate when it is one too high: if 99 was counted as three digits, it is below
  // 100 and drops to two.
  if (n > 1 && mag < pow10(static_cast<unsigned long>(n - 1))) --n;
  // A positive exponent stands for zeros written after the digits; a negative one adds nothing, as
  // leading zeros do not count.
  return n + std::max(e, 0L);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  int sa = sgn(coef_);
  int sb = sgn(o.coef_);
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  if (exp_ == o.exp_) return cmp(coef_, o.coef_) <=> 0;

  // Compare magnitudes, settling far-apart scales without big powers of ten:
  // 10^(digits−2+e) ≤ |v| < 10^(digits+e) with the upper-bound digit count.
  long da = digitsUpper(coef_);
  long db = digitsUpper(o.coef_);
  std::strong_ordering mag = std::strong_ordering::equal;
  // For 3 against 5 × 10^10 the bounds are 1 + 0 and 1 - 2 + 10, so 3 is smaller without any
  // scaling. Values too close for these bounds are scaled and compared exactly below.
  if (da + exp_ <= db - 2 + o.exp_) {
    mag = std::strong_ordering::less;
  } else if (db + o.exp_ <= da - 2 + exp_) {
    mag = std::strong_ordering::greater;
  } else if (exp_ < o.exp_) {
    mpz_class b = scaled(o.coef_, static_cast<unsigned long>(o.exp_ - exp_));
    mag = mpz_cmpabs(coef_.get_mpz_t(), b.get_mpz_t()) <=> 0;
  } else {
    mpz_class a = scaled(coef_, static_cast<unsigned long>(exp_ - o.exp_));
    mag = mpz_cmpabs(a.get_mpz_t(), o.coef_.get_mpz_t()) <=> 0;
  }
  if (sa > 0) return mag;
  // Of two negatives the one with the larger magnitude is the lesser, so the result is reversed.
  return 0 <=> mag;
}

Result<Decimal> Parse(std::string_view text) {
  if (text.empty()) return Decimal();
  constexpr std::string_view kSyntax = "can't convert to decimal";

  size_t i = 0;
  const size_t n = text.size();
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  size_t intStart = i;
  while (i < n && isDigit(text[i])) ++i;
  std::string_view intDigits = text.substr(intStart, i - intStart);
  std::string_view fracDigits;
  if (i < n && text[i] == '.') {
    size_t fracStart = ++i;
    while (i < n && isDigit(text[i])) ++i;
    fracDigits = text.substr(fracStart, i - fracStart);
  }
  // One side of the point may be empty, so "5." and ".5" pass, but a lone sign or point does not.
  if (intDigits.empty() && fracDigits.empty()) return parseFailure(text, kSyntax);

  long written = 0;
  bool exponentTooLarge = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    size_t expStart = i;
    while (i < n && isDigit(text[i])) {
      // Stop accumulating once past the limit so any length of digits is safe.
      if (written <= kMaxExponent) written = written * 10 + (text[i] - '0');
      ++i;
    }
    if (i == expStart) return parseFailure(text, kSyntax);
    exponentTooLarge = written > kMaxExponent;
    if (negativeExponent) written = -written;
  }
  // Leftover text is reported before an oversized exponent, so 1e999999x is a syntax failure.
  if (i != n) return parseFailure(text, kSyntax);
  if (exponentTooLarge) return parseFailure(text, "exponent out of range");

  // The mantissa digits are intDigits then fracDigits; find the significant run.
  const size_t total = intDigits.size() + fracDigits.size();
  auto digitAt = [&](size_t j) {
    return j < intDigits.size() ? intDigits[j] : fracDigits[j - intDigits.size()];
  };
  size_t first = 0;
  while (first < total && digitAt(first) == '0') ++first;
  // Zero drops its sign and exponent here: -0.00 and 0e9 both become plain zero.
  if (first == total) return Decimal();
  size_t last = total - 1;
  while (digitAt(last) == '0') --last;
  const long significant = static_cast<long>(last - first + 1);
  // For 12.500e1 the run is 125 with two zeros after it, so e = 1 - 3 + 2 = 0 and the value is 125
  // × 10^0.
  const long e =
      written - static_cast<long>(fracDigits.size()) + static_cast<long>(total - 1 - last);

  // Counts the digits of the written-out form, not of the coefficient: 1e5 needs 1 + 5 = 6, and
  // 1e-5 needs one before the point and five after, also 6.
  const long plainDigits = std::max(significant + e, 1L) + std::max(-e, 0L);
  if (plainDigits > kMaxDigits) return parseFailure(text, "too many digits");

  mpz_class coef;
  // Up to 19 digits fit an unsigned 64-bit word whatever they are; 20 might not.
  if (significant < static_cast<long>(kSmallPowers)) {
    unsigned long v = 0;
    for (size_t j = first; j <= last; ++j)
      v = v * 10 + static_cast<unsigned long>(digitAt(j) - '0');
    coef = v;
  } else {
    std::string digits;
    digits.reserve(static_cast<size_t>(significant));
    for (size_t j = first; j <= last; ++j) digits += digitAt(j);
    mpz_set_str(coef.get_mpz_t(), digits.c_str(), 10);
  }
  if (negative) mpz_neg(coef.get_mpz_t(), coef.get_mpz_t());
  return Decimal(std::move(coef), e);
}

bool WithinInputPrecision(const Decimal& value) {
  // Both limits are needed: 1e30 has no places yet counts 31 digits.
  return value.Places() <= limits::kDecimalPlaces && value.Digits() <= limits::kSignificantDigits;
}

Status CheckInputPrecision(std::string_view field, const Decimal& value) {
  if (WithinInputPrecision(value)) return Ok();
  return Fail(limits::TooManyDigitsMessage(field), ErrorKind::Invalid);
}

const Decimal& Zero() {
  // Built on first use, so it is ready even for code that runs during static initialisation, and
  // callers may keep the reference.
  static const Decimal zero;
  return zero;
}

}  // namespace ledgora::decimal
