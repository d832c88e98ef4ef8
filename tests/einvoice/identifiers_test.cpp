/*
 * Feeds tables of good and bad input to the functions that check e-invoice identifiers: bank
 * details, country and currency codes, VAT numbers, electronic address schemes, units, VAT
 * categories and exemption codes. Shared templates call a check and compare either the normalised
 * value it returns or its complete error message, so rewording a message in a checker means
 * changing it here too. Some kinds have two levels, a check of the form and a separate lookup in a
 * list, and a code can pass the first and fail the second.
 */
#include "einvoice/identifiers.h"

#include "einvoice/document.h"

#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ledgora::einvoice {
namespace {

// The second string is the exact value the check must return, so input that is already clean
// appears twice.
struct Accepted {
  std::string input;
  std::string normalised;
};

struct Refused {
  std::string input;
  std::string message;
};

// The check is passed in as a function, so one helper serves them all. The ASSERT comes before
// *got because a refusal holds no value; it leaves just this helper, and the next row of the table
// still runs.
template <class Check>
void expectAccepted(Check check, const Accepted& c) {
  SCOPED_TRACE(c.input);
  auto got = check(c.input);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, c.normalised);
}

// Looks at success alone and ignores the returned value. The text after << is evaluated only when
// the expectation fails, so error() isn't read on a success.
template <class Check>
void expectOk(Check check, const std::string& code) {
  SCOPED_TRACE(code);
  auto got = check(code);
  EXPECT_TRUE(got) << got.error().message;
}

// Compares the whole message, not a part of it, and requires the error kind Invalid.
template <class Check>
void expectRefused(Check check, const Refused& c) {
  SCOPED_TRACE(c.input);
  auto got = check(c.input);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, c.message);
  EXPECT_EQ(got.error().kind, ErrorKind::Invalid);
}

TEST(EinvoiceIban, AcceptsRealIbansOfManyCountriesWithoutSpacesAndInCapitals) {
  // Spaces and tabs go, inside and at the ends, and letters become capitals. For the mod-97 check
  // each letter counts as two digits: the Maltese IBAN has 17 digits and 14 letters, which makes a
  // number of 17 + 28 = 45 digits. The remainder therefore has to be worked out piece by piece.
  const Accepted cases[] = {
      {"DE89 3704 0044 0532 0130 00", "DE89370400440532013000"},
      {"GB29 NWBK 6016 1331 9268 19", "GB29NWBK60161331926819"},
      {"fr14 2004 1010 0505 0001 3m02 606", "FR1420041010050500013M02606"},
      {"NL91ABNA0417164300", "NL91ABNA0417164300"},
      {"  BE68 5390 0754 7034\t", "BE68539007547034"},
      {"CH93 0076 2011 6238 5295 7", "CH9300762011623852957"},
      {"AT61 1904 3002 3457 3201", "AT611904300234573201"},
      {"ES91 2100 0418 4502 0005 1332", "ES9121000418450200051332"},
      {"IT60 X054 2811 1010 0000 0123 456", "IT60X0542811101000000123456"},
      {"NO93 8601 1117 947", "NO9386011117947"},
      {"GR16 0110 1250 0000 0001 2300 695", "GR1601101250000000012300695"},
      {"PL61 1090 1014 0000 0712 1981 2874", "PL61109010140000071219812874"},
      // Long ones, with letters that read as two digits each: far beyond 64 bits.
      {"MT84 MALT 0110 0001 2345 MTLC AST0 01S", "MT84MALT011000012345MTLCAST001S"},
      {"lc55 hemm 0001 0001 0012 0012 0002 3015", "LC55HEMM000100010012001200023015"},
      {"RU02 0445 2560 0407 0281 0412 3456 7890 1", "RU0204452560040702810412345678901"},
  };
  for (const auto& c : cases) expectAccepted(CheckIban, c);
}

