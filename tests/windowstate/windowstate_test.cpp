/*
 * Checks how the window size is loaded, saved and fitted to a screen. Load and Save meet in
 * window.json inside a temporary folder, which the tests also write and read directly to pin down
 * the format.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "windowstate/windowstate.h"

namespace ledgora::windowstate {
namespace {

using testing::TempDir;

void write(const TempDir& dir, const std::string& text) {
  std::ofstream(dir / "window.json") << text;
}

// A width of 0 or 50000 falls back to the default 1280 while the height is kept. A merely small
// size is raised to the minimum, 500 x 100 becoming 960 x 600. A value of the wrong type discards
// both numbers.
TEST(WindowStateTest, LoadMakesEveryStoredSizeSane) {
  TempDir dir;
  EXPECT_EQ(Load(dir.path()), (Size{1280, 800})) << "no file";
  const std::pair<const char*, Size> cases[] = {
      {R"({"width": 0, "height": 700})", {1280, 700}},
      {R"({"width": 50000, "height": 700})", {1280, 700}},
      {R"({"width": 500, "height": 100})", {960, 600}},
      {R"({"width": 1500, "height": 900})", {1500, 900}},
      {R"({"width": "wide", "height": 900})", {1280, 800}},
      {R"([1500, 900])", {1280, 800}},
      {R"(not json)", {1280, 800}},
  };
  for (auto [text, size] : cases) {
    write(dir, text);
    EXPECT_EQ(Load(dir.path()), size) << text;
  }
}

TEST(WindowStateTest, SaveWritesAtomicallyInTheFixedShape) {
  TempDir dir;
  // The height of 50 is below the minimum, so 600 is what reaches the file.
  ASSERT_TRUE(Save(dir.path(), {1400, 50}));
  std::ifstream in(dir / "window.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\n  \"width\": 1400,\n  \"height\": 600\n}");
  struct stat st {};
  ASSERT_EQ(stat((dir / "window.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_FALSE(std::filesystem::exists(dir / "window.json.tmp"));
  EXPECT_EQ(Load(dir.path()), (Size{1400, 600}));

  auto failed = Save(dir / "missing", {1400, 900});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message.starts_with("write window state: "));
}

TEST(WindowStateTest, FitToScreenShrinksButNeverBelowTheMinimum) {
  // The height leaves 80 of the screen free: 768 - 80 = 688. On the 800 x 600 screen the minimum
  // wins over the fit, and a screen of 0 x 0 leaves the size alone.
  EXPECT_EQ(FitToScreen({1600, 1000}, 1366, 768), (Size{1366, 688}));
  EXPECT_EQ(FitToScreen({1280, 800}, 1920, 1080), (Size{1280, 800}));
  EXPECT_EQ(FitToScreen({1280, 800}, 800, 600), (Size{960, 600}));
  EXPECT_EQ(FitToScreen({1280, 800}, 0, 0), (Size{1280, 800}));
}

}  // namespace
}  // namespace ledgora::windowstate
