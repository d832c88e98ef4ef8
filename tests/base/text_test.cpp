/*
 * Holds the text helpers to literal expected results for quoting, trimming, strict integer parsing
 * and UTF-8 decoding. The last test walks byte strings with NextCodePoint and then requires
 * IsValidUtf8 and CodePointCount to agree with that reading. Non-ASCII input is written as byte
 * escapes, so the encoding of the source has no influence.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace ledgora::text {
namespace {

TEST(QuoteTest, EscapesQuotesBackslashesAndUnprintables) {
  // The NUL case gives its length, 5 for "nul", the NUL and "x", because a string built from the
  // bare literal would end at the NUL. Valid UTF-8 passes through unescaped; a lone 0xFF does not.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad\xFF", R"("bad\xff")"},
      {"", "\"\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Quote(in), out);
}

TEST(TrimTest, RemovesUnicodeWhiteSpaceOnBothEnds) {
  EXPECT_EQ(Trim("  a b \t\n"), "a b");
  EXPECT_EQ(Trim("\xC2\xA0name\xE3\x80\x80"), "name");  // no-break space, ideographic space
  EXPECT_EQ(Trim("\xE2\x80\x83x"), "x");                // em space
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xFF "), "\xFF");
  EXPECT_EQ(OptionalText("  "), std::nullopt);
  EXPECT_EQ(OptionalText(" x "), "x");
}

TEST(ParseIntTest, AcceptsASignAndDigitsOnly) {
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt("-7"), -7);
  EXPECT_EQ(ParseInt("+7"), 7);
  // No white space is skipped, and twenty nines overflow 64 bits, which gives no value instead of
  // a clamped one.
  for (const char* bad : {"", "+", "-", "+-1", "1.0", " 1", "1e3", "99999999999999999999"}) {
    EXPECT_EQ(ParseInt(bad), std::nullopt) << bad;
  }
}

TEST(CodePointTest, CountsCharactersNotBytes) {
  EXPECT_EQ(CodePointCount("abc"), 3u);
  EXPECT_EQ(CodePointCount("\xCE\xB1\xCE\xB2"), 2u);  // Greek alpha beta
  EXPECT_EQ(CodePointCount("\xF0\x9F\x98\x80"), 1u);  // emoji
  EXPECT_EQ(CodePointCount("a\xFF"), 2u);
  EXPECT_TRUE(IsValidUtf8("\xCE\xB1"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
}

TEST(CodePointTest, MalformedSequencesReadAsOneReplacementMarkPerByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string read;
  };
  const Case cases[] = {
      {"two-byte", "a\xC3\xA9", U"a\u00E9"},
      {"four-byte, the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"overlong slash", "\xC0\xAF!", U"\uFFFD\uFFFD!"},
      {"overlong three-byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte", "\xF0\x80\x80\xAF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80x", U"\uFFFD\uFFFD\uFFFDx"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"stray continuation", "\x80z", U"\uFFFDz"},
      {"cut short at the end", "ok\xE2\x82", U"ok\uFFFD\uFFFD"},
      {"cut short by a letter",
       "\xE2\x82"
       "A",
       U"\uFFFD\uFFFDA"},
  };
  for (const Case& c : cases) {
    std::u32string read;
    // NextCodePoint moves i itself, so the loop ends only because even a malformed byte advances
    // it.
    for (size_t i = 0; i < c.bytes.size();) read += NextCodePoint(c.bytes, i);
    EXPECT_EQ(read, c.read) << c.name;
    // This works as long as no case holds a properly encoded U+FFFD, which would be valid yet look
    // like a failure.
    bool valid = read.find(U'\uFFFD') == std::u32string::npos;
    EXPECT_EQ(IsValidUtf8(c.bytes), valid) << c.name;
    EXPECT_EQ(CodePointCount(c.bytes), c.read.size()) << c.name;
  }
}

}  // namespace
}  // namespace ledgora::text