TEST(EinvoiceIban, RefusesTyposWrongLengthsAndUnknownCountriesAndSaysWhy) {
  const std::string kTypo = "the IBAN's check digits don't match — check it for a typo";
  // In the first typo the last digit goes from 0 to 1. With the first four characters moved to the
  // end, that digit stands for 10^6, which leaves 27 when divided by 97, so the remainder becomes
  // 28 instead of 1. The rows also fix which fault is reported first: "DE" lacks check digits as
  // well but hears about its length, and the IBAN with hyphens hears about its characters although
  // it is also too long.
  const Refused cases[] = {
      {"", "the IBAN is empty"},
      {"   ", "the IBAN is empty"},
      // One character changed or two swapped: only the mod-97 check sees these.
      {"DE89 3704 0044 0532 0130 01", kTypo},
      {"DE89 3704 0044 0532 0103 00", kTypo},
      {"DE88 3704 0044 0532 0130 00", kTypo},
      {"GB29 NWBK 6016 1331 9268 18", kTypo},
      {"FR14 2004 1010 0505 0001 3M02 607", kTypo},
      {"NL91 ABNB 0417 1643 00", kTypo},
      {"CH93 0076 2011 6238 5295 8", kTypo},
      {"LC55 HEMM 0001 0001 0012 0012 0002 3016", kTypo},
      {"MT84 MALT 0110 0001 2345 MTLC AST0 01T", kTypo},
      // 99 leaves the same remainder as 02, but check digits run from 02 to 98.
      {"RU99 0445 2560 0407 0281 0412 3456 7890 1", kTypo},
      {"DE89 3704 0044 0532 0130 0", "an IBAN from DE has 22 characters; this one has 21"},
      {"DE89 3704 0044 0532 0130 000", "an IBAN from DE has 22 characters; this one has 23"},
      {"NO93 8601 1117 9470", "an IBAN from NO has 15 characters; this one has 16"},
      {"US12 3456 7890 1234", "US is not a country that issues IBANs"},
      {"DE89-3704-0044-0532-0130-00", "an IBAN holds only letters and digits"},
      {"DE89 3704 0044 0532 0130 0ü", "an IBAN holds only letters and digits"},
      {"1289 3704 0044 0532 0130 00",
       "an IBAN starts with its two-letter country code, like DE or FR"},
      {"DE", "an IBAN from DE has 22 characters; this one has 2"},
      {"D", "an IBAN starts with its two-letter country code, like DE or FR"},
      {"DEXX 3704 0044 0532 0130 00",
       "the IBAN's third and fourth characters are its check digits and must be digits"},
  };
  for (const auto& c : cases) expectRefused(CheckIban, c);
}

TEST(EinvoiceBic, AcceptsEightAndElevenCharacterBicsNormalised) {
  // An eleven-character BIC keeps its ending, even XXX; it isn't cut down to the eight-character
  // form.
  const Accepted cases[] = {
      {"DEUTDEFF", "DEUTDEFF"},       {"deutdeff500", "DEUTDEFF500"}, {" NWBK GB 2L ", "NWBKGB2L"},
      {"BNPAFRPPXXX", "BNPAFRPPXXX"}, {"UBSWCHZH80A", "UBSWCHZH80A"},
  };
  for (const auto& c : cases) expectAccepted(CheckBic, c);
}

TEST(EinvoiceBic, RefusesWrongLengthsBankCodesAndCountries) {
  // "DEUT-DEFF" has 9 characters, yet the message is about the hyphen, so characters are checked
  // before length. EL is refused as a country here although VAT numbers start with it.
  const Refused cases[] = {
      {"", "the BIC is empty"},
      {"DEUTDEF", "a BIC has 8 or 11 characters; this one has 7"},
      {"DEUTDEFF5", "a BIC has 8 or 11 characters; this one has 9"},
      {"DEUTDEFF5000", "a BIC has 8 or 11 characters; this one has 12"},
      {"DEU1DEFF", "a BIC's first four characters are the bank's code and must be letters"},
      {"DEUTQQFF", "a BIC's fifth and sixth characters are its country code; QQ is not a country"},
      {"DEUTELFF", "a BIC's fifth and sixth characters are its country code; EL is not a country"},
      {"DEUT-DEFF", "a BIC holds only letters and digits"},
  };
  for (const auto& c : cases) expectRefused(CheckBic, c);
}

