/*
 * Pins the text helpers that turn stored strings into what a PDF shows: amounts, prices,
 * quantities, dates, colours, addresses, footers and logo sizes. Most tests run a table of inputs
 * against exact expected strings. The plain formatters are tested first; RenderContext's methods
 * are then checked for the number and date formats they apply on top. The recurring question is
 * what happens to blank or unreadable input, and the answer differs between helpers, so the odd
 * rows in the tables matter as much as the ordinary ones.
 */
#include <gtest/gtest.h>

#include "pdf/toolkit.h"

namespace ledgora::pdf {
namespace {

// Both fields are C strings, but the helpers under test return std::string, so EXPECT_EQ compares
// contents and not pointers.
struct Case {
  const char* in;
  const char* want;
};

TEST(FormatMoney, RoundsToCentsOnTheThirdDigitAndGroupsThousands) {
  const Case cases[] = {
      {"", "0.00"},
      {"   ", "0.00"},
      {" 12 ", "12.00"},
      {"12.", "12.00"},
      {"12.5", "12.50"},
      {"0", "0.00"},
      {"1234.5", "1,234.50"},
      {"1234567.891", "1,234,567.89"},
      {"-1234.567", "-1,234.57"},
      {"0.005", "0.01"},
      {"0.0049", "0.00"},
      {"1.0049", "1.00"},
      {"1.005", "1.01"},
      {"999.995", "1,000.00"},
      {"99.999", "100.00"},
      {"-0.001", "-0.00"},
      {"-999999999999.995", "-1,000,000,000,000.00"},
      {"999999999999.99", "999,999,999,999.99"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMoney(c.in), c.want) << '"' << c.in << '"';
}

// Returned untouched means with its spaces too, as " abc " shows. An exponent is not a plain
// number here, although FormatQuantity reads 1e3 as 1000.
TEST(FormatMoney, ReturnsTextThatIsNotAPlainNumberExactlyAsGiven) {
  for (const char* in : {".5", "abc", "1.2.3", " abc ", "-", "+5", "1,234.50", "1e3", "12.3x"})
    EXPECT_EQ(FormatMoney(in), in) << '"' << in << '"';
}

TEST(FormatUnitPrice, KeepsPrecisionBeyondCentsWithoutTrailingZeros) {
  const Case cases[] = {
      {"", "0.00"},        {"12.5", "12.50"},        {"12", "12.00"},
      {"0.125", "0.125"},  {"1.2500", "1.25"},       {"1234.56789", "1,234.56789"},
      {"-0.500", "-0.50"}, {"1000.000", "1,000.00"}, {" 0.10000 ", "0.10"},
      {"abc", "abc"},      {"-12.345", "-12.345"},   {"1.23", "1.23"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatUnitPrice(c.in), c.want) << '"' << c.in << '"';
}

// Unlike money, a quantity gets no thousands separator, and text that is no number loses its outer
// spaces: " x " becomes "x".
TEST(FormatQuantity, ShowsTheCanonicalDecimalOrTheTrimmedText) {
  const Case cases[] = {
      {"", "0"},    {"2.500", "2.5"}, {"3.000", "3"},    {"1000", "1000"}, {"1e3", "1000"},
      {" 7 ", "7"}, {"0.0", "0"},     {"-1.50", "-1.5"}, {" x ", "x"},     {"1,5", "1,5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatQuantity(c.in), c.want) << '"' << c.in << '"';
}

// An empty or unlisted format such as 1'234.56 falls back to 1,234.56. The swap has to treat both
// separators at once: replacing commas and then dots would turn 1,234.50 into 1,234,50 instead of
// 1.234,50.
TEST(NumberFormat, SwapsSeparatorsForTheTwoContinentalFormats) {
  struct Row {
    const char* format;
    const char* money;
    const char* quantity;
    const char* unitPrice;
  };
  const Row rows[] = {
      {"1,234.56", "1,234.50", "2.5", "1,234.5678"}, {"1.234,56", "1.234,50", "2,5", "1.234,5678"},
      {"1 234,56", "1 234,50", "2,5", "1 234,5678"}, {"", "1,234.50", "2.5", "1,234.5678"},
      {"1'234.56", "1,234.50", "2.5", "1,234.5678"},
  };
  for (const Row& r : rows) {
    RenderContext ctx;
    ctx.numberFormat = r.format;
    EXPECT_EQ(ctx.Money("1234.5"), r.money) << r.format;
    EXPECT_EQ(ctx.Quantity("2.50"), r.quantity) << r.format;
    EXPECT_EQ(ctx.UnitPrice("1234.5678"), r.unitPrice) << r.format;
  }
  // Takes text that is already grouped, and replaces each of its commas, not just the first.
  EXPECT_EQ(ApplyNumberFormat("1,234,567.89", "1 234,56"), "1 234 567,89");
}

// One context is changed step by step, so order matters: the first amounts use the default number
// format and the last one the format set just before it. A blank amount stays blank in
// MoneyOrBlank, while "0" is still an amount.
TEST(RenderContext, FormatsCurrencyBlankAmountsAndDates) {
  RenderContext ctx;
  EXPECT_EQ(ctx.Currency("eur", "5"), "EUR 5.00");
  EXPECT_EQ(ctx.MoneyOrBlank("  "), "");
  EXPECT_EQ(ctx.MoneyOrBlank("0"), "0.00");
  ctx.dateFormat = "DD/MM/YYYY";
  EXPECT_EQ(ctx.FormatDate("2024-03-09"), "09/03/2024");
  ctx.dateFormat = "MM/DD/YYYY";
  EXPECT_EQ(ctx.FormatDate("2024-03-09"), "03/09/2024");
  ctx.dateFormat = "YYYY-MM-DD";
  EXPECT_EQ(ctx.FormatDate("2024-03-09"), "2024-03-09");
  ctx.numberFormat = "1.234,56";
  EXPECT_EQ(ctx.Currency("usd", "1250"), "USD 1.250,00");
}

TEST(ThousandSeparators, GroupFromTheRight) {
  const Case cases[] = {{"", ""},
                        {"1", "1"},
                        {"123", "123"},
                        {"1000", "1,000"},
                        {"12345", "12,345"},
                        {"123456", "123,456"},
                        {"1234567", "1,234,567"}};
  for (const Case& c : cases) EXPECT_EQ(insertThousandSeparators(c.in), c.want) << c.in;
}

// Adds one to the last fraction digit and carries leftwards into the whole part. The fraction
// keeps its width, so ("0", "09") gives "10", and the whole part may grow, as "9" does to "10".
TEST(RoundUp, CarriesThroughEveryDigit) {
  EXPECT_EQ(roundUp("9", "99"), std::make_pair(std::string("10"), std::string("00")));
  EXPECT_EQ(roundUp("1", "23"), std::make_pair(std::string("1"), std::string("24")));
  EXPECT_EQ(roundUp("199", "99"), std::make_pair(std::string("200"), std::string("00")));
  EXPECT_EQ(roundUp("0", "09"), std::make_pair(std::string("0"), std::string("10")));
}

// Surrounding spaces are ignored but inner ones are refused. Hex pairs become channels: 5B is 91,
// 48 is 72, CC is 204.
TEST(ParseHexColor, AcceptsSixHexDigitsWithOptionalHash) {
  EXPECT_EQ(parseHexColor("#5B48CC"), (Color{91, 72, 204}));
  EXPECT_EQ(parseHexColor("  5b48cc  "), (Color{91, 72, 204}));
  EXPECT_EQ(parseHexColor("#000000"), (Color{0, 0, 0}));
  for (const char* bad : {"#abc", "#GG0000", "", "#", "##5b48cc", "5b48cc0", "#5b48c", "#5b 48c"})
    EXPECT_FALSE(parseHexColor(bad).has_value()) << bad;
  // An accent that does not parse yields the default colour rather than an error.
  RenderContext ctx;
  ctx.accentHex = "teal";
  EXPECT_EQ(accentOf(ctx), defaultAccent);
  ctx.accentHex = "#0f766e";
  EXPECT_EQ(accentOf(ctx), (Color{15, 118, 110}));
}

// Expected values are Latin-1 bytes, so é is the single byte E9. Characters outside Latin-1 become
// one question mark apiece, however many UTF-8 bytes they take, and a stray byte becomes one as
// well.
TEST(TextConversion, CoreFontTextIsLatin1WithPastedPunctuationStraightened) {
  const Case sanitizeCases[] = {
      {"", ""},
      {"Plain ASCII", "Plain ASCII"},
      {"Café Zürich", "Caf\xE9 Z\xFCrich"},
      {"\xC2\xA0\xC2\xB7\xC3\xBF", "\xA0\xB7\xFF"},
      {"‘a’ “b” – — …", "'a' \"b\" - - ..."},
      {"Ωmega Жук", "?mega ???"},
      {"smile 😀", "smile ?"},
      {"bad \xFF byte", "bad ? byte"},
  };
  for (const Case& c : sanitizeCases) EXPECT_EQ(sanitize(c.in), c.want) << c.in;

  // The same replacements, but the result stays UTF-8: é keeps its two bytes.
  EXPECT_EQ(sanitizeRunes("Café “Ω”"), "Café \"?\"");
}

// Only the end of a line is trimmed, so the indent before Suite 4 survives, while the carriage
// return goes with the other trailing whitespace.
TEST(SafeMultilines, DropsBlankLinesAndTrailingWhitespace) {
  EXPECT_EQ(SafeMultilines("1 Example Street\r\n\n  Suite 4 \t\nSample City\n"),
            (std::vector<std::string>{"1 Example Street", "  Suite 4", "Sample City"}));
  EXPECT_TRUE(SafeMultilines("").empty());
  EXPECT_TRUE(SafeMultilines(" \n\t\r\n").empty());
}

// Address and tax ID do not count as contact fields, so the thank-you text remains until one of
// the others is set. The order is name, email, phone, website, whatever was filled in first, and
// empty fields leave no stray dot.
TEST(DefaultFooter, JoinsTheContactFieldsWithMiddleDots) {
  settings::CompanySettings c;
  EXPECT_EQ(defaultInvoiceFooter(c), "Thank you for your business.");
  c.address = "1 Road";
  c.taxId = "GB123";
  EXPECT_EQ(defaultInvoiceFooter(c), "Thank you for your business.");
  c.name = "Acme Ltd";
  c.website = "acme.test";
  EXPECT_EQ(defaultInvoiceFooter(c), "Acme Ltd  \u00B7  acme.test");
  c.email = "hi@acme.test";
  c.phone = "+44 1";
  EXPECT_EQ(defaultInvoiceFooter(c), "Acme Ltd  ·  hi@acme.test  ·  +44 1  ·  acme.test");
}

// Size names are matched with their case, so "Large" gets the small box. File extensions ignore
// case, and a name without a dot has no type.
TEST(LogoBox, PicksTheBoxBySizeWithSmallAsTheFallback) {
  EXPECT_EQ(LogoBox("large"), std::make_pair(60.0, 30.0));
  EXPECT_EQ(LogoBox("medium"), std::make_pair(45.0, 24.0));
  EXPECT_EQ(LogoBox("small"), std::make_pair(30.0, 18.0));
  EXPECT_EQ(LogoBox(""), std::make_pair(30.0, 18.0));
  EXPECT_EQ(LogoBox("Large"), std::make_pair(30.0, 18.0));
  EXPECT_EQ(imageTypeFromPath("/x/Logo.JPEG"), "JPG");
  EXPECT_EQ(imageTypeFromPath("logo.jpg"), "JPG");
  EXPECT_EQ(imageTypeFromPath("logo.Png"), "PNG");
  EXPECT_EQ(imageTypeFromPath("logo.gif"), "GIF");
  EXPECT_EQ(imageTypeFromPath("logo.webp"), "");
  EXPECT_EQ(imageTypeFromPath("png"), "");
}

}  // namespace
}  // namespace ledgora::pdf
