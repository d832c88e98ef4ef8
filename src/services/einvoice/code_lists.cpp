/*
 * Checks the codes an invoice carries, such as currency, unit, VAT category, endpoint scheme and
 * exemption reason, and hands out tables of code and description to choose from. The tables are
 * constant arrays returned as spans, so callers may keep those for the life of the program. Longer
 * lists are strings of words searched by inWords. Failed checks answer with ErrorKind::Invalid and
 * a readable message. Units and exemption reasons are checked by shape alone, so codes outside the
 * tables can pass; IsListedVatex is the separate test for membership.
 */
#include "einvoice/identifiers.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "einvoice/currency_codes.h"

namespace ledgora::einvoice {
namespace {

// A selection to offer, not a limit: CheckUnit does not look here.
constexpr Code kUnits[] = {
    {"C62", "one (piece)"}, {"H87", "piece"},         {"HUR", "hour"},
    {"MIN", "minute"},      {"DAY", "day"},           {"WEE", "week"},
    {"MON", "month"},       {"ANN", "year"},          {"KGM", "kilogram"},
    {"GRM", "gram"},        {"TNE", "tonne"},         {"MTR", "metre"},
    {"KMT", "kilometre"},   {"MTK", "square metre"},  {"MTQ", "cubic metre"},
    {"LTR", "litre"},       {"KWH", "kilowatt hour"}, {"SET", "set"},
    {"PR", "pair"},         {"E48", "service unit"},  {"LS", "lump sum"},
};

// Here the table is the limit, since CheckVatCategory accepts nothing else. Its message spells the
// codes out by hand, so a new entry must be added there too.
constexpr Code kVatCategories[] = {
    {"S", "standard rate"},
    {"Z", "zero rated goods"},
    {"E", "exempt from VAT"},
    {"AE", "VAT reverse charge"},
    {"K", "intra-community supply of goods and services"},
    {"G", "free export item, VAT not charged"},
    {"O", "services outside scope of tax"},
    {"L", "Canary Islands general indirect tax"},
    {"M", "tax for production, services and importation in Ceuta and Melilla"},
};

constexpr std::string_view kNeedReason[] = {"E", "AE", "K", "G", "O"};

// Each code here also stands in kListedVatex. Add a new one to both, or a code that is offered
// will fail IsListedVatex.
constexpr Code kVatex[] = {
    {"VATEX-EU-AE", "reverse charge"},
    {"VATEX-EU-IC", "intra-community supply"},
    {"VATEX-EU-G", "export outside the EU"},
    {"VATEX-EU-O", "not subject to VAT"},
    {"VATEX-EU-79-C", "exempt under article 79, point c of Council Directive 2006/112/EC"},
    {"VATEX-EU-132", "exempt under article 132 of Council Directive 2006/112/EC"},
    {"VATEX-EU-143", "exempt under article 143 of Council Directive 2006/112/EC"},
    {"VATEX-EU-148", "exempt under article 148 of Council Directive 2006/112/EC"},
    {"VATEX-EU-151", "exempt under article 151 of Council Directive 2006/112/EC"},
    {"VATEX-EU-309", "exempt under article 309 of Council Directive 2006/112/EC"},
    {"VATEX-EU-D", "intra-community acquisition of second-hand means of transport"},
    {"VATEX-EU-F", "intra-community acquisition of second-hand goods"},
    {"VATEX-EU-I", "intra-community acquisition of works of art"},
    {"VATEX-EU-J", "intra-community acquisition of collectors' items and antiques"},
};

// The CEF lists as the official EN 16931 and Peppol rule files of 2025 hold them.
constexpr std::string_view kPeppolEas =
    "0002 0007 0009 0037 0060 0088 0096 0097 0106 0130 0135 0142 0147 0151 0154 0158 0170 0177 "
    "0183 0184 0188 0190 0191 0192 0193 0194 0195 0196 0198 0199 0200 0201 0202 0203 0204 0205 "
    "0208 0209 0210 0211 0212 0213 0215 0216 0217 0218 0221 0225 0230 0235 0240 0244 9910 9913 "
    "9914 9915 9918 9919 9920 9922 9923 9924 9925 9926 9927 9928 9929 9930 9931 9932 9933 9934 "
    "9935 9936 9937 9938 9939 9940 9941 9942 9943 9944 9945 9946 9947 9948 9949 9950 9951 9952 "
    "9953 9957 9959";
// Accepted only when the caller is not asking for Peppol.
constexpr std::string_view kOnlyEuropeanEas = "0219 0220 0242 0245 0246 0248 AN AQ AS AU EM";

// The pieces join into one string, so each needs its space at the end; without it the last code of
// one piece and the first of the next would fuse and neither would be found.
constexpr std::string_view kListedVatex =
    "VATEX-EU-79-C VATEX-EU-132 VATEX-EU-132-1A VATEX-EU-132-1B VATEX-EU-132-1C VATEX-EU-132-1D "
    "VATEX-EU-132-1E VATEX-EU-132-1F VATEX-EU-132-1G VATEX-EU-132-1H VATEX-EU-132-1I "
    "VATEX-EU-132-1J VATEX-EU-132-1K VATEX-EU-132-1L VATEX-EU-132-1M VATEX-EU-132-1N "
    "VATEX-EU-132-1O VATEX-EU-132-1P VATEX-EU-132-1Q VATEX-EU-135-1 VATEX-EU-143 VATEX-EU-143-1A "
    "VATEX-EU-143-1B VATEX-EU-143-1C VATEX-EU-143-1D VATEX-EU-143-1E VATEX-EU-143-1F "
    "VATEX-EU-143-1FA VATEX-EU-143-1G VATEX-EU-143-1H VATEX-EU-143-1I VATEX-EU-143-1J "
    "VATEX-EU-143-1K VATEX-EU-143-1L VATEX-EU-144 VATEX-EU-146-1E VATEX-EU-159 VATEX-EU-309 "
    "VATEX-EU-148 VATEX-EU-148-A VATEX-EU-148-B VATEX-EU-148-C VATEX-EU-148-D VATEX-EU-148-E "
    "VATEX-EU-148-F VATEX-EU-148-G VATEX-EU-151 VATEX-EU-151-1A VATEX-EU-151-1AA VATEX-EU-151-1B "
    "VATEX-EU-151-1C VATEX-EU-151-1D VATEX-EU-151-1E VATEX-EU-G VATEX-EU-O VATEX-EU-IC "
    "VATEX-EU-AE VATEX-EU-D VATEX-EU-F VATEX-EU-I VATEX-EU-J VATEX-FR-FRANCHISE VATEX-FR-CNWVAT";

// A whole word of a list of words separated by single spaces.
bool inWords(std::string_view words, std::string_view word) {
  // A word with a space inside is refused because it could match two neighbouring entries, as
  // "0002 0007" would.
  if (word.empty() || word.find(' ') != std::string_view::npos) return false;
  // A hit counts only with a space or an end of the list on both sides; otherwise the search
  // resumes one character later. VATEX-EU-13 is found at the start of VATEX-EU-132, but the next
  // character is 2, so it is not a match.
  for (size_t at = words.find(word); at != std::string_view::npos; at = words.find(word, at + 1)) {
    bool starts = at == 0 || words[at - 1] == ' ';
    size_t end = at + word.size();
    if (starts && (end == words.size() || words[end] == ' ')) return true;
  }
  return false;
}

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

bool isUpperAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The comparison is exact, so lower case does not match.
bool isListed(std::span<const Code> list, std::string_view code) {
  return std::any_of(list.begin(), list.end(), [&](const Code& c) { return c.code == code; });
}

}  // namespace

Status CheckCurrency(std::string_view code) {
  if (code.empty()) return invalid("the currency code is empty");
  const auto* end = kCurrencyCodes + kCurrencyCodeCount;
  // Binary search needs kCurrencyCodes in ascending order; an entry out of place could make valid
  // codes fail. Nothing is converted first, so eur is refused where EUR passes.
  if (!std::binary_search(kCurrencyCodes, end, code)) {
    return invalid(
        fmt::format("{} is not an ISO 4217 currency code, like EUR or USD", text::Quote(code)));
  }
  return Ok();
}

// The Peppol list counts in both cases, the other only when peppol is false: 0002 passes either
// way, 0219 only without Peppol.
bool IsListedEndpointScheme(std::string_view scheme, bool peppol) {
  return inWords(kPeppolEas, scheme) || (!peppol && inWords(kOnlyEuropeanEas, scheme));
}

bool IsListedVatex(std::string_view code) {
  return inWords(kListedVatex, code);
}

std::span<const Code> Units() {
  return kUnits;
}

Status CheckUnit(std::string_view code) {
  if (code.empty()) return invalid("the unit is empty");
  // Only the shape is tested: C62 passes, while hur fails on its letters and KILO on its length.
  if (code.size() < 2 || code.size() > 3 || !std::all_of(code.begin(), code.end(), isUpperAlnum)) {
    return invalid(fmt::format(
        "{} is not a unit code: it is 2 or 3 capital letters or digits, like C62 or HUR",
        text::Quote(code)));
  }
  return Ok();
}

std::span<const Code> VatCategories() {
  return kVatCategories;
}

Status CheckVatCategory(std::string_view code) {
  if (code.empty()) return invalid("the VAT category is empty");
  if (!isListed(kVatCategories, code)) {
    return invalid(fmt::format("{} is not a VAT category: use S, Z, E, AE, K, G, O, L or M",
                               text::Quote(code)));
  }
  return Ok();
}

// An unknown code answers false, just as S does, so this does not replace CheckVatCategory.
bool CategoryNeedsExemptionReason(std::string_view code) {
  return std::find(std::begin(kNeedReason), std::end(kNeedReason), code) != std::end(kNeedReason);
}

std::span<const Code> VatexCodes() {
  return kVatex;
}

// Returns the trimmed, upper-case form, which is the one to keep: " vatex-eu-ic " comes back as
// VATEX-EU-IC. Success does not mean the code is listed.
Result<std::string> CheckVatex(std::string_view text) {
  std::string code = text::ToUpperAscii(text::Trim(text));
  if (code.empty()) return invalid("the exemption reason code is empty");
  auto refuse = [&] {
    // Quotes the text in the letter case it was typed in, not the converted code.
    return invalid(fmt::format(
        "{} is not an exemption reason code: it reads like VATEX-EU-IC or VATEX-EU-79-C",
        text::Quote(text::Trim(text))));
  };
  constexpr std::string_view kStart = "VATEX-";
  if (!std::string_view(code).starts_with(kStart)) return refuse();
  std::string_view rest = std::string_view(code).substr(kStart.size());
  size_t hyphen = rest.find('-');
  // The area must be two capitals and then a hyphen: VATEX-EU-79-C leaves EU-79-C, with the hyphen
  // at 2. A missing hyphen gives npos and is refused here too. This test must come first, as it
  // guarantees the characters that the letter check and the cut at 3 rely on.
  if (hyphen != 2 ||
      !std::all_of(rest.begin(), rest.begin() + 2, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return refuse();
  }
  // Each part after the area is one or more capitals or digits.
  std::string_view parts = rest.substr(3);
  // Refuses empty parts: VATEX-EU- has nothing after the area, and VATEX-EU-79--C has a gap. The
  // empty test has to stay first, because front and back are undefined on an empty view.
  if (parts.empty() || parts.front() == '-' || parts.back() == '-' ||
      parts.find("--") != std::string_view::npos) {
    return refuse();
  }
  for (char c : parts) {
    if (c != '-' && !isUpperAlnum(c)) return refuse();
  }
  return code;
}

}  // namespace ledgora::einvoice
