/*
 * Checks how an address turns into printed text: one field with more than white space makes the
 * structured fields win, otherwise the free text passes through byte for byte.
 */
#include <string>

#include <gtest/gtest.h>

#include "postal/postal.h"

namespace ledgora::postal {
namespace {

TEST(PostalPrintedText, FreeTextPrintsUnchangedWhenNoFieldIsFilled) {
  const std::string freeTexts[] = {"", "  1 Example Street\nSample City  \n", "Line\r\nTwo\t"};
  for (const auto& freeText : freeTexts) {
    EXPECT_EQ(PrintedText({}, freeText), freeText);
    EXPECT_EQ(PrintedText({.street = " ", .country = "\t"}, freeText), freeText);
  }
}

TEST(PostalPrintedText, StructuredFieldsPrintInOrderLeavingBlankOnesOut) {
  struct Case {
    Address address;
    std::string printed;
  };
  // Postcode and city share a line, and a lone "1010" gets no stray space. Values are trimmed,
  // "fr" is matched regardless of case, and the unassigned "ZZ" prints as it is.
  const Case cases[] = {
      {{"Hauptstraße 1", "Hinterhaus", "10115", "Berlin", "Berlin", "DE"},
       "Hauptstraße 1\nHinterhaus\n10115 Berlin\nBerlin\nGermany"},
      {{.street = " 5 Rue X ", .city = "Lyon", .country = "fr"}, "5 Rue X\nLyon\nFrance"},
      {{.postcode = "1010"}, "1010"},
      {{.country = "GR"}, "Greece"},
      {{.city = "La Paz", .country = "BO"}, "La Paz\nBolivia"},
      {{.country = "ZZ"}, "ZZ"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(IsStructured(c.address));
    EXPECT_EQ(PrintedText(c.address, "old free text"), c.printed);
  }
}

TEST(PostalCountryName, NamesEveryAssignedCodeAndEchoesOthers) {
  EXPECT_EQ(CountryName("DE"), "Germany");
  EXPECT_EQ(CountryName("AD"), "Andorra");
  EXPECT_EQ(CountryName("ZW"), "Zimbabwe");
  EXPECT_EQ(CountryName("KR"), "South Korea");
  // Greece is assigned GR; EL is its VAT prefix, so it comes back unchanged.
  EXPECT_EQ(CountryName("EL"), "EL");
  EXPECT_EQ(CountryName(""), "");
}

}  // namespace
}  // namespace ledgora::postal
