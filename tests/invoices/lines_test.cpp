/*
 * Checks the arithmetic of an invoice line, the rules that accept or refuse a line or a set of
 * lines, and the JSON form of the invoice records. The validation tests run tables of cases in
 * which an empty error text means the input passes, with a trace that points to the failing case.
 * The order of the checks is under test too: several inputs break two rules at once and expect the
 * message of the one that comes first. Figures are compared as text, so their printed form matters
 * as well as their value.
 */
#include <gtest/gtest.h>

#include "invoices/lines.h"
#include "invoices/records.h"

namespace ledgora::invoices {
namespace {

using decimal::Decimal;

// A text that can't be read fails the test and gives a default Decimal, so the remaining figures
// are still compared. The empty text has to be readable, since the table below passes it for an
// absent discount or rate.
Decimal dec(const std::string& s) {
  auto d = readNumber(s);
  EXPECT_TRUE(d) << s;
  return d ? *d : Decimal();
}

TEST(LineFigures, MatchTheWorkedFiguresAndRoundHalvesAwayFromZeroPerLine) {
  struct Case {
    const char *quantity, *price, *discount, *rate, *subtotal, *tax, *total;
  };
  // First row: 3 × 19.99 = 59.97, less 10% is 53.973, rounded to 53.97; 15% of that is 8.0955,
  // rounded to 8.10 and printed as 8.1; the sum is 62.07. An empty quantity, discount or rate
  // counts as zero, and the last row shows that outer spaces and a leading plus are accepted.
  const Case cases[] = {
      {"3", "19.99", "10", "15", "53.97", "8.1", "62.07"},
      {"2.5", "0.35", "", "7.5", "0.88", "0.07", "0.95"},
      {"-1", "0.125", "", "", "-0.13", "0", "-0.13"},
      {"-2", "50", "0", "0", "-100", "0", "-100"},
      {"", "50", "", "20", "0", "0", "0"},
      {"1", "100", "100", "20", "0", "0", "0"},
      {"1", "0.10", "", "5", "0.1", "0.01", "0.11"},      // tax 0.005 rounds up
      {"-1", "0.10", "", "5", "-0.1", "-0.01", "-0.11"},  // and down for credits
      {"3", "10", "33.333", "0", "20", "0", "20"},        // 30 × 0.66667 = 20.0001
      {"1", "0.015", "", "", "0.02", "0", "0.02"},
      {"1", "-0.015", "", "", "-0.02", "0", "-0.02"},
      // Tax comes from the rounded subtotal: 0.13 × 50% = 0.065 → 0.07, where 0.125 would give
      // 0.06.
      {"1", "0.125", "", "50", "0.13", "0.07", "0.2"},
      {" 1.50 ", "+100.00", " 0 ", " 8 ", "150", "12", "162"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quantity) + " × " + c.price + " −" + c.discount + "% +" + c.rate +
                 "%");
    auto f = lineFigures(dec(c.quantity), dec(c.price), dec(c.discount), dec(c.rate));
    EXPECT_EQ(f.subtotal.String(), c.subtotal);
    EXPECT_EQ(f.tax.String(), c.tax);
    EXPECT_EQ(f.total.String(), c.total);
    // lineTotal is a second way to the same total and must agree with lineFigures, rounding
    // included.
    EXPECT_EQ(lineTotal(dec(c.quantity), dec(c.price), dec(c.discount), dec(c.rate)).String(),
              c.total);
  }
}

TEST(LineFigures, ParsedLineTotalCountsAnUnreadableLineAsZero) {
  // 2 × 3.5 = 7, plus 10% tax is 7.7. The comma makes "1,000" unreadable, which gives 0 here where
  // ValidateLine reports an error.
  EXPECT_EQ(parsedLineTotal(LineInput{"x", "2", "3.5", "", "", "10"}).String(), "7.7");
  EXPECT_EQ(parsedLineTotal(LineInput{"x", "2", "1,000", "", "", ""}).String(), "0");
  EXPECT_EQ(parsedLineTotal(LineInput{"x", "", "", "", "", ""}).String(), "0");
}

TEST(ValidateLine, ReportsTheFirstFailingRuleWithTheLineNumber) {
  struct Case {
    const char *description, *quantity, *price, *discount, *rate;
    const char* error;  // empty: passes
  };
  // The description is checked first, then whether the four numbers can be read, from quantity to
  // tax rate, and their size after that. So 999999999999.991 with a discount of "x" reports the
  // discount, and a price of 1e12 with a discount of 200 reports the price, as size comes before
  // the discount's range. The limits hold for the absolute value, so credits are bound by them
  // too.
  const Case cases[] = {
      {"Work", "1", "10", "", "", ""},
      {"Work", "", "", "", "", ""},
      {"  ", "x", "10", "", "", "line 4: description is required"},
      {"Work", "1,000", "10", "", "", "line 4: quantity \"1,000\" is not a valid number"},
      {"Work", " abc ", "x", "", "", "line 4: quantity \" abc \" is not a valid number"},
      {"Work", "1", "12.3.4", "x", "", "line 4: unit price \"12.3.4\" is not a valid number"},
      {"Work", "1", "1", "ten", "x", "line 4: discount \"ten\" is not a valid number"},
      {"Work", "1", "1", "0", "5%", "line 4: tax rate \"5%\" is not a valid number"},
      {"Work", "999999999999.99", "1", "", "", ""},
      {"Work", "-999999999999.99", "1", "", "", ""},
      {"Work", "999999999999.991", "0", "x", "", "line 4: discount \"x\" is not a valid number"},
      {"Work", "999999999999.991", "0", "", "", "line 4: quantity is too large"},
      {"Work", "-999999999999.991", "0", "", "", "line 4: quantity is too large"},
      {"Work", "1", "1e12", "200", "", "line 4: unit price is too large"},
      {"Work", "1", "1", "0", "", ""},
      {"Work", "1", "1", "100", "", ""},
      {"Work", "1", "1", "100.01", "", "line 4: discount must be between 0 and 100"},
      {"Work", "1", "1", "-1", "", "line 4: discount must be between 0 and 100"},
      {"Work", "1", "1", "", "100", ""},
      {"Work", "1", "1", "", "100.5", "line 4: tax rate must be between 0 and 100"},
      {"Work", "1", "1", "", "-0.01", "line 4: tax rate must be between 0 and 100"},
      {"Work", "999999999999.99", "2", "", "",
       "line 4: line total can't be more than 999999999999.99"},
      {"Work", "999999999999.99", "1", "", "1",
       "line 4: line total can't be more than 999999999999.99"},
      {"Work", "-999999999999.99", "1", "", "1",
       "line 4: line total can't be more than 999999999999.99"},
      // The half-discounted subtotal rounds up to 500000000000 and the full tax doubles it.
      {"Work", "999999999999.99", "1", "50", "100",
       "line 4: line total can't be more than 999999999999.99"},
      {"Work", "999999999999.99", "1", "50", "99.99", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.description) + "|" + c.quantity + "|" + c.price + "|" + c.discount +
                 "|" + c.rate);
    auto r = ValidateLine(4, c.description, c.quantity, c.price, c.discount, c.rate);
    if (*c.error == 0) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      // An unexpected pass ends the test here, as there would be no error to read on the next
      // line.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

// "é" takes two bytes in UTF-8, so 2000 of them make 4000 bytes. The cases below expect that to
// pass, which a limit counted in bytes would not allow.
std::string repeat(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(ValidateLine, RefusesOverlongDescriptionsAndOverPreciseNumbersAfterThePartsOwnChecks) {
  const std::string tooPrecise =
      "has too many digits — at most 40 significant digits and 12 decimal places";
  // Twelve zeros and a 1 after the point, one place more than allowed. Dropping the leading zero
  // with substr(1) and putting "10" in front gives 10.0000000000001, which is within 0 to 100 and
  // so fails on precision alone.
  const std::string thirteenPlaces = "0.0000000000001";
  struct Case {
    std::string description, quantity, price, discount, rate;
    std::string error;  // empty: passes
  };
  // The description's length is checked before the numbers are read, so an overlong one hides a
  // quantity of "x". Precision comes after range: 100.0000000000001 is reported as out of range.
  // Zeros at the end don't count as places, so 1.5 with a long tail of zeros passes, while
  // 0.000000000001 uses all twelve.
  const Case cases[] = {
      {repeat("é", 2000), "1", "1", "", "", ""},
      {"  " + repeat("ж", 2000) + "\n", "1", "1", "", "", ""},  // counted as stored, trimmed
      {repeat("é", 2001), "1", "1", "", "", "line 4: description is longer than 2000 characters"},
      {repeat("é", 2001), "x", "1", "", "", "line 4: description is longer than 2000 characters"},
      {"Work", "1e-99999", "1", "", "", "line 4: quantity " + tooPrecise},
      {"Work", thirteenPlaces, "1", "", "", "line 4: quantity " + tooPrecise},
      {"Work", "0.000000000001", "1", "", "", ""},
      {"Work", "1.5000000000000000000", "1", "", "", ""},
      // Forty digits are far past the money limit, which speaks first.
      {"Work", std::string(41, '1'), "1", "", "", "line 4: quantity is too large"},
      {"Work", "1", "1." + std::string(12, '0') + "1", "", "", "line 4: unit price " + tooPrecise},
      {"Work", "1", "1", "10" + thirteenPlaces.substr(1), "", "line 4: discount " + tooPrecise},
      {"Work", "1", "1", "100.0000000000001", "", "line 4: discount must be between 0 and 100"},
      {"Work", "1", "1", "", "1e-13", "line 4: tax rate " + tooPrecise},
      {"Work", "1", "1", "", "99.999999999999", ""},
  };
  for (const auto& c : cases) {
    // The long texts are cut so that the trace stays readable.
    SCOPED_TRACE(c.description.substr(0, 10) + "|" + c.quantity.substr(0, 20) + "|" + c.price +
                 "|" + c.discount + "|" + c.rate);
    auto r = ValidateLine(4, c.description, c.quantity, c.price, c.discount, c.rate);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
  }

  auto label = ValidateLineSet({LineInput{"Work", "1", "1", "", std::string(200, 'T'), ""},
                                LineInput{"Work", "1", "1", "", std::string(201, 'T'), ""}});
  ASSERT_FALSE(label);
  EXPECT_EQ(label.error().message, "line 2: tax label is longer than 200 characters");
}

TEST(ValidateLineSet, ChecksEachLineThenTheSumOfTheirTotals) {
  const LineInput ok{"Work", "1", "10", "", "", ""};
  const LineInput big{"Big", "600000000000", "1", "", "", ""};
  struct Case {
    std::vector<LineInput> lines;
    const char* error;
  };
  // The sum is judged once all lines are in. 600000000000 twice is over the limit, yet a credit of
  // 300000000000 after them brings the sum to 900000000000 and the set passes. 600000000000 +
  // 399999999999.99 lands exactly on the limit and passes; one cent more fails. A set without
  // lines passes.
  const Case cases[] = {
      {{}, ""},
      {{ok, ok}, ""},
      {{ok, LineInput{"", "1", "1", "", "", ""}}, "line 2: description is required"},
      {{big}, ""},
      {{big, big},
       "invoice total can't be more than 999999999999.99 — split it across several invoices"},
      {{big, big, LineInput{"Credit", "-1", "300000000000", "", "", ""}}, ""},
      {{big, LineInput{"Rest", "399999999999.99", "1", "", "", ""}}, ""},
      {{big, LineInput{"Rest", "400000000000", "1", "", "", ""}},
       "invoice total can't be more than 999999999999.99 — split it across several invoices"},
      // Line checks win over the sum.
      {{big, big, LineInput{"Bad", "x", "1", "", "", ""}},
       "line 3: quantity \"x\" is not a valid number"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto r = ValidateLineSet(cases[i].lines);
    if (*cases[i].error == 0) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, cases[i].error);
    }
  }
}

TEST(InvoiceRecords, DetailTravelsWithTextMoneyNullOptionalsAndArraysForEmptyLists) {
  Detail d;
  d.invoice.id = 7;
  d.invoice.number = "INV-0007";
  d.invoice.total = "1250.5";
  d.invoice.balance = "-3";
  d.invoice.createdAt = "2024-01-01T00:00:00Z";
  json::Json j = d;
  EXPECT_EQ(j["lines"], json::Json::array());
  EXPECT_EQ(j["payments"], json::Json::array());
  EXPECT_EQ(j["invoice"]["total"], "1250.5");
  EXPECT_EQ(j["invoice"]["balance"], "-3");
  EXPECT_TRUE(j["invoice"]["notes"].is_null());
  EXPECT_TRUE(j["invoice"]["footerOverride"].is_null());
  // Checked with contains because a key that is left out differs from one that is there with a
  // null, like notes above.
  EXPECT_FALSE(j["invoice"].contains("createdAt"));
  EXPECT_FALSE(j["invoice"].contains("updatedAt"));

  d.lines.push_back(Line{1, 7, 3, "Work", "1.5", "100", "0", "", "0", "150", "0", "150"});
  d.payments.push_back(
      Payment{2, 7, "2024-02-01", "10.5", "card", std::nullopt, std::nullopt, "t"});
  // Encoded again, as j still holds the record from before the line and the payment were added.
  j = d;
  EXPECT_FALSE(j["lines"][0].contains("position"));
  EXPECT_EQ(j["lines"][0]["lineTotal"], "150");
  EXPECT_EQ(j["lines"][0]["taxLabel"], "");
  EXPECT_EQ(j["payments"][0]["amount"], "10.5");
  EXPECT_EQ(j["payments"][0]["method"], "card");
  EXPECT_TRUE(j["payments"][0]["reference"].is_null());
  EXPECT_FALSE(j["payments"][0].contains("createdAt"));

  // The JSON has no position or createdAt, so this also shows that missing keys don't stop a
  // decode. The null reference comes back as an unset optional.
  auto back = json::Decode<Detail>(j);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->lines.at(0).lineSubtotal, "150");
  EXPECT_EQ(back->payments.at(0).method, "card");
  EXPECT_FALSE(back->payments.at(0).reference);
}

TEST(InvoiceRecords, CreateInputDecodesLenientlyButNamesAFieldOfTheWrongType) {
  // A null status and a missing unitPrice both turn into empty text, and the unknown key is
  // ignored. A decoded input may therefore still lack values that an invoice needs.
  auto in = json::Decode<CreateInput>(json::Json::parse(
      R"({"customerId": 3, "issueDate": "2024-01-01", "status": null, "extra": true,
          "lines": [{"description": "Work", "quantity": "2"}]})"));
  ASSERT_TRUE(in) << in.error().message;
  EXPECT_EQ(in->customerId, 3);
  EXPECT_EQ(in->status, "");
  ASSERT_EQ(in->lines.size(), 1u);
  EXPECT_EQ(in->lines[0].quantity, "2");
  EXPECT_EQ(in->lines[0].unitPrice, "");

  auto nullLines = json::Decode<CreateInput>(json::Json::parse(R"({"lines": null})"));
  ASSERT_TRUE(nullLines);
  EXPECT_TRUE(nullLines->lines.empty());

  // A number is not converted to text: 2 in place of "2" is refused. The path in the message
  // counts items from 0, unlike the line numbers in the validation messages.
  auto numeric = json::Decode<CreateInput>(
      json::Json::parse(R"({"lines": [{"description": "Work", "quantity": 2}]})"));
  ASSERT_FALSE(numeric);
  EXPECT_EQ(numeric.error().message, "field lines: item 0: field quantity: expected text");

  auto payment = json::Decode<PaymentInput>(json::Json::parse(R"({"amount": "10.50"})"));
  ASSERT_TRUE(payment);
  // The exact text is compared: keys in alphabetical order, and fields absent from the input
  // written as "" rather than null.
  EXPECT_EQ(json::Json(*payment).dump(),
            R"({"amount":"10.50","method":"","notes":"","paymentDate":"","reference":""})");

  // A customerId of -1 comes through unchanged, so decoding checks the type and not the range.
  auto filter =
      json::Decode<ListFilter>(json::Json::parse(R"({"customerId": -1, "search": "acme"})"));
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->customerId, -1);
  EXPECT_EQ(filter->search, "acme");
}

}  // namespace
}  // namespace ledgora::invoices
