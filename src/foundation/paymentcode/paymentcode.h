#pragma once
// The text of the EPC payment code (EPC069-12 version 002) that a banking app
// scans to fill in a SEPA credit transfer, and the ISO 11649 creditor
// reference it carries. No I/O: the caller checks the IBAN and BIC first.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "decimal/decimal.h"

namespace ledgora::paymentcode {

// What a code can hold at most, in bytes, so it stays readable at level M.
inline constexpr size_t kMaxPayloadBytes = 331;
inline constexpr size_t kMaxNameCharacters = 70;
inline constexpr size_t kMaxRemittanceCharacters = 140;
// "RF", two check digits and at most 21 letters and digits.
inline constexpr size_t kMaxReferenceCharacters = 21;

// "RF" + check digits + the invoice number's ASCII letters (in capitals)
// and digits, the rest dropped ("INV-0042" → "RF97INV0042"). Nothing when no
// reference can stand for the number: no letters or digits, more than 21 of
// them, or a letter outside A–Z (dropping it would name another invoice).
std::optional<std::string> CreditorReference(std::string_view invoiceNumber);

struct Payment {
  std::string currency;  // ISO 4217 code of the invoice
  // Already checked: capitals without spaces; empty when none is set.
  std::string iban;
  std::string bic;  // already checked; may be empty
  std::string accountHolder;
  decimal::Decimal amountDue;
  std::string invoiceNumber;
};

// Ok when the invoice should carry a code: in euros, with an IBAN, an
// account holder and an amount due from 0.01 to 999,999,999.99 (after
// rounding to cents); otherwise fails with ErrorKind::Invalid and the reason
// in words.
Status Due(const Payment& payment);

// The code's text, lines separated by LF: BCD, 002, 1 (UTF-8), SCT, the BIC,
// the account holder (cut to 70 characters), the IBAN, "EUR" and the amount
// with two decimals, the purpose (empty), then either the creditor reference
// or the invoice number as text (at most 140 characters), and the
// beneficiary-to-originator information (empty). Empty fields before the
// last filled one stay as empty lines; nothing follows the last filled one.
// A line break inside a field becomes a space, so it can't shift the others.
// Fails as Due does, and when the text would exceed 331 bytes.
Result<std::string> EpcPayload(const Payment& payment);

}  // namespace ledgora::paymentcode
