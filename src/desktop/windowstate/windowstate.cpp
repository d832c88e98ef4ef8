/*
 * Keeps the window's width and height between runs in a small JSON file. Sizes read from the file,
 * about to be written or fitted to a screen go through Sane, so callers get usable numbers back.
 */
#include "windowstate/windowstate.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "files/files.h"

namespace ledgora::windowstate {

// Each side is judged alone: 0 or 25000 becomes the default, while 500 is in range and only rises
// to the minimum.
Size Sane(Size s) {
  if (s.width < 1 || s.width > 20000) s.width = 1280;
  if (s.height < 1 || s.height > 20000) s.height = 800;
  if (s.width < kMinWidth) s.width = kMinWidth;
  if (s.height < kMinHeight) s.height = kMinHeight;
  return s;
}

Size Load(const std::filesystem::path& dataDir) {
  std::ifstream in(dataDir / "window.json");
  if (!in) return {};
  // With exceptions off, malformed text gives a discarded value, which the is_object test below
  // rejects.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("width") || !j.contains("height") ||
      !j["width"].is_number_integer() || !j["height"].is_number_integer()) {
    return {};
  }
  // Narrowing to int directly could turn a huge number into a plausible size; clamped to 1,000,000
  // it still fails Sane's range test.
  auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, 1'000'000)); };
  return Sane({clampInt(j["width"].get<int64_t>()), clampInt(j["height"].get<int64_t>())});
}

Status Save(const std::filesystem::path& dataDir, Size s) {
  s = Sane(s);
  // Two-space indent, width before height, no trailing line feed.
  std::string text = "{\n  \"width\": " + std::to_string(s.width) +
                     ",\n  \"height\": " + std::to_string(s.height) + "\n}";
  auto target = dataDir / "window.json";
  // Commit runs only once the whole text is written; a failure here returns early.
  auto temp = TRY_WRAP(files::WriteTemporary(target, text, 0600), "write window state");
  TRY_WRAP(files::Commit(temp, target), "replace window state");
  return Ok();
}

Size FitToScreen(Size window, int screenWidth, int screenHeight) {
  if (screenWidth > 0 && screenWidth < window.width) window.width = screenWidth;
  if (screenHeight > 0 && screenHeight - 80 < window.height) window.height = screenHeight - 80;
  // The minimum wins over a small screen: 1280 × 800 on 800 × 600 shrinks to 800 × 520, then grows
  // to 960 × 600.
  return Sane(window);
}

}  // namespace ledgora::windowstate
