/*
 * Adds up postings in order from an opening balance, giving the balance after each one, the debit
 * and credit totals and the closing balance, all as canonical text. TallyOf tries TallyFast first,
 * which brings the amounts to one shared decimal scale and sums them as 64-bit integers. When
 * something does not fit, the partial result is dropped and TallyExact starts again from the
 * opening balance with decimals.
 */
#include "statements/tally.h"

#include <algorithm>
#include <limits>

#include "decimal/decimal.h"

namespace ledgora::statements {
namespace {

// 10^18 is the largest power of ten an int64_t holds.
constexpr int kMaxPlaces = 18;
// Entry n is 10^n. ParseSmall turns down more than 18 places, which keeps the index scale - places
// between 0 and 18.
constexpr int64_t kPow10[kMaxPlaces + 1] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000};

// On false the coefficient may hold a wrapped value, so the caller must give the number up.
bool appendDigit(int64_t& coefficient, char digit) {
  return !__builtin_mul_overflow(coefficient, 10, &coefficient) &&
         !__builtin_add_overflow(coefficient, digit - '0', &coefficient);
}

// The canonical text of units × 10^-scale, as decimal::Decimal::String
// writes it.
std::string canonical(int64_t units, int scale) {
  if (units == 0) return "0";
  // Negated as unsigned because the lowest int64_t has no positive counterpart; -units would
  // overflow there.
  uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // Drops fractional zeros only: 1250 at scale 2 becomes 125 at scale 1 and prints as 12.5, while
  // 100 at scale 0 keeps its zeros.
  while (scale > 0 && mag % 10 == 0) {
    mag /= 10;
    --scale;
  }
  char buf[48];
  char* const end = buf + sizeof buf;
  char* p = end;
  // Writes exactly scale digits from the back, so 5 at scale 2 gives .05 with its leading zero.
  for (int i = 0; i < scale; ++i) {
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  }
  if (scale > 0) *--p = '.';
  // Runs at least once, which puts the 0 before the point in 0.05.
  do {
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (units < 0) *--p = '-';
  return std::string(p, end);
}

}  // namespace

std::optional<SmallAmount> ParseSmall(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t coefficient = 0;  // built as a positive number, so -9223372036854775808 falls back
  int places = 0;
  int zerosAfterPoint = 0;  // fractional zeros not yet known to be followed by a digit
  bool point = false, anyDigit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    // Zeros wait here until a later digit proves them significant: 1.50 ends as 15 with 1 place,
    // 1.05 as 105 with 2.
    if (point && c == '0') {
      ++zerosAfterPoint;
      continue;
    }
    for (; zerosAfterPoint > 0; --zerosAfterPoint, ++places) {
      if (!appendDigit(coefficient, '0')) return std::nullopt;
    }
    if (!appendDigit(coefficient, c)) return std::nullopt;
    if (point) ++places;
  }
  // A sign or point alone is no number. A tiny amount can fit the coefficient yet need more than
  // 18 places, which kPow10 cannot scale.
  if (!anyDigit || places > kMaxPlaces) return std::nullopt;
  return SmallAmount{negative ? -coefficient : coefficient, places};
}

std::optional<Tally> TallyFast(std::string_view opening, const std::vector<Posting>& postings,
                               bool perPosting) {
  const auto start = ParseSmall(opening);
  if (!start) return std::nullopt;
  // The largest number of places wins, so scaling only multiplies and loses nothing: 10.5 and 0.25
  // share scale 2 as 1050 and 25.
  int scale = start->places;
  for (const Posting& p : postings) {
    if (!p.small) return std::nullopt;
    scale = std::max(scale, p.small->places);
  }
  auto atScale = [scale](SmallAmount a, int64_t& units) {
    return !__builtin_mul_overflow(a.coefficient, kPow10[scale - a.places], &units);
  };

  int64_t running = 0, debits = 0, credits = 0;
  if (!atScale(*start, running)) return std::nullopt;
  Tally t;
  if (perPosting) {
    t.amounts.reserve(postings.size());
    t.running.reserve(postings.size());
  }
  for (size_t i = 0; i < postings.size(); ++i) {
    int64_t units = 0;
    if (!atScale(*postings[i].small, units)) return std::nullopt;
    // Totals take the amount with its own sign, so a negative credit raises the balance and lowers
    // the credit total.
    const bool overflow = postings[i].debit ? __builtin_add_overflow(running, units, &running) ||
                                                  __builtin_add_overflow(debits, units, &debits)
                                            : __builtin_sub_overflow(running, units, &running) ||
                                                  __builtin_add_overflow(credits, units, &credits);
    if (overflow) return std::nullopt;
    if (perPosting) {
      t.amounts.push_back(canonical(units, scale));
      t.running.push_back(canonical(running, scale));
    }
  }
  t.totalDebits = canonical(debits, scale);
  t.totalCredits = canonical(credits, scale);
  t.closing = canonical(running, scale);
  return t;
}

Tally TallyExact(std::string_view opening, const std::vector<Posting>& postings, bool perPosting) {
  using decimal::Decimal;
  auto parse = [](std::string_view text) { return decimal::Parse(text).value_or(Decimal()); };
  Decimal running = parse(opening), debits, credits;
  Tally t;
  for (const Posting& p : postings) {
    // A small amount is rebuilt from its coefficient, 15 with 1 place being 15 × 10^-1; the text
    // is read only when small is empty.
    const Decimal amount =
        p.small ? Decimal(mpz_class(static_cast<long>(p.small->coefficient)), -p.small->places)
                : parse(p.text);
    if (p.debit) {
      running += amount;
      debits += amount;
    } else {
      running -= amount;
      credits += amount;
    }
    if (perPosting) {
      t.amounts.push_back(amount.String());
      t.running.push_back(running.String());
    }
  }
  t.totalDebits = debits.String();
  t.totalCredits = credits.String();
  t.closing = running.String();
  return t;
}

Tally TallyOf(std::string_view opening, const std::vector<Posting>& postings, bool perPosting) {
  if (auto fast = TallyFast(opening, postings, perPosting)) return *std::move(fast);
  return TallyExact(opening, postings, perPosting);
}

}  // namespace ledgora::statements
