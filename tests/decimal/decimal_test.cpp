/*
 * Pins down the decimal type by example: parsing, formatting, rounding, arithmetic, comparison and
 * the limits on typed input. The tests mostly follow one pattern, a table of texts turned into
 * values by D, an operation, and a comparison with the expected canonical text. The later groups
 * therefore lean on Parse and String, which the first tests check directly. Comparison is also
 * tried on seeded random values, with exact subtraction as the judge. The tests share no state and
 * can run in any order.
 */
#include "decimal/decimal.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

namespace ledgora::decimal {
namespace {

// Turns a literal into a value for the tests below. A text that doesn't parse is recorded as a
// failure and becomes zero, so the rest of the test still runs. The streamed message is evaluated
// only on failure, so error() isn't touched on a good result.
Decimal D(std::string_view text) {
  auto d = Parse(text);
  EXPECT_TRUE(d.has_value()) << text << ": " << d.error().message;
  return d.value_or(Decimal());
}

TEST(DecimalParse, ReadsEveryAcceptedFormIntoItsCanonicalText) {
  struct Case {
    std::string_view in, out;
  };
  // Zero loses its sign and its exponent, and the empty text reads as zero. 18446744073709551615
  // and -9223372036854775808 are the ends of the unsigned and signed 64-bit ranges, where a
  // shortcut through machine integers would show. An exponent only moves the point: 123.456e-2 is
  // 1.23456.
  const Case cases[] = {
      {"", "0"},
      {"0", "0"},
      {"-0", "0"},
      {"+0.000", "0"},
      {"-0e5", "0"},
      {"12.50", "12.5"},
      {"100.00", "100"},
      {"1e3", "1000"},
      {"-0.10", "-0.1"},
      {"1.", "1"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"+7", "7"},
      {"1E-3", "0.001"},
      {"1.5e+2", "150"},
      {"123.456e-2", "1.23456"},
      {"0001.2300", "1.23"},
      {"5e0", "5"},
      {"0.00e-7", "0"},
      {"-1e-20", "-0.00000000000000000001"},
      {"12345678901234567890.123456789", "12345678901234567890.123456789"},
      {"-98765432109876543210987654321", "-98765432109876543210987654321"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1000000000000000000000e-21", "1"},
      {"999999999999.99", "999999999999.99"},
  };
  for (const auto& c : cases) {
    auto d = Parse(c.in);
    ASSERT_TRUE(d.has_value()) << c.in << ": " << d.error().message;
    EXPECT_EQ(d->String(), c.out) << "input " << c.in;
  }
}

TEST(DecimalParse, RefusesAnythingOutsideTheTextForm) {
  // Digits from other scripts are refused like letters. The last entry gives its length
  // explicitly, because a view built from the plain literal would end at the zero byte and hold
  // just "1".
  const std::string_view bad[] = {
      " 1",    "1 ",   "1,000",    "1.2.3", "abc",   ".",     "-",
      "+",     "e5",   "1e",       "1e+",   "1e-",   "--1",   "+-1",
      "1_000", "0x10", "Infinity", "NaN",   "1e1.5", "1e2e3", "١",
      "１",    "1.5-", "$5",       "5%",    "\t1",   "1\n",   std::string_view("1\0", 2),
  };
  for (std::string_view in : bad) {
    auto d = Parse(in);
    // This must be fatal, since the next lines read the error, which exists only when parsing
    // failed.
    ASSERT_FALSE(d.has_value()) << text::Quote(in) << " parsed as " << d->String();
    EXPECT_EQ(d.error().message, "parse decimal " + text::Quote(in) + ": can't convert to decimal");
    EXPECT_EQ(d.error().kind, ErrorKind::Invalid);
  }
}

TEST(DecimalParse, FailureMessageQuotesTheInputAndNamesTheCause) {
  // The expected texts are written out here, so the escaping of inner quotes is checked without
  // relying on text::Quote.
  EXPECT_EQ(Parse("1,000").error().message, R"(parse decimal "1,000": can't convert to decimal)");
  EXPECT_EQ(Parse("say \"hi\"").error().message,
            R"(parse decimal "say \"hi\"": can't convert to decimal)");
}

TEST(DecimalParse, RefusesAbsurdMagnitudesWithoutBuildingThem) {
  // The limits are taken from the constants, so the test follows them when they change. Each limit
  // is tried exactly at its edge, which is allowed, and just past it.
  const std::string maxExp = std::to_string(kMaxExponent);
  const std::string overExp = std::to_string(kMaxExponent + 1);

  auto big = Parse("1e" + maxExp);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->String(), "1" + std::string(kMaxExponent, '0'));
  auto tiny = Parse("-1e-" + maxExp);
  ASSERT_TRUE(tiny.has_value());
  // The digit itself takes the last place, so there is one zero fewer than the exponent. For
  // example, 1e-3 is 0.001, with two zeros after the point.
  EXPECT_EQ(tiny->String(), "-0." + std::string(kMaxExponent - 1, '0') + "1");

  // The last two exponents don't fit any built-in integer type. They must still be reported as out
  // of range, not wrap round to a small exponent or count as malformed.
  for (std::string in : std::vector<std::string>{"1e" + overExp, "1e-" + overExp, "1e+" + overExp,
                                                 "1e99999999999999999999999999999999",
                                                 "1e" + std::string(100000, '9')}) {
    auto d = Parse(in);
    ASSERT_FALSE(d.has_value()) << in.substr(0, 40);
    EXPECT_TRUE(d.error().message.ends_with(": exponent out of range"))
        << d.error().message.substr(0, 80);
  }
  // A zero with any allowed exponent is still just zero; leading and trailing zeros cost nothing.
  EXPECT_EQ(D("0e-" + maxExp).String(), "0");
  EXPECT_EQ(D(std::string(1000000, '0') + "1." + std::string(1000000, '0')).String(), "1");
  // The 1 stands at place 5001, and the exponent moves it back to the units, so the result is
  // exactly 1.
  EXPECT_EQ(D("0." + std::string(5000, '0') + "1e5001").String(), "1");

  auto nines = [](long count) { return std::string(static_cast<size_t>(count), '9'); };
  EXPECT_EQ(D(nines(kMaxDigits)).String(), nines(kMaxDigits));
  // The second text has only kMaxDigits nines and is still refused, so the limit isn't on
  // significant digits alone. The third is short as typed, but its exponent stretches it to
  // kMaxDigits - 10 + 11, one digit too many.
  for (std::string in : std::vector<std::string>{nines(kMaxDigits + 1), "0." + nines(kMaxDigits),
                                                 nines(kMaxDigits - 10) + "e11"}) {
    auto d = Parse(in);
    ASSERT_FALSE(d.has_value()) << in.size();
    // The message quotes the whole input, which is huge here, so only its tail is checked and
    // printed.
    EXPECT_TRUE(d.error().message.ends_with(": too many digits"))
        << d.error().message.substr(d.error().message.size() - 40);
  }
}

TEST(DecimalFormat, FixedPlacesRoundHalvesAwayFromZeroAndKeepEveryPlace) {
  struct Case {
    std::string_view in;
    int places;
    std::string_view out;
  };
  // The value is rounded first and then padded to the requested places. Rounding may add a digit,
  // as 99.995 becomes 100.00, and a result of zero drops its minus, as -0.001 becomes 0.00. A
  // negative count rounds left of the point and prints no fraction, so 1234.5 at -2 gives 1200.
  const Case cases[] = {
      {"12.5", 2, "12.50"},     {"0", 2, "0.00"},
      {"-0.001", 2, "0.00"},    {"-0.005", 2, "-0.01"},
      {"1.005", 2, "1.01"},     {"2.5", 0, "3"},
      {"-2.5", 0, "-3"},        {"1e3", 1, "1000.0"},
      {"0.1", 4, "0.1000"},     {"-7", 3, "-7.000"},
      {"99.995", 2, "100.00"},  {"1234.5", -2, "1200"},
      {"0.000001", 3, "0.000"}, {"123456789012345678901.5", 0, "123456789012345678902"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.in).StringFixed(c.places), c.out) << c.in << " at " << c.places;
  }
}

TEST(DecimalRound, RoundsHalvesAwayFromZeroAtAnyPlace) {
  struct Case {
    std::string_view in;
    int places;
    std::string_view out;
  };
  // The decision must look at the whole tail at once. Rounding 0.124999 to three places first
  // would give 0.125 and then 0.13, while the right answer is 0.12. At -1 the unit is ten, so 1235
  // is 123.5 tens and becomes 1240. Results come out in canonical form, so 8.0955 gives 8.1 and
  // not 8.10, and asking for more places than the value has changes nothing.
  const Case cases[] = {
      {"0.125", 2, "0.13"},
      {"-0.125", 2, "-0.13"},
      {"0.124999", 2, "0.12"},
      {"-0.124999", 2, "-0.12"},
      {"53.973", 2, "53.97"},
      {"8.0955", 2, "8.1"},
      {"0.875", 2, "0.88"},
      {"-0.0049", 2, "0"},
      {"99.995", 2, "100"},
      {"12.3", 5, "12.3"},
      {"1234.5", -1, "1230"},
      {"1235", -1, "1240"},
      {"-1235", -1, "-1240"},
      {"5", -1, "10"},
      {"4.9", -1, "0"},
      {"449.99", -2, "400"},
      {"450", -2, "500"},
      {"0.0000001", 2, "0"},
      {"1e-90000", 2, "0"},
      {"0.5", 0, "1"},
      {"-0.5", 0, "-1"},
      {"0.4999999999999999999999999", 0, "0"},
      {"0.5000000000000000000000001", 0, "1"},
      {"-12345678901234567890.125", 2, "-12345678901234567890.13"},
      {"12345678901234567890123456789.499", 0, "12345678901234567890123456789"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.in).Round(c.places).String(), c.out) << c.in << " at " << c.places;
  }
}

TEST(DecimalArithmetic, AddSubtractAndMultiplyAreExact) {
  EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
  EXPECT_EQ((D("0.1") + D("0.2")).String(), "0.3");
  // The result needs 41 digits, far more than a double or a 64-bit integer holds, so a lost digit
  // would show at once.
  EXPECT_EQ((D("1e20") + D("1e-20")).String(), "100000000000000000000.00000000000000000001");
  EXPECT_EQ((D("1e-20") - D("1e20")).String(), "-99999999999999999999.99999999999999999999");
  EXPECT_EQ((D("12.50") - D("12.5")).String(), "0");
  EXPECT_EQ((D("1.5") * D("1.5")).String(), "2.25");
  EXPECT_EQ((D("-0.001") * D("1000")).String(), "-1");
  // The factor is 1e20 - 1, so the square is 1e40 - 2e20 + 1, which gives the row of nines, the 8
  // and the final 1.
  EXPECT_EQ((D("99999999999999999999") * D("99999999999999999999")).String(),
            "9999999999999999999800000000000000000001");
  EXPECT_EQ((-D("3.5")).String(), "-3.5");
  // Zero has no sign, so negating it must not print "-0".
  EXPECT_EQ((-D("0")).String(), "0");
  EXPECT_EQ(D("-4.25").Abs().String(), "4.25");

  // A default Decimal is zero and can start a sum. Ten steps of 0.1 reach exactly 1, which binary
  // floating point doesn't manage.
  Decimal sum;
  for (int i = 0; i < 10; ++i) sum += D("0.1");
  EXPECT_EQ(sum, D("1"));
  sum -= D("1");
  EXPECT_TRUE(sum.IsZero());
}

TEST(DecimalArithmetic, DivisionKeepsSixteenPlacesRoundedHalfAwayFromZero) {
  struct Case {
    std::string_view a, b, out;
  };
  // A quotient of 5e-17 is exactly half of the last kept place and goes away from zero, while
  // 4.9e-17 drops to zero. Dividing 1 by 2.0000000000000001e16 lands just below that half.
  // Rounding it to seventeen places first would make it 5e-17 and then 1e-16, so the rounding must
  // take the remainder into account. Sixteen is the number of places, not of digits, so 1e30 over
  // 1e-10 keeps all its 41 digits.
  const Case cases[] = {
      {"1", "3", "0.3333333333333333"},
      {"2", "3", "0.6666666666666667"},
      {"-2", "3", "-0.6666666666666667"},
      {"2", "-3", "-0.6666666666666667"},
      {"-2", "-3", "0.6666666666666667"},
      {"90", "100", "0.9"},
      {"53.973", "1", "53.973"},
      {"1", "8", "0.125"},
      {"5e-17", "1", "0.0000000000000001"},
      {"-5e-17", "1", "-0.0000000000000001"},
      {"4.9e-17", "1", "0"},
      {"1", "2e16", "0.0000000000000001"},
      {"1", "2.0000000000000001e16", "0"},
      {"1e30", "1e-10", "10000000000000000000000000000000000000000"},
      {"1", "1e90000", "0"},
      {"0", "7", "0"},
      {"123456789.123456789", "0.001", "123456789123.456789"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.a).Div(D(c.b)).String(), c.out) << c.a << " / " << c.b;
  }
}