// The input is taken as it stands: "de" is refused, not turned into capitals as an IBAN or BIC
// would be. Form comes before the list, so "DEU" gets the message about two letters and "QQ" the
// one about unknown codes. EL and XI are prefixes of VAT numbers, accepted by CheckVatId below but
// not here.
TEST(EinvoiceCountry, AcceptsAssignedCodesAndTellsGreecesVatPrefixFromItsCountryCode) {
  for (std::string code : {"DE", "GR", "GB", "CH", "AX", "SS", "ZW", "AD"})
    expectOk(CheckCountry, code);
  const Refused cases[] = {
      {"", "the country code is empty"},
      {"EL", "EL is Greece's VAT prefix, not a country code — Greece's country code is GR"},
      {"XI", "XI is not a country code"},
      {"UK", "UK is not a country code"},
      {"QQ", "QQ is not a country code"},
      {"de", "\"de\" is not a country code: it is two capital letters, like DE"},
      {"DEU", "\"DEU\" is not a country code: it is two capital letters, like DE"},
  };
  for (const auto& c : cases) expectRefused(CheckCountry, c);
}

TEST(EinvoiceVatId, AcceptsEuropeanVatNumbersWithoutSeparatorsAndInCapitals) {
  // Spaces, points and hyphens are dropped. "DE12" passes because just the prefix, the characters
  // and the length are checked, not the pattern or check digits of a country's numbers. In the
  // Swiss number the prefix is CH and the E belongs to the rest, which makes 1 + 9 + 4 = 14
  // characters after it.
  const Accepted cases[] = {
      {"DE123456789", "DE123456789"},
      {"de 123 456 789", "DE123456789"},
      {"EL094259216", "EL094259216"},
      {"XI123456789", "XI123456789"},
      {"FR40303265045", "FR40303265045"},
      {"BE 0123.456.789", "BE0123456789"},
      {"NL123456789B01", "NL123456789B01"},
      {"ESX1234567X", "ESX1234567X"},
      {"ATU12345678", "ATU12345678"},
      {"GB123456789", "GB123456789"},
      {"NO123456789MVA", "NO123456789MVA"},
      {"CHE-123.456.789 MWST", "CHE123456789MWST"},
      {"DE12", "DE12"},
  };
  for (const auto& c : cases) expectAccepted(CheckVatId, c);
}

TEST(EinvoiceVatId, RefusesGreekIsoCodeUnknownPrefixesAndWrongLengths) {
  // Separators go first, so " .- " counts as empty, while a slash isn't a separator and is
  // refused. Capitals come before the prefix check, which is why "gr" gets the Greek message. The
  // counts leave out the prefix, and CH allows 14 where DE allows 12: with the X added, the Swiss
  // number has 15.
  const Refused cases[] = {
      {"", "the VAT number is empty"},
      {" .- ", "the VAT number is empty"},
      {"GR094259216", "Greek VAT numbers start with EL, not GR"},
      {"gr094259216", "Greek VAT numbers start with EL, not GR"},
      {"US123456789",
       "US is not a European VAT prefix: use an EU country's, XI for Northern Ireland, CH, GB or "
       "NO"},
      {"123456789", "a VAT number starts with its two-letter country prefix, like DE or EL"},
      {"DE", "a VAT number from DE has 2 to 12 letters or digits after DE; this one has 0"},
      {"DE1", "a VAT number from DE has 2 to 12 letters or digits after DE; this one has 1"},
      {"DE1234567890123",
       "a VAT number from DE has 2 to 12 letters or digits after DE; this one has 13"},
      {"CHE123456789MWSTX",
       "a VAT number from CH has 2 to 14 letters or digits after CH; this one has 15"},
      {"DE123/456/789", "a VAT number holds only letters and digits"},
  };
  for (const auto& c : cases) expectRefused(CheckVatId, c);
}

TEST(EinvoiceEndpoint, SchemeIsEmOrFourDigitsAndFormatWordsAreTheFourOrNone) {
  for (std::string scheme : {"EM", "0088", "9930", "0204"}) expectOk(CheckEndpointScheme, scheme);
  const std::string schemeMessage =
      "the electronic address scheme is EM for an e-mail address or a four-digit code such as "
      "0088";
  // "em" is refused as it stands; schemes aren't turned into capitals. A wrong length and a wrong
  // character share one message.
  for (std::string scheme : {"", "em", "088", "00880", "EMAIL", "00A8"})
    expectRefused(CheckEndpointScheme, {scheme, schemeMessage});
  // The empty word passes and stands for no format chosen.
  for (std::string word : {"", "facturx", "xrechnung-cii", "xrechnung-ubl", "peppol"})
    expectOk(CheckFormatWord, word);
  expectRefused(CheckFormatWord,
                {"zugferd",
                 "\"zugferd\" is not an e-invoice format: use facturx, xrechnung-cii, "
                 "xrechnung-ubl or peppol"});
}

