#include "paymentcode/paymentcode.h"

#include <vector>

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::paymentcode {
namespace {

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ISO 7064 mod 97-10 over text of digits and capitals, letters read as
// 10…35, without ever holding the whole number.
int mod97(std::string_view text) {
  int rest = 0;
  for (char c : text) {
    int value = isAsciiDigit(c) ? c - '0' : c - 'A' + 10;
    rest = (value >= 10 ? rest * 100 : rest * 10) + value;
    rest %= 97;
  }
  return rest;
}

// One line of the code: line breaks and other control characters would move
// the fields after them, so they become spaces; then at most `max` code
// points, cut where a code point ends, and trimmed.
std::string fieldText(std::string_view s, size_t max) {
  std::string line(text::Trim(s));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  std::string_view rest = text::Trim(line);
  size_t end = 0;
  for (size_t count = 0; end < rest.size() && count < max; ++count) {
    char32_t cp;
    size_t len = text::DecodeUtf8(rest, end, cp);
    end += len == 0 ? 1 : len;
  }
  return text::TrimCopy(rest.substr(0, end));
}

const decimal::Decimal& smallest() {
  static const decimal::Decimal value(1, -2);
  return value;
}

const decimal::Decimal& largest() {
  static const decimal::Decimal value(99999999999, -2);
  return value;
}

tl::unexpected<Error> refuse(std::string reason) {
  return Fail(std::move(reason), ErrorKind::Invalid);
}

}  // namespace

std::optional<std::string> CreditorReference(std::string_view invoiceNumber) {
  std::string reference;
  for (char c : invoiceNumber) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (isAsciiDigit(c)) reference += c;
    if (isAsciiLetter(c)) reference += static_cast<char>(c & ~0x20);
  }
  if (reference.empty() || reference.size() > kMaxReferenceCharacters) return std::nullopt;
  int check = 98 - mod97(reference + "RF00");
  return fmt::format("RF{:02}{}", check, reference);
}

Status Due(const Payment& payment) {
  if (payment.currency != "EUR") {
    return refuse(fmt::format("the invoice is in {}, and a payment code is only for euros",
                              payment.currency.empty() ? "no currency" : payment.currency));
  }
  if (payment.iban.empty()) return refuse("no IBAN is set for payments");
  if (text::Trim(payment.accountHolder).empty()) return refuse("no account holder's name is set");
  if (!text::IsValidUtf8(payment.accountHolder) || !text::IsValidUtf8(payment.invoiceNumber)) {
    return refuse("the account holder's name or the invoice number is not valid UTF-8");
  }
  auto due = payment.amountDue.Round(2);
  if (due < smallest()) return refuse("nothing is due on the invoice");
  if (due > largest()) {
    return refuse(fmt::format("the amount due, {}, is more than a payment code may ask for",
                              due.StringFixed(2)));
  }
  return Ok();
}

Result<std::string> EpcPayload(const Payment& payment) {
  TRY(Due(payment));
  auto reference = CreditorReference(payment.invoiceNumber);
  std::vector<std::string> fields = {
      "BCD",
      "002",
      "1",
      "SCT",
      payment.bic,
      fieldText(payment.accountHolder, kMaxNameCharacters),
      payment.iban,
      "EUR" + payment.amountDue.Round(2).StringFixed(2),
      "",  // purpose
      reference.value_or(""),
      reference ? "" : fieldText(payment.invoiceNumber, kMaxRemittanceCharacters),
      "",  // beneficiary-to-originator information
  };
  // A reader counts lines, so empty fields keep their place; but nothing may
  // follow the last filled one.
  while (fields.back().empty()) fields.pop_back();
  std::string payload = fields.front();
  for (size_t i = 1; i < fields.size(); ++i) payload += "\n" + fields[i];
  if (payload.size() > kMaxPayloadBytes) {
    return refuse(
        fmt::format("the payment code's text would be {} bytes, more than the {} a code holds",
                    payload.size(), kMaxPayloadBytes));
  }
  return payload;
}

}  // namespace ledgora::paymentcode