TEST(DecimalArithmetic, DividingByZeroGivesZeroInsteadOfFailing) {
  // The divisor is zero by value, however it was written, and the sign of the dividend makes no
  // difference.
  EXPECT_TRUE(D("5").Div(Zero()).IsZero());
  EXPECT_TRUE(D("-5").Div(D("0.000")).IsZero());
}

TEST(DecimalArithmetic, InvoiceLineFiguresComeOutToTheCent) {
  struct Case {
    std::string_view qty, price, discount, rate, subtotal, tax, total;
  };
  // First row: the factor is 90 / 100 = 0.9, 3 * 19.99 * 0.9 is 53.973, rounded to 53.97. Tax is
  // 53.97 * 15 / 100 = 8.0955, rounded to 8.1, and the total is 62.07.
  const Case cases[] = {
      {"3", "19.99", "10", "15", "53.97", "8.1", "62.07"},
      {"2.5", "0.35", "0", "7.5", "0.88", "0.07", "0.95"},
      {"-1", "0.125", "0", "0", "-0.13", "0", "-0.13"},
      {"1", "100", "33.333", "20", "66.67", "13.33", "80"},
  };
  const Decimal hundred(100);
  for (const auto& c : cases) {
    Decimal factor = (hundred - D(c.discount)).Div(hundred);
    // The subtotal is rounded before the tax is taken from it, and the total adds two rounded
    // figures. In the second row that gives 0.88 + 0.07 = 0.95, while rounding only the final sum
    // 0.940625 would give 0.94.
    Decimal subtotal = (D(c.qty) * D(c.price) * factor).Round(2);
    Decimal tax = (subtotal * D(c.rate)).Div(hundred).Round(2);
    EXPECT_EQ(subtotal.String(), c.subtotal);
    EXPECT_EQ(tax.String(), c.tax);
    EXPECT_EQ((subtotal + tax).String(), c.total);
  }
}

