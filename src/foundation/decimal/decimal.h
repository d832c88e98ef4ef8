#pragma once
// Exact decimal numbers: an arbitrary-precision integer coefficient and a
// base-ten exponent. Money never passes through a binary float.
#include <compare>
#include <string>
#include <string_view>

#include <gmpxx.h>

#include "base/error.h"

namespace ledgora::decimal {

class Decimal {
 public:
  Decimal() = default;  // zero
  explicit Decimal(long long value);
  // coefficient × 10^exponent. Exponents are expected to stay within a few
  // million either way; values read by Parse are far inside that.
  Decimal(mpz_class coefficient, long exponent);

  // The canonical text form: plain notation, "-" for negatives, trailing
  // fractional zeros and a bare point dropped ("12.5", "100", "0").
  std::string String() const;
  // Fixed number of places, rounded halves away from zero ("12.50").
  std::string StringFixed(int places) const;

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  Decimal operator-() const;
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  Decimal Abs() const { return Sign() < 0 ? -*this : *this; }
  // Quotient rounded to 16 places, halves away from zero. The divisor must
  // not be zero; callers check first. A zero divisor yields zero rather than
  // undefined behaviour.
  Decimal Div(const Decimal& o) const;
  // Rounded to `places` after the point, halves away from zero. Negative
  // places round to tens, hundreds, ….
  Decimal Round(int places) const;

  int Sign() const;
  bool IsZero() const { return Sign() == 0; }
  bool IsInteger() const;
  // Digits after the point in the canonical form.
  int Places() const;
  // Digits of the canonical form from the first non-zero one: 0.05 has
  // one, 1e3 has four, zero has none.
  long Digits() const;

  std::strong_ordering operator<=>(const Decimal& o) const;
  bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }

  // Not normalised: 12.50 may be held as 1250 × 10^-2.
  const mpz_class& Coefficient() const { return coef_; }
  long Exponent() const { return exp_; }

 private:
  mpz_class coef_;
  long exp_ = 0;
};

inline constexpr int kDivisionPlaces = 16;
// Parse refuses a written exponent beyond ±kMaxExponent and a value whose
// plain notation would need more than kMaxDigits digits, so hostile text
// can't make a huge number.
inline constexpr long kMaxExponent = 100000;
inline constexpr long kMaxDigits = 200000;

// An optional sign, digits with an optional point, an optional exponent.
// Empty text is zero. Failure → "parse decimal %q: %w".
Result<Decimal> Parse(std::string_view text);

const Decimal& Zero();

// Typed numbers are held to limits::kSignificantDigits and
// limits::kDecimalPlaces; stored values are read without them.
bool WithinInputPrecision(const Decimal& value);
// Failure → "<field> has too many digits — …".
Status CheckInputPrecision(std::string_view field, const Decimal& value);

}  // namespace ledgora::decimal