// The second argument asks for Peppol's shorter list. The lookup has to match a whole code: "0088
// " with its space fails, and so does "00889930", two listed codes run together.
TEST(EinvoiceEndpoint, OnlyListedSchemesAreKnownAndPeppolKnowsFewer) {
  for (std::string scheme : {"0088", "9930", "0204", "0007", "9959"}) {
    EXPECT_TRUE(IsListedEndpointScheme(scheme, false)) << scheme;
    EXPECT_TRUE(IsListedEndpointScheme(scheme, true)) << scheme;
  }
  for (std::string scheme : {"EM", "AN", "0219"}) {
    EXPECT_TRUE(IsListedEndpointScheme(scheme, false)) << scheme;
    EXPECT_FALSE(IsListedEndpointScheme(scheme, true)) << scheme;
  }
  // 9901 and 9955 were withdrawn; a part of a listed code is none.
  for (std::string scheme : {"1234", "9901", "9955", "008", "0088 ", "", "00889930"})
    EXPECT_FALSE(IsListedEndpointScheme(scheme, false)) << scheme;
}

TEST(EinvoiceCurrency, AcceptsIsoCodesInCapitalsOnly) {
  for (std::string code : {"EUR", "USD", "JPY", "CHF", "AED", "ZWL", "XXX"})
    expectOk(CheckCurrency, code);
  for (std::string code : {"eur", "EUX", "EURO", "DEM"}) {
    // The message quotes the code it refuses, so it is built anew for each one. An empty code has
    // its own message and is checked separately.
    expectRefused(
        CheckCurrency,
        {code, fmt::format("\"{}\" is not an ISO 4217 currency code, like EUR or USD", code)});
  }
  expectRefused(CheckCurrency, {"", "the currency code is empty"});
}

// The lookup compares exactly and expects a code in capitals, as CheckVatex returns it.
// "VATEX-EU-132-1Z" has the right form and still isn't listed.
TEST(EinvoiceVatex, OnlyListedCodesAreKnown) {
  for (std::string code : {"VATEX-EU-AE", "VATEX-EU-132-1I", "VATEX-EU-79-C", "VATEX-FR-FRANCHISE"})
    EXPECT_TRUE(IsListedVatex(code)) << code;
  for (std::string code : {"VATEX-EU-132-1Z", "VATEX-EU-13", "VATEX-DE-1", "vatex-eu-ae", ""})
    EXPECT_FALSE(IsListedVatex(code)) << code;
}

// Tests the form alone, so a code passes without being in Units(). Lower case is refused, not
// corrected.
TEST(EinvoiceUnit, AcceptsListedUnitsAndAnyCodeOfTheirForm) {
  for (std::string code : {"C62", "HUR", "PR", "LS", "KWH", "E48", "XPP", "2N", "ZZ"})
    expectOk(CheckUnit, code);
  const Refused cases[] = {
      {"", "the unit is empty"},
      {"hur",
       "\"hur\" is not a unit code: it is 2 or 3 capital letters or digits, like C62 or HUR"},
      {"H", "\"H\" is not a unit code: it is 2 or 3 capital letters or digits, like C62 or HUR"},
      {"HOUR",
       "\"HOUR\" is not a unit code: it is 2 or 3 capital letters or digits, like C62 or HUR"},
      {"H-R",
       "\"H-R\" is not a unit code: it is 2 or 3 capital letters or digits, like C62 or HUR"},
  };
  for (const auto& c : cases) expectRefused(CheckUnit, c);
}

