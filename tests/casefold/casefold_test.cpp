/*
 * Checks case-insensitive search across scripts by folding both sides and looking for one in the
 * other, then checks the folded text itself. The caller folds the search term once, while Contains
 * takes the raw text and a scratch string.
 */
#include "casefold/casefold.h"

#include <string>

#include <gtest/gtest.h>

namespace ledgora::casefold {
namespace {

TEST(CaseFold, TextsThatDifferOnlyInCaseMeetInEveryScript) {
  struct Case {
    const char* script;
    std::string text, search;
    bool found;
  };
  // The literals with \xff are split because C and D are hex digits and would be read as part of
  // the escape.
  const Case cases[] = {
      {"ASCII", "Acme Ltd", "ACME", true},
      {"Latin-1", "ÉMILE ZOLA", "émile", true},
      {"Romanian comma below", "ȘTEFAN ȚEPEȘ", "ștefan țepeș", true},
      {"Romanian, the other way", "ștefan", "ȘTEFAN", true},
      {"Vietnamese", "NGUYỄN VĂN ĐỨC", "nguyễn văn đức", true},
      {"Vietnamese tones", "Trần Thị Hồng", "TRẦN THỊ HỒNG", true},
      {"Armenian", "ԱՐԱՄ ՍԱՐԳՍՅԱՆ", "արամ սարգսյան", true},
      {"Georgian", "ᲗᲑᲘᲚᲘᲡᲘ", "თბილისი", true},
      {"Greek final sigma", "ΟΔΥΣΣΕΥΣ", "οδυσσευς", true},
      {"Cyrillic", "ЖУКОВ", "жуков", true},
      {"sharp s folds to ss", "Straße", "STRASSE", true},
      {"dotted capital I is a plain i", "İSTANBUL", "istanbul", true},
      {"accents are not dropped", "Ștefan", "stefan", false},
      {"invalid bytes pass through",
       "AB\xff"
       "CD",
       "ab\xff"
       "cd",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string scratch;
    EXPECT_EQ(Contains(scratch, c.text, Fold(c.search)), c.found)
        << Fold(c.text) << " | " << Fold(c.search);
  }
}

TEST(CaseFold, FoldedTextIsTheLowerCaseFormAndReusesItsBuffer) {
  EXPECT_EQ(Fold("ȘTEFAN"), "ștefan");
  EXPECT_EQ(Fold("NGUYỄN"), "nguyễn");
  EXPECT_EQ(Fold("ԱՐԱՄ"), "արամ");
  // Unicode's full folding would leave a combining dot after the i. A plain i is expected here.
  EXPECT_EQ(Fold("İzmir"), "izmir");
  EXPECT_EQ(Fold(""), "");
  // A fold that outgrows its first buffer: each ΐ becomes three code points.
  std::string grown;
  for (int i = 0; i < 50; ++i) grown += "ΐ";
  std::string expected;
  // Each expected group takes six bytes, 300 in all.
  for (int i = 0; i < 50; ++i) expected += "ι\u0308\u0301";
  EXPECT_EQ(Fold(grown), expected);

  // The buffer starts longer than the result, so any leftover characters would show.
  std::string out = "left over from a longer row";
  FoldInto(out, "ABC");
  EXPECT_EQ(out, "abc");
  FoldInto(out, "ÀÉ");
  EXPECT_EQ(out, "àé");
}

}  // namespace
}  // namespace ledgora::casefold
