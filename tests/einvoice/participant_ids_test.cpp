/*
 * Checks participant IDs against the rule of their scheme, with valid numbers that must pass and
 * near misses that must fail with a message describing what the scheme expects.
 */
#include "einvoice/participant_ids.h"

#include <gtest/gtest.h>

namespace ledgora::einvoice {
namespace {

struct Id {
  const char* scheme;
  const char* id;
};

TEST(EinvoiceParticipantId, AcceptsRealNumbersOfEachCheckedSchemeAndAnyIdOfOthers) {
  // For the first GLN the digits before the last are weighted 1, 3, 1, 3 and so on, giving 4 + 1 +
  // 3 + 2 + 9 + 4 + 15 = 38, and the last digit, 2, fills that up to 40.
  const Id cases[] = {
      {"0088", "4000001123452"},     {"0088", "5790000435975"}, {"0192", "923609016"},
      {"0184", "DK12345678"},        {"0208", "0403170701"},    {"0208", "0202239951"},
      {"0007", "5560360793"},        {"0151", "51824753556"},   {"9930", "DE123456789"},
      {"0204", "04011000-12345-03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + ":" + c.id);
    auto got = CheckParticipantId(c.scheme, c.id);
    EXPECT_TRUE(got) << got.error().message;
  }
}

TEST(EinvoiceParticipantId, RefusesATypoOrTheWrongLengthSayingWhatTheSchemesIdsLookLike) {
  struct Refused {
    Id id;
    const char* message;
  };
  // A typo and a wrong length get the same message, because it describes the form as a whole.
  // Under 0208 the last two digits are 97 minus the remainder of the first eight: 04031707 leaves
  // 96, so 01 fits and 02 is refused. The Danish number has its 8 digits and fails for want of DK.
  const Refused cases[] = {
      {{"0088", "4000001123453"},
       "under scheme 0088 it is a GLN: all digits, the last one checking the others"},
      {{"0088", "40000011234A2"},
       "under scheme 0088 it is a GLN: all digits, the last one checking the others"},
      {{"0192", "923609017"},
       "under scheme 0192 it is a Norwegian organisation number: 9 digits, the last one "
       "checking the others"},
      {{"0192", "92360901"},
       "under scheme 0192 it is a Norwegian organisation number: 9 digits, the last one "
       "checking the others"},
      {{"0184", "12345678"}, "under scheme 0184 it is a Danish CVR number: DK and 8 digits"},
      {{"0208", "0403170702"},
       "under scheme 0208 it is a Belgian enterprise number: 10 digits, the last two checking "
       "the others"},
      {{"0007", "5560360794"},
       "under scheme 0007 it is a Swedish organisation number: 10 digits, the last one checking "
       "the others"},
      {{"0151", "51824753557"},
       "under scheme 0151 it is an Australian Business Number: 11 digits, the first two checking "
       "the others"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id.scheme) + ":" + c.id.id);
    auto got = CheckParticipantId(c.id.scheme, c.id.id);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.message);
    EXPECT_EQ(got.error().kind, ErrorKind::Invalid);
  }
}

}  // namespace
}  // namespace ledgora::einvoice
