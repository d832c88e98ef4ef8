#include <string>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "paymentcode/paymentcode.h"

namespace ledgora::paymentcode {
namespace {

decimal::Decimal amount(std::string_view text) {
  return *decimal::Parse(text);
}

Payment euroInvoice() {
  return Payment{"EUR",         "DE89370400440532013000", "COBADEFFXXX",
                 "Muster GmbH", amount("12.34"),          "INV-0042"};
}

// ISO 11649's own validity rule, done with a whole big integer: the first
// four characters moved to the end, letters as 10…35, the number mod 97 is 1.
bool validReference(const std::string& reference) {
  std::string rearranged = reference.substr(4) + reference.substr(0, 4);
  std::string digits;
  for (char c : rearranged) {
    digits += c >= 'A' && c <= 'Z' ? std::to_string(c - 'A' + 10) : std::string(1, c);
  }
  return mpz_class(digits, 10) % 97 == 1;
}

TEST(CreditorReference, IsRfCheckDigitsAndTheNumbersLettersAndDigits) {
  struct Case {
    std::string number;
    std::string reference;
  };
  const Case cases[] = {
      // The example printed in EPC069-12.
      {"5390 0754 7034", "RF18539007547034"},
      {"INV-0042", "RF97INV0042"},
      {"inv/2027/7", "RF41INV20277"},
      {"000000000000000000001", "RF74000000000000000000001"},  // 21 characters: the most
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    auto got = CreditorReference(c.number);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.reference);
    EXPECT_TRUE(validReference(*got));
    EXPECT_LE(got->size(), 25u);
  }
}

TEST(CreditorReference, IsNothingWhenNoReferenceCanStandForTheNumber) {
  const std::string numbers[] = {
      "", "#-/ .",
      "0000000000000000000001A",  // 22 letters and digits
      "RÉ-12",                    // dropping the É would name another invoice
  };
  for (const auto& number : numbers) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(CreditorReference(number));
  }
}

// So the independent check above can tell a wrong reference from a right one.
TEST(CreditorReference, AReferenceWithAnyCharacterChangedFailsTheCheck) {
  auto reference = *CreditorReference("INV0042");
  for (size_t i = 4; i < reference.size(); ++i) {
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
      if (c == reference[i]) continue;
      std::string changed = reference;
      changed[i] = c;
      EXPECT_FALSE(validReference(changed)) << changed;
    }
  }
}

