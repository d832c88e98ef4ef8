#pragma once
// Checks of the identifiers and codes a person types for an e-invoice, before
// any of it is written out: bank accounts, bank codes, countries, VAT numbers,
// units, VAT categories and exemption reason codes. Form only; nothing is
// looked up online. Every refusal is ErrorKind::Invalid with a sentence that
// says what to fix.
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::einvoice {

// The IBAN without spaces, in capitals, once its country, its length for that
// country and its check digits hold.
Result<std::string> CheckIban(std::string_view text);

// The BIC without spaces, in capitals: 8 or 11 characters.
Result<std::string> CheckBic(std::string_view text);

// An assigned ISO 3166-1 alpha-2 code in capitals, such as "DE" or "GR".
Status CheckCountry(std::string_view code);

// The scheme of an electronic address: "EM" (e-mail) or a four-digit code of
// the Electronic Address Scheme list, such as 0088 or 9930.
Status CheckEndpointScheme(std::string_view scheme);
// Whether the official rules know the scheme: the EAS list of EN 16931, or
// for Peppol the network's own, shorter list (without EM).
bool IsListedEndpointScheme(std::string_view scheme, bool peppol);

// An ISO 4217 alphabetic currency code in capitals, such as "EUR".
Status CheckCurrency(std::string_view code);

// The VAT number without spaces, dots or hyphens, in capitals: a European VAT
// prefix (EL for Greece, XI for Northern Ireland, and CH, GB, NO) and the
// number after it.
Result<std::string> CheckVatId(std::string_view text);

struct Code {
  std::string_view code;
  std::string_view name;
};

// The units offered first in the editor; C62 ("one") is the default.
std::span<const Code> Units();
inline constexpr std::string_view kDefaultUnit = "C62";
// A listed unit, or any code of the units' form: 2 or 3 capitals or digits.
Status CheckUnit(std::string_view code);

// The VAT category codes of a line or a tax break-down.
std::span<const Code> VatCategories();
Status CheckVatCategory(std::string_view code);
// Exempt, reverse-charged, intra-community, export and out-of-scope lines
// must say why no VAT is charged.
bool CategoryNeedsExemptionReason(std::string_view code);

// Common exemption reason codes, offered first.
std::span<const Code> VatexCodes();
// The code in capitals: "VATEX-", a two-letter area (EU or a country), and
// one or more parts of capitals and digits, joined by hyphens.
Result<std::string> CheckVatex(std::string_view text);
// Whether a code in capitals is on the VATEX list the official rules check.
bool IsListedVatex(std::string_view code);

}  // namespace ledgora::einvoice
