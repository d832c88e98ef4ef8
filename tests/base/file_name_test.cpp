/*
 * Checks how text typed by a user becomes a file name, and how file chooser patterns are made to
 * ignore case. SafePart replaces or drops characters, Compose fits prefix, part and suffix into a
 * byte limit by shortening only the part, and AnyCaseGlob rewrites a pattern whose result is tried
 * against the real fnmatch.
 */
#include <fnmatch.h>

#include <tuple>

#include <gtest/gtest.h>

#include "base/file_name.h"
#include "base/text.h"

namespace ledgora::filename {
namespace {

TEST(FileNameTest, UnsafeCharactersBecomeUnderscoresAndControlsAreDropped) {
  // Characters have to be judged whole, not by byte: the dropped U+0085 and the kept U+00A0 both
  // start with the byte C2.
  const std::pair<std::string, std::string> cases[] = {
      {"INV/2026:7", "INV_2026_7"},
      {"A&B Ltd", "A_B Ltd"},
      {"A&B: Ltd", "A_B_ Ltd"},
      {"<>:\"/\\|?*&^%", "____________"},
      {"Ünïcode #1 (x).", "Ünïcode #1 (x)."},
      {"Acme\nLtd\r\n", "AcmeLtd"},
      {std::string("tab\there\x01\x1f\x7f!"), "tabhere!"},
      {"C1\xC2\x85next\xC2\xA0nbsp", "C1next\xC2\xA0nbsp"},  // NEL goes, no-break space stays
      {"東京都 & Σ", "東京都 _ Σ"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(SafePart(in), want) << in;
}

TEST(FileNameTest, LongNamesAreCutOnACharacterBoundaryKeepingTheEnds) {
  const char* letters[] = {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ"};
  std::string greek;
  for (int i = 0; i < 199; ++i) greek += letters[i % 10];
  // 199 characters would pass a limit of 200 counted in characters, but at two bytes each they
  // take 398, so this name is cut only if bytes are counted.
  ASSERT_EQ(text::CodePointCount(greek), 199u);
  ASSERT_EQ(greek.size(), 398u);
  struct Case {
    std::string prefix, part, suffix;
  };
  const Case cases[] = {
      {"Statement ", greek, " 2026-01-01 to 2026-03-31.pdf"},
      {"", greek, ".pdf"},
      {"", std::string(300, 'x'), ".pdf"},
      {"", std::string(197, 'x') + "€", ".pdf"},  // the euro sign would end past the limit
      {"", "東京" + std::string(250, 'y'), ".pdf"},
  };
  for (const auto& c : cases) {
    auto name = Compose(c.prefix, c.part, c.suffix);
    EXPECT_LE(name.size(), kMaxBytes) << name;
    // A UTF-8 character has at most four bytes, so one that does not fit leaves at most three
    // unused. In the first case prefix and suffix take 39 bytes of 200, leaving 161: 80 Greek
    // letters fill 160 and the name ends at 199.
    EXPECT_GE(name.size(), kMaxBytes - 3) << "cut no more than one character";
    EXPECT_TRUE(name.starts_with(c.prefix)) << name;
    EXPECT_TRUE(name.ends_with(c.suffix)) << name;
    EXPECT_TRUE(text::IsValidUtf8(name)) << name;
  }
  // The suffix leaves 196 bytes for the part. In the first line the 197th x goes along with the
  // euro sign; in the second the x's fit exactly and only the sign goes.
  EXPECT_EQ(Compose("", std::string(197, 'x') + "€", ".pdf"), std::string(196, 'x') + ".pdf");
  EXPECT_EQ(Compose("", std::string(196, 'x') + "€", ".pdf"), std::string(196, 'x') + ".pdf");
  // Short names stay whole.
  EXPECT_EQ(Compose("Statement ", "Zoë", " 2026-01-01 to 2026-03-31.pdf"),
            "Statement Zoë 2026-01-01 to 2026-03-31.pdf");
  // 196 and 4 bytes meet the limit exactly, and nothing is cut.
  EXPECT_EQ(Compose("", std::string(196, 'z'), ".pdf").size(), 200u);
}

TEST(FileNameTest, ChooserPatternsMatchExtensionsInAnyCase) {
  EXPECT_EQ(AnyCaseGlob("*.png"), "*.[pP][nN][gG]");
  EXPECT_EQ(AnyCaseGlob("*.ZIP"), "*.[zZ][iI][pP]");
  EXPECT_EQ(AnyCaseGlob("*.[ch]"), "*.[ch]") << "classes are left alone";
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.png", "logo.png", true},          {"*.png", "LOGO.PNG", true},
      {"*.png", "logo.PnG", true},          {"*.png", "logo.pngx", false},
      {"*.jpeg", "photo.JPEG", true},       {"*.zip", "backup-2026.ZIP", true},
      {"*.sqlite", "ledgora.SQLite", true}, {"*.zip", "backup.zap", false},
  };
  for (const auto& [pattern, name, match] : cases) {
    // fnmatch returns 0 for a match and, with no flags, respects case, so the capitals match only
    // through the bracket pairs.
    EXPECT_EQ(fnmatch(AnyCaseGlob(pattern).c_str(), name, 0) == 0, match) << pattern << " " << name;
  }
}

}  // namespace
}  // namespace ledgora::filename
