/*
 * Checks the form of typed bank, country, VAT and address-scheme codes against constant tables and
 * check-digit arithmetic. CheckIban, CheckBic and CheckVatId first strip separators and capitalize
 * through compact, then run their tests in order and hand back the cleaned text, which is the form
 * to keep. CheckCountry and CheckEndpointScheme judge the code exactly as it stands and return
 * only a status. The first failed test decides the message, and every refusal goes through
 * invalid, which gives it its error kind.
 */
#include "einvoice/identifiers.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::einvoice {
namespace {

// Every officially assigned ISO 3166-1 alpha-2 code, sorted.
constexpr std::string_view kCountries[] = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ",
    "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ", "BR", "BS",
    "BT", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN",
    "CO", "CR", "CU", "CV", "CW", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE",
    "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "GA", "GB", "GD", "GE", "GF",
    "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK", "HM",
    "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IM", "IN", "IO", "IQ", "IR", "IS", "IT", "JE", "JM",
    "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LB", "LC",
    "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH", "MK",
    "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA",
    "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF", "PG",
    "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU", "RW",
    "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "SS",
    "ST", "SV", "SX", "SY", "SZ", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM", "TN", "TO",
    "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE", "VG", "VI",
    "VN", "VU", "WF", "WS", "YE", "YT", "ZA", "ZM", "ZW",
};

struct IbanCountry {
  std::string_view country;
  // Counts the whole IBAN, country code and check digits included: 22 for DE leaves 18 characters
  // after those first four.
  int length;
};

