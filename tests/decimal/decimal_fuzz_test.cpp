// Random and nearly valid text thrown at Parse: it must never crash, must
// accept exactly the text form, and whatever it accepts must come back
// unchanged through the canonical text.
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/text.h"
#include "decimal/decimal.h"

namespace ledgora::decimal {
namespace {

// Only the ten ASCII digits count. Random bytes above 127 may be negative as char, which these
// plain comparisons handle and std::isdigit would not.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text form as a state machine, written apart from the parser:
// [+-]? (digits [.] digits? | . digits) ([eE] [+-]? digits)?
bool matchesTextForm(std::string_view s) {
  // Dot and IntPoint are separate states because a point needs a digit on at least one side.
  // "1.e5" runs Int, IntPoint, E, EDigits and is accepted, while ".e5" goes from Dot to Reject.
  enum State { Start, Sign, Int, IntPoint, Dot, Frac, E, ESign, EDigits, Reject };
  State st = Start;
  for (char c : s) {
    bool digit = isDigit(c);
    bool sign = c == '+' || c == '-';
    bool e = c == 'e' || c == 'E';
    switch (st) {
      case Start:
        st = sign ? Sign : digit ? Int : c == '.' ? Dot : Reject;
        break;
      case Sign:
        st = digit ? Int : c == '.' ? Dot : Reject;
        break;
      case Int:
        st = digit ? Int : c == '.' ? IntPoint : e ? E : Reject;
        break;
      case IntPoint:
        st = digit ? Frac : e ? E : Reject;
        break;
      case Dot:
        st = digit ? Frac : Reject;
        break;
      case Frac:
        st = digit ? Frac : e ? E : Reject;
        break;
      case E:
        st = sign ? ESign : digit ? EDigits : Reject;
        break;
      case ESign:
        st = digit ? EDigits : Reject;
        break;
      case EDigits:
        st = digit ? EDigits : Reject;
        break;
      // Reject has no way out, so the scan can stop early. If the last character causes the
      // rejection, the loop simply ends and the final return gives false.
      case Reject:
        return false;
    }
  }
  // These are the states in which the text may end. "1e" stops in E and "1e+" in ESign, so both
  // are refused. The empty string never leaves Start and is refused here too.
  return st == Int || st == IntPoint || st == Frac || st == EDigits;
}

// -?(0|[1-9][0-9]*)(\.[0-9]*[1-9])? and never "-0".
bool isCanonical(std::string_view s) {
  if (s.starts_with('-')) {
    s.remove_prefix(1);
    // Only the bare "-0" needs its own test. "-0.0" falls to the trailing zero rule below, and
    // "-0.1" is a proper negative number.
    if (s == "0") return false;
  }
  size_t point = s.find('.');
  // Without a point, find gives npos and substr then takes the whole text, so integers use the
  // same checks. "00.5" and ".5" both fail on the part before the point.
  std::string_view whole = s.substr(0, point);
  if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
  for (char c : whole) {
    if (!isDigit(c)) return false;
  }
  if (point == std::string_view::npos) return true;
  std::string_view frac = s.substr(point + 1);
  if (frac.empty() || frac.back() == '0') return false;
  for (char c : frac) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Checks one input against the independent grammar and the round trip.
void checkInput(const std::string& in) {
  auto parsed = Parse(in);
  // Parse reads the empty string as zero although the grammar asks for a digit, so that one input
  // is let through by hand.
  bool wellFormed = in.empty() || matchesTextForm(in);
  if (!parsed) {
    const std::string& msg = parsed.error().message;
    std::string prefix = "parse decimal " + text::Quote(in) + ": ";
    ASSERT_TRUE(msg.starts_with(prefix)) << msg;
    std::string cause = msg.substr(prefix.size());
    // Text of the right form may be refused only for its size. Any other text must give the
    // general cause, so a size complaint about malformed text fails the test.
    if (wellFormed) {
      ASSERT_TRUE(cause == "exponent out of range" || cause == "too many digits")
          << text::Quote(in) << " refused: " << cause;
    } else {
      ASSERT_EQ(cause, "can't convert to decimal") << text::Quote(in);
    }
    return;
  }
  ASSERT_TRUE(wellFormed) << text::Quote(in) << " accepted as " << parsed->String();
  std::string canonical = parsed->String();
  ASSERT_TRUE(isCanonical(canonical)) << text::Quote(in) << " -> " << canonical;
  // Equality compares values, so 1.50 equals 1.5. The text is therefore compared as well, to show
  // that the canonical form reproduces itself exactly.
  auto again = Parse(canonical);
  ASSERT_TRUE(again.has_value()) << canonical;
  ASSERT_EQ(*again, *parsed) << text::Quote(in);
  ASSERT_EQ(again->String(), canonical);
  // Reading the first character is fine because isCanonical has already refused an empty text.
  ASSERT_EQ(parsed->Sign(), canonical[0] == '-' ? -1 : (canonical == "0" ? 0 : 1));
}

TEST(DecimalFuzz, ArbitraryBytesNeverCrashAndOnlyTheTextFormIsAccepted) {
  // A fixed seed makes a failing input come back on the next run with the same standard library.
  std::mt19937_64 rng(0x5eed0001);
  std::uniform_int_distribution<int> len(0, 24);
  // The distribution works on int because the standard doesn't allow char as its result type. The
  // string has its length set beforehand, so zero bytes stay inside the input.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 100000; ++n) {
    std::string in(static_cast<size_t>(len(rng)), '\0');
    for (char& c : in) c = static_cast<char>(byte(rng));
    checkInput(in);
    // A fatal assertion in checkInput leaves only that helper. Without this test the loop would go
    // on and could report thousands of failures.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DecimalFuzz, NearlyValidTextIsJudgedByTheGrammarAndRoundTrips) {
  std::mt19937_64 rng(0x5eed0002);
  // Mostly digits, with every character that has a meaning in the form and a
  // few that look close to it.
  const std::string common = "0123456789012345678900000.";
  const std::string rare = "+-eE.  ,_x\t";
  std::uniform_int_distribution<int> len(1, 28);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int n = 0; n < 100000; ++n) {
    std::string in;
    int size = len(rng);
    for (int i = 0; i < size; ++i) {
      // One draw picks both the set and the character. A draw of 51 is below 80 and 51 % 26 is 25,
      // the point; 90 goes to the rare set and 90 % 11 is 2, an "e".
      int p = pick(rng);
      if (p < 80) {
        in += common[static_cast<size_t>(p) % common.size()];
      } else {
        in += rare[static_cast<size_t>(p) % rare.size()];
      }
    }
    checkInput(in);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DecimalFuzz, MutatedValidTextIsJudgedByTheGrammarAndRoundTrips) {
  std::mt19937_64 rng(0x5eed0003);
  std::uniform_int_distribution<int> digits(0, 9);
  std::uniform_int_distribution<int> small(0, 12);
  std::uniform_int_distribution<int> coin(0, 1);
  const std::string alphabet = "0123456789+-.eE ,";
  for (int n = 0; n < 50000; ++n) {
    std::string in;
    if (coin(rng)) in += coin(rng) ? '-' : '+';
    // The digit count may be zero on both sides of the point, so texts such as "-" or "." turn up
    // even before the edit. The grammar decides what is expected, not the way the text was built.
    for (int i = small(rng); i > 0; --i) in += static_cast<char>('0' + digits(rng));
    if (coin(rng)) {
      in += '.';
      for (int i = small(rng); i > 0; --i) in += static_cast<char>('0' + digits(rng));
    }
    if (coin(rng) && coin(rng)) {
      in += coin(rng) ? 'e' : 'E';
      if (coin(rng)) in += coin(rng) ? '-' : '+';
      // The remainder keeps the exponent to six digits at most. Zero digits leave a bare "e" or
      // "e+", which must be refused unless the edit happens to repair it.
      for (int i = small(rng) % 7; i > 0; --i) in += static_cast<char>('0' + digits(rng));
    }
    // One random edit: insert, delete or replace a character.
    std::uniform_int_distribution<size_t> where(0, in.size());
    size_t at = where(rng);
    char c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:
        in.insert(at, 1, c);
        break;
      case 1:
        if (at < in.size()) in.erase(at, 1);
        break;
      case 2:
        if (at < in.size()) in[at] = c;
        break;
      // About a quarter of the texts stay unedited.
      default:
        break;
    }
    checkInput(in);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ledgora::decimal