TEST(DecimalCompare, OrdersByValueWhateverTheScale) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("-0"), Zero());
  // The constructor takes a coefficient and a power of ten, so 1200 with -2 is 12. Different pairs
  // can stand for one value and must compare equal.
  EXPECT_EQ(Decimal(mpz_class(1200), -2), Decimal(12));
  EXPECT_EQ(D("1e3"), D("1000.000"));

  // The list must stay strictly ascending, because the positions serve as the expected order.
  // Neighbours such as 9e99999 and 1e100000 have the larger leading digit on the smaller number,
  // so the magnitude has to be weighed before the digits.
  const std::vector<std::string> ascending = {
      "-1e100000",
      "-9e99999",
      "-99999999999999999999",
      "-2",
      "-1.5",
      "-1.49999999999999999999",
      "-1e-100000",
      "0",
      "1e-30",
      "0.1",
      "0.10000000000000000001",
      "1",
      "1.00000000000000000000001",
      "12",
      "99999999999999999999",
      "1e30",
      "9e99999",
      "1e100000",
  };
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      Decimal a = D(ascending[i]);
      Decimal b = D(ascending[j]);
      // All pairs are tried in both directions and each value against itself, so an order that
      // isn't symmetric is caught too.
      EXPECT_EQ(a <=> b, i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(DecimalCompare, OrderAgreesWithTheSignOfTheDifferenceForNearbyValues) {
  // Values of close magnitude written at different scales, where a shortcut
  // on digit counts could misjudge.
  std::mt19937_64 rng(99);
  auto value = [&] {
    static const long kCoefs[] = {1, 7, 8, 9, 10, 99, 100, 101, 999, 1000, 7999, 8000, 9999};
    // The remainder 13 must match the length of kCoefs. Each coefficient is moved by -1, 0 or 1,
    // so 1 can become 0 and 999 can meet 1000.
    mpz_class c = kCoefs[rng() % 13] + static_cast<long>(rng() % 3) - 1;
    // Two multiplications bring 9999 to about 1e22, beyond 64 bits, so large coefficients are
    // compared as well.
    for (int i = static_cast<int>(rng() % 3); i > 0; --i) c *= 1000000007;
    if (rng() % 3 == 0) c = -c;
    // Exponents run from -4 to 4, so equal values with different coefficients occur, such as 1000
    // with -3 and 1 with 0.
    return Decimal(c, static_cast<long>(rng() % 9) - 4);
  };
  for (int n = 0; n < 20000; ++n) {
    Decimal a = value();
    Decimal b = value();
    int order = (a <=> b) < 0 ? -1 : ((a <=> b) > 0 ? 1 : 0);
    // Subtraction is exact, so the sign of the difference is a reliable answer that doesn't go
    // through the comparison.
    ASSERT_EQ(order, (a - b).Sign()) << a.String() << " vs " << b.String();
    ASSERT_EQ(a == b, (a - b).IsZero());
  }
}

TEST(DecimalProperties, SignIntegerAndPlacesFollowTheCanonicalText) {
  struct Case {
    Decimal value;
    int sign;
    bool integer;
    int places;
  };
  // Trailing zeros of the coefficient don't count as places: -1230 with -3 is -1.23, which has
  // two. The two long coefficients differ only in the last digit, yet one is a whole number and
  // the other needs all 25 places. They are given as text because they don't fit a built-in
  // integer.
  const Case cases[] = {
      {D("12.50"), 1, false, 1},
      {D("100.00"), 1, true, 0},
      {D("1e3"), 1, true, 0},
      {D("-0.001"), -1, false, 3},
      {D("0"), 0, true, 0},
      {D("-0.000"), 0, true, 0},
      {Decimal(mpz_class(1200), -2), 1, true, 0},
      {Decimal(mpz_class(-1230), -3), -1, false, 2},
      {Decimal(mpz_class("100000000000000000000000000000"), -25), 1, true, 0},
      {Decimal(mpz_class("100000000000000000000000000001"), -25), 1, false, 25},
      {Decimal(mpz_class(5), -40), 1, false, 40},
      {D("90").Div(D("100")), 1, false, 1},
      {D("1").Div(D("3")), 1, false, 16},
      {Decimal(-42), -1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.String());
    EXPECT_EQ(c.value.Sign(), c.sign);
    EXPECT_EQ(c.value.IsZero(), c.sign == 0);
    EXPECT_EQ(c.value.IsInteger(), c.integer);
    EXPECT_EQ(c.value.Places(), c.places);
  }
}

TEST(DecimalInputPrecision, TypedNumbersKeepToFortyDigitsAndTwelvePlaces) {
  const std::string forty(40, '7');
  struct Case {
    std::string text;
    long digits;
    bool accepted;
  };
  // Both limits are inclusive and apply separately. With 28 whole digits, 12 decimals make 40 and
  // pass, while 13 make 41 and break both limits. 1e-99999 has a single digit and fails on its
  // places alone. Zero counts as having no digits.
  const Case cases[] = {
      {"1e-99999", 1, false},
      {std::string(41, '9'), 41, false},
      {forty, 40, true},
      {"-" + forty, 40, true},
      {std::string(28, '1') + "." + std::string(12, '2'), 40, true},
      {std::string(28, '1') + "." + std::string(13, '2'), 41, false},
      {"0.123456789012", 12, true},
      {"0.1234567890123", 13, false},
      {"0.000000000001", 1, true},
      {"0.0000000000001", 1, false},
      // Trailing zeros after the point are not places; leading zeros are not digits.
      {"1.50000000000000000000", 2, true},
      {"000000000000000000000000000000000000000000012", 2, true},
      // Whole zeros written by an exponent are digits of the plain form.
      {"1e39", 40, true},
      {"1e40", 41, false},
      {"-5E-12", 1, true},
      {"0", 0, true},
      {"", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    Decimal d = D(c.text);
    EXPECT_EQ(d.Digits(), c.digits);
    EXPECT_EQ(WithinInputPrecision(d), c.accepted);
    // The check must reach the same verdict as WithinInputPrecision, and its message starts with
    // the label passed in, so the user can tell which entry is meant.
    auto checked = CheckInputPrecision("line 2 quantity", d);
    if (c.accepted) {
      EXPECT_TRUE(checked);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message,
                "line 2 quantity has too many digits — at most 40 significant digits and 12 "
                "decimal places");
      EXPECT_EQ(checked.error().kind, ErrorKind::Invalid);
    }
  }
}

}  // namespace
}  // namespace ledgora::decimal