// IBAN lengths from the registry, sorted by country; XK (Kosovo) issues IBANs
// without an assigned ISO code.
constexpr IbanCountry kIbanLengths[] = {
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
    {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
    {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
    {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26}, {"IT", 27},
    {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20}, {"LU", 20},
    {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20}, {"MR", 27},
    {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24}, {"PL", 28},
    {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24}, {"SC", 31},
    {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25}, {"SV", 28},
    {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20}, {"YE", 30},
};

struct VatPrefix {
  std::string_view prefix;
  // Counts only what follows the two-letter prefix, and is the upper limit; the lower one is the
  // same for every prefix and sits in CheckVatId.
  size_t maxRest;
};

// The EU member states' VAT prefixes (Greece's is EL), Northern Ireland's XI,
// and the neighbours whose numbers appear on European invoices. A Swiss number
// keeps its "E" and its MWST/TVA/IVA suffix ("CHE123456789MWST").
constexpr VatPrefix kVatPrefixes[] = {
    {"AT", 12}, {"BE", 12}, {"BG", 12}, {"CH", 14}, {"CY", 12}, {"CZ", 12}, {"DE", 12}, {"DK", 12},
    {"EE", 12}, {"EL", 12}, {"ES", 12}, {"FI", 12}, {"FR", 12}, {"GB", 12}, {"HR", 12}, {"HU", 12},
    {"IE", 12}, {"IT", 12}, {"LT", 12}, {"LU", 12}, {"LV", 12}, {"MT", 12}, {"NL", 12}, {"NO", 12},
    {"PL", 12}, {"PT", 12}, {"RO", 12}, {"SE", 12}, {"SI", 12}, {"SK", 12}, {"XI", 12},
};

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isUpperAlnum(char c) {
  return isUpper(c) || isDigit(c);
}
// An empty text passes, since no character fails the test, so the callers settle emptiness or
// length first.
bool allOf(std::string_view s, bool (*pred)(char)) {
  return std::all_of(s.begin(), s.end(), pred);
}

bool isAssignedCountry(std::string_view code) {
  // Binary search works only while kCountries stays sorted; a code inserted out of order could go
  // unfound, and make others go unfound too.
  return std::binary_search(std::begin(kCountries), std::end(kCountries), code);
}

// The text in capitals without the separators people type for readability.
std::string compact(std::string_view text, std::string_view separators) {
  std::string out;
  for (char c : text) {
    if (separators.find(c) == std::string_view::npos) out += c;
  }
  return text::ToUpperAscii(out);
}

// ISO 7064 mod 97-10 of the IBAN with its first four characters moved to the
// end and letters read as 10..35; folding digit by digit keeps it small.
int ibanRemainder(std::string_view iban) {
  std::uint32_t rem = 0;
  auto fold = [&rem](char c) {
    if (isDigit(c)) {
      rem = (rem * 10 + static_cast<std::uint32_t>(c - '0')) % 97;
    } else {
      // A letter reads as two decimal digits, hence the factor 100: with a remainder of 5, D
      // counts as 13 and gives 513 mod 97 = 28. As rem stays below 97, no step exceeds 96 × 100 +
      // 35 = 9635, far from overflow.
      rem = (rem * 100 + static_cast<std::uint32_t>(c - 'A' + 10)) % 97;
    }
  };
  // Needs at least four characters, or substr throws; CheckIban calls this only after its length
  // test, whose shortest entry is 15. It also needs capitals and digits only, since fold treats
  // whatever is not a digit as a letter.
  for (char c : iban.substr(4)) fold(c);
  for (char c : iban.substr(0, 4)) fold(c);
  return static_cast<int>(rem);
}

}  // namespace

Result<std::string> CheckIban(std::string_view text) {
  std::string iban = compact(text, " \t");
  if (iban.empty()) return invalid("the IBAN is empty");
  if (!allOf(iban, isUpperAlnum)) return invalid("an IBAN holds only letters and digits");
  if (iban.size() < 2 || !isUpper(iban[0]) || !isUpper(iban[1])) {
    return invalid("an IBAN starts with its two-letter country code, like DE or FR");
  }
  std::string_view country = std::string_view(iban).substr(0, 2);
  auto found = std::find_if(std::begin(kIbanLengths), std::end(kIbanLengths),
                            [&](const IbanCountry& c) { return c.country == country; });
  if (found == std::end(kIbanLengths)) {
    return invalid(fmt::format("{} is not a country that issues IBANs", country));
  }
  // The length is settled before the check digits are read, so the third and fourth characters
  // used below are sure to exist.
  if (iban.size() != static_cast<size_t>(found->length)) {
    return invalid(fmt::format("an IBAN from {} has {} characters; this one has {}", country,
                               found->length, iban.size()));
  }
  if (!isDigit(iban[2]) || !isDigit(iban[3])) {
    return invalid(
        "the IBAN's third and fourth characters are its check digits and must be digits");
  }
  // Check digits are worked out as 98 minus a remainder of 0 to 96, so they run from 02 to 98. The
  // range test is needed beside the remainder: 00, 01 and 99 equal 97, 98 and 02 modulo 97, and
  // would pass the arithmetic in their place.
  int digits = (iban[2] - '0') * 10 + (iban[3] - '0');
  if (digits < 2 || digits > 98 || ibanRemainder(iban) != 1) {
    return invalid("the IBAN's check digits don't match — check it for a typo");
  }
  return iban;
}

Result<std::string> CheckBic(std::string_view text) {
  std::string bic = compact(text, " \t");
  if (bic.empty()) return invalid("the BIC is empty");
  if (!allOf(bic, isUpperAlnum)) return invalid("a BIC holds only letters and digits");
  if (bic.size() != 8 && bic.size() != 11) {
    return invalid(fmt::format("a BIC has 8 or 11 characters; this one has {}", bic.size()));
  }
  // The size is now 8 or 11, so the fixed positions below exist. From the seventh character on,
  // nothing more is asked than the capitals and digits already tested.
  std::string_view view = bic;
  if (!allOf(view.substr(0, 4), isUpper)) {
    return invalid("a BIC's first four characters are the bank's code and must be letters");
  }
  std::string_view country = view.substr(4, 2);
  // XK is admitted by hand, because Kosovo has no assigned code in kCountries but does appear in
  // bank codes, as it does in the IBAN table.
  if (!isAssignedCountry(country) && country != "XK") {
    return invalid(fmt::format(
        "a BIC's fifth and sixth characters are its country code; {} is not a country", country));
  }
  return bic;
}

Status CheckCountry(std::string_view code) {
  if (code.empty()) return invalid("the country code is empty");
  // Nothing is capitalized here, so "de" is refused and not corrected: the function returns a
  // status and has no way to hand back a changed code.
  if (code.size() != 2 || !allOf(code, isUpper)) {
    return invalid(fmt::format("{} is not a country code: it is two capital letters, like DE",
                               text::Quote(code)));
  }
  // EL would fail the table lookup below anyway; testing it first gives whoever mixed up the two
  // Greek codes the right one.
  if (code == "EL") {
    return invalid("EL is Greece's VAT prefix, not a country code — Greece's country code is GR");
  }
  if (!isAssignedCountry(code)) return invalid(fmt::format("{} is not a country code", code));
  return Ok();
}

Status CheckEndpointScheme(std::string_view scheme) {
  if (scheme == "EM" || (scheme.size() == 4 && allOf(scheme, isDigit))) return Ok();
  return invalid(
      "the electronic address scheme is EM for an e-mail address or a four-digit code such as "
      "0088");
}

Result<std::string> CheckVatId(std::string_view text) {
  // Dots and hyphens go as well as blanks, so "CHE-123.456.789 MWST" becomes "CHE123456789MWST".
  std::string vat = compact(text, " \t.-");
  if (vat.empty()) return invalid("the VAT number is empty");
  if (!allOf(vat, isUpperAlnum)) return invalid("a VAT number holds only letters and digits");
  if (vat.size() < 2 || !isUpper(vat[0]) || !isUpper(vat[1])) {
    return invalid("a VAT number starts with its two-letter country prefix, like DE or EL");
  }
  std::string_view prefix = std::string_view(vat).substr(0, 2);
  // GR is not in kVatPrefixes, so this test only replaces the general refusal further down with
  // one that names the right prefix.
  if (prefix == "GR") return invalid("Greek VAT numbers start with EL, not GR");
  auto found = std::find_if(std::begin(kVatPrefixes), std::end(kVatPrefixes),
                            [&](const VatPrefix& p) { return p.prefix == prefix; });
  if (found == std::end(kVatPrefixes)) {
    return invalid(
        fmt::format("{} is not a European VAT prefix: use an EU country's, XI for Northern "
                    "Ireland, CH, GB or NO",
                    prefix));
  }
  // At least two characters are certain by now, so the unsigned subtraction can't wrap.
  // "CHE123456789MWST" has 16 characters, which makes rest 14, exactly the limit for CH.
  size_t rest = vat.size() - 2;
  if (rest < 2 || rest > found->maxRest) {
    return invalid(
        fmt::format("a VAT number from {} has 2 to {} letters or digits after {}; this one has {}",
                    prefix, found->maxRest, prefix, rest));
  }
  return vat;
}

}  // namespace ledgora::einvoice