TEST(EpcPayload, WritesTheFieldsOnePerLineWithNothingAfterTheLastFilledOne) {
  const std::string name90 =
      "Société Générale d'Équipements Électriques et Mécaniques de Précision Industrielles à Lyon";
  ASSERT_EQ(text::CodePointCount(name90), 90u);
  struct Case {
    std::string label;
    Payment payment;
    std::string payload;
  };
  auto with = [](auto change) {
    Payment p = euroInvoice();
    change(p);
    return p;
  };
  const Case cases[] = {
      {"a plain amount with a creditor reference", euroInvoice(),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster "
       "GmbH\nDE89370400440532013000\nEUR12.34\n\nRF97INV0042"},
      {"the largest amount", with([](Payment& p) { p.amountDue = amount("999999999.99"); }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster GmbH\nDE89370400440532013000\nEUR999999999.99\n\n"
       "RF97INV0042"},
      {"the smallest amount, rounded to cents",
       with([](Payment& p) { p.amountDue = amount("0.005"); }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster "
       "GmbH\nDE89370400440532013000\nEUR0.01\n\nRF97INV0042"},
      {"a whole amount", with([](Payment& p) { p.amountDue = amount("1500"); }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster GmbH\nDE89370400440532013000\nEUR1500.00\n\n"
       "RF97INV0042"},
      {"a long name cut to 70 characters where one ends, and trimmed",
       with([&](Payment& p) { p.accountHolder = "  " + name90; }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\n"
       "Société Générale d'Équipements Électriques et Mécaniques de Précision\n"
       "DE89370400440532013000\nEUR12.34\n\nRF97INV0042"},
      {"a number that makes no reference goes as text",
       with([](Payment& p) { p.invoiceNumber = " #/# "; }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster GmbH\nDE89370400440532013000\nEUR12.34\n\n\n#/#"},
      {"an accented number goes as text", with([](Payment& p) { p.invoiceNumber = "RÉ-12"; }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster GmbH\nDE89370400440532013000\nEUR12.34\n\n\nRÉ-12"},
      {"line breaks in a field become spaces, so the fields after keep their lines",
       with([](Payment& p) {
         p.accountHolder = "Muster\nGmbH";
         p.invoiceNumber = "#\r\n#";
       }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster GmbH\nDE89370400440532013000\nEUR12.34\n\n\n#  #"},
      {"no BIC keeps its empty line", with([](Payment& p) { p.bic = ""; }),
       "BCD\n002\n1\nSCT\n\nMuster GmbH\nDE89370400440532013000\nEUR12.34\n\nRF97INV0042"},
      {"no invoice number ends at the amount", with([](Payment& p) { p.invoiceNumber = ""; }),
       "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMuster GmbH\nDE89370400440532013000\nEUR12.34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = EpcPayload(c.payment);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.payload);
  }
}

TEST(EpcPayload, CutsTheNameAtACodePointBoundaryNeverInsideOne) {
  // 69 letters then a two-byte one: the cut keeps it whole.
  Payment p = euroInvoice();
  p.accountHolder = std::string(69, 'a') + "éé";
  auto got = EpcPayload(p);
  ASSERT_TRUE(got) << got.error().message;
  auto name = got->substr(got->find("\n", 20) + 1);
  name = name.substr(0, name.find('\n'));
  EXPECT_EQ(name, std::string(69, 'a') + "é");
  EXPECT_TRUE(text::IsValidUtf8(*got));
}

TEST(EpcPayload, RemittanceTextIsCutTo140Characters) {
  Payment p = euroInvoice();
  p.invoiceNumber = std::string(150, '-');
  auto got = EpcPayload(p);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->substr(got->rfind('\n') + 1), std::string(140, '-'));
}

TEST(EpcPayload, RefusesTextLongerThanACodeHolds) {
  Payment p = euroInvoice();
  p.accountHolder = std::string(70, 'x');
  p.invoiceNumber = "€" + std::string(139, '/');  // 141 bytes: fits
  ASSERT_TRUE(EpcPayload(p));
  p.accountHolder = "";
  for (int i = 0; i < 70; ++i) p.accountHolder += "€";  // 210 bytes
  auto got = EpcPayload(p);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrorKind::Invalid);
  EXPECT_NE(got.error().message.find("more than the 331"), std::string::npos)
      << got.error().message;
}

TEST(Due, RefusesInvoicesThatCannotCarryACodeAndSaysWhy) {
  struct Case {
    std::string label;
    void (*change)(Payment&);
    std::string reason;
  };
  const Case cases[] = {
      {"another currency", [](Payment& p) { p.currency = "USD"; },
       "the invoice is in USD, and a payment code is only for euros"},
      {"no IBAN", [](Payment& p) { p.iban = ""; }, "no IBAN is set for payments"},
      {"no name", [](Payment& p) { p.accountHolder = "  "; }, "no account holder's name is set"},
      {"nothing due", [](Payment& p) { p.amountDue = decimal::Zero(); },
       "nothing is due on the invoice"},
      {"less than a cent", [](Payment& p) { p.amountDue = amount("0.0049"); },
       "nothing is due on the invoice"},
      {"overpaid", [](Payment& p) { p.amountDue = amount("-5"); }, "nothing is due on the invoice"},
      {"over the limit", [](Payment& p) { p.amountDue = amount("999999999.995"); },
       "the amount due, 1000000000.00, is more than a payment code may ask for"},
      {"broken UTF-8", [](Payment& p) { p.accountHolder = "M\xC3"; },
       "the account holder's name or the invoice number is not valid UTF-8"},
  };
  ASSERT_TRUE(Due(euroInvoice()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Payment p = euroInvoice();
    c.change(p);
    auto due = Due(p);
    ASSERT_FALSE(due);
    EXPECT_EQ(due.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(due.error().message, c.reason);
    auto payload = EpcPayload(p);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().message, c.reason);
  }
}

}  // namespace
}  // namespace ledgora::paymentcode
