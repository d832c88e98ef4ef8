/*
 * Checks the sums behind a statement, which can be worked out in 64-bit integers or in big
 * decimals. TallyFast returns nothing when a value or sum doesn't fit, TallyExact supplies the
 * reference, and TallyOf must give the exact result in either case.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "statements/tally.h"

namespace ledgora::statements {
namespace {

// Two postings out of three get true and the third false, so amounts build up and are then taken
// off: 100.5 + 20.25 - 120.75 = 0.
std::vector<Posting> postingsOf(const std::vector<std::string>& texts) {
  std::vector<Posting> out;
  for (size_t i = 0; i < texts.size(); ++i) out.push_back(Posting::Of(texts[i], i % 3 != 2));
  return out;
}

void expectSame(const Tally& a, const Tally& b, const std::string& context) {
  EXPECT_EQ(a.amounts, b.amounts) << context;
  EXPECT_EQ(a.running, b.running) << context;
  EXPECT_EQ(a.totalDebits, b.totalDebits) << context;
  EXPECT_EQ(a.totalCredits, b.totalCredits) << context;
  EXPECT_EQ(a.closing, b.closing) << context;
}

TEST(Tally, SmallAmountsReadAsTheirExactValueAndOthersAreLeftToBigDecimals) {
  // The value is the coefficient divided by ten to the power of places, with trailing zeros
  // dropped: "12.50" is 125 with 1 place. At most 18 places are accepted.
  struct Case {
    std::string text;
    bool small;
    int64_t coefficient;
    int places;
  } cases[] = {
      {"12.50", true, 125, 1},
      {"-0.05", true, -5, 2},
      {"+7", true, 7, 0},
      {".5", true, 5, 1},
      {"5.", true, 5, 0},
      {"007.000", true, 7, 0},
      {"-0", true, 0, 0},
      {"9223372036854775807", true, INT64_MAX, 0},
      {"9.223372036854775807", true, INT64_MAX, 18},
      {"0.000000000000000001", true, 1, 18},
      {"9223372036854775808", false, 0, 0},
      {"-9223372036854775808", false, 0, 0},
      {"0.0000000000000000001", false, 0, 0},
      {"1e3", false, 0, 0},
      {"", false, 0, 0},
      {"-", false, 0, 0},
      {"1.2.3", false, 0, 0},
      {"1,5", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto small = ParseSmall(c.text);
    ASSERT_EQ(small.has_value(), c.small) << c.text;
    // The numbers in the refused rows are only fillers and are not compared.
    if (!small) continue;
    EXPECT_EQ(small->coefficient, c.coefficient) << c.text;
    EXPECT_EQ(small->places, c.places) << c.text;
  }
}

TEST(Tally, FastWayGivesTheExactTextsOrStepsAsideNearTheEdgeOf64Bits) {
  // All amounts share one scale, so a small one can push a large one out: 92233720368547758.07
  // fits at 2 places, but at 3 its coefficient grows tenfold and overflows.
  struct Case {
    std::string opening;
    std::vector<std::string> amounts;
    bool fast;
  } cases[] = {
      {"0", {"100.5", "20.25", "120.75", "0.1", "0.2", "0.30"}, true},
      {"-5", {"5", "0.000000000000000001", "3"}, true},
      {"0", {"12.50", "12.5", "25"}, true},
      {"0", {"9223372036854775807", "1", "0"}, false},                   // running sum overflows
      {"0", {"9223372036854775806", "1", "9223372036854775807"}, true},  // reaches the edge only
      {"0", {"92233720368547758.07", "0.001"}, false},                   // rescaled to 3 places
      {"0", {"1", "1e2"}, false},                                        // exponent: big decimals
      {"0.5", {"1.0000000000000000001"}, false},                         // 19 places
      {"123456789012.34", {"999999999999.99", "999999999999.99", "1"}, true},
  };
  for (const auto& c : cases) {
    const auto postings = postingsOf(c.amounts);
    const auto fast = TallyFast(c.opening, postings, true);
    EXPECT_EQ(fast.has_value(), c.fast) << c.amounts.front();
    const auto exact = TallyExact(c.opening, postings, true);
    if (fast) expectSame(*fast, exact, c.amounts.front());
    // This must hold whether or not the fast way stepped aside.
    expectSame(TallyOf(c.opening, postings, true), exact, c.amounts.front());
  }
}

TEST(Tally, FastAndExactAgreeOnRandomHistories) {
  std::mt19937_64 rng(20261216);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  auto amount = [&] {
    std::string s = rng() % 8 == 0 ? "-" : "";
    // Wide amounts have up to 19 digits before the point and 21 after; the others at most 7 and 3.
    const bool wide = rng() % 24 == 0;  // long or very precise: near or past 64 bits
    s += digits(1 + static_cast<int>(rng() % (wide ? 19 : 7)));
    if (int places = static_cast<int>(rng() % (wide ? 22 : 4)); places > 0)
      s += "." + digits(places);
    return s;
  };
  int fastOnes = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> texts;
    // Between 0 and 29 postings, so empty histories occur too.
    for (int i = 0, n = static_cast<int>(rng() % 30); i < n; ++i) texts.push_back(amount());
    const std::string opening = amount();
    const auto postings = postingsOf(texts);
    const auto exact = TallyExact(opening, postings, true);
    // Stepping aside is allowed; a differing result is not.
    if (auto fast = TallyFast(opening, postings, true)) {
      ++fastOnes;
      expectSame(*fast, exact, opening);
    }
    expectSame(TallyOf(opening, postings, false), TallyExact(opening, postings, false), opening);
  }
  // Both ways must have been taken for the comparison to mean anything.
  EXPECT_GT(fastOnes, 40);
  EXPECT_LT(fastOnes, 360);
}

}  // namespace
}  // namespace ledgora::statements