TEST(EinvoiceUnit, TheListHasTheDefaultAndOnlyWellFormedCodesEachOnce) {
  // Holds views, not copies, so the codes' text must outlive the loop for the lookups after it.
  std::set<std::string_view> seen;
  bool hasDefault = false;
  for (const auto& unit : Units()) {
    SCOPED_TRACE(std::string(unit.code));
    EXPECT_TRUE(CheckUnit(unit.code));
    EXPECT_FALSE(unit.name.empty());
    // insert() returns false in second when the code is already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(seen.insert(unit.code).second) << "listed twice";
    hasDefault = hasDefault || unit.code == kDefaultUnit;
  }
  EXPECT_TRUE(hasDefault);
  for (std::string_view code : {"HUR", "DAY", "MON", "KGM", "MTR", "LTR", "H87", "LS"}) {
    EXPECT_TRUE(seen.count(code)) << code;
  }
}

TEST(EinvoiceVatCategory, KnowsTheCategoriesAndWhichNeedAnExemptionReason) {
  struct Case {
    std::string code;
    bool needsReason;
  };
  // Zero-rated Z needs no reason, unlike E, AE, K, G and O.
  const Case cases[] = {
      {"S", false}, {"Z", false}, {"E", true},  {"AE", true}, {"K", true},
      {"G", true},  {"O", true},  {"L", false}, {"M", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto got = CheckVatCategory(c.code);
    EXPECT_TRUE(got) << got.error().message;
    EXPECT_EQ(CategoryNeedsExemptionReason(c.code), c.needsReason);
  }
  // The loop has shown that the nine codes above are accepted. Equal sizes then mean that a
  // category added to VatCategories() fails here until it gets a row and a decision about its
  // reason.
  EXPECT_EQ(std::size(cases), VatCategories().size());
  for (std::string code : {"", "s", "X", "AA", "VAT"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(CheckVatCategory(code));
    // An unknown code gives a plain false, the same answer as S, so callers learn that a code is
    // wrong from CheckVatCategory alone.
    EXPECT_FALSE(CategoryNeedsExemptionReason(code));
  }
  EXPECT_EQ(CheckVatCategory("X").error().message,
            "\"X\" is not a VAT category: use S, Z, E, AE, K, G, O, L or M");
}

TEST(EinvoiceVatex, AcceptsWellFormedCodesInCapitalsAndRefusesTheRest) {
  const Accepted accepted[] = {
      {"VATEX-EU-AE", "VATEX-EU-AE"},
      {" vatex-eu-ic ", "VATEX-EU-IC"},
      {"VATEX-EU-79-C", "VATEX-EU-79-C"},
      {"VATEX-EU-132-1A", "VATEX-EU-132-1A"},
      {"VATEX-FR-FRANCHISE", "VATEX-FR-FRANCHISE"},
  };
  for (const auto& c : accepted) expectAccepted(CheckVatex, c);
  auto notACode = [](std::string shown) {
    return "\"" + shown +
           "\" is not an exemption reason code: it reads like VATEX-EU-IC or VATEX-EU-79-C";
  };
  // Spaces around a code are trimmed, as the accepted " vatex-eu-ic " shows, but one inside it is
  // an error, unlike in an IBAN. After VATEX come exactly two letters and then at least one more
  // part, with no empty part between hyphens or at the end.
  const Refused refused[] = {
      {"", "the exemption reason code is empty"},
      {"EU-IC", notACode("EU-IC")},
      {"VATEX-", notACode("VATEX-")},
      {"VATEX-EU", notACode("VATEX-EU")},
      {"VATEX-EU-", notACode("VATEX-EU-")},
      {"VATEX-EUR-IC", notACode("VATEX-EUR-IC")},
      {"VATEX-E1-IC", notACode("VATEX-E1-IC")},
      {"VATEX-EU--IC", notACode("VATEX-EU--IC")},
      {"VATEX-EU-IC-", notACode("VATEX-EU-IC-")},
      {"VATEX-EU-I C", notACode("VATEX-EU-I C")},
  };
  for (const auto& c : refused) expectRefused(CheckVatex, c);
  // Ties the list to the form check: a listed code must pass and come back unchanged, or a code
  // chosen from the list could be refused later.
  for (const auto& listed : VatexCodes()) {
    SCOPED_TRACE(std::string(listed.code));
    auto got = CheckVatex(listed.code);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, listed.code);
  }
}

}  // namespace
}  // namespace ledgora::einvoice
