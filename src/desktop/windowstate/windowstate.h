#pragma once
// The window's size between runs, in "window.json" in the data directory.
#include <filesystem>

#include "base/error.h"

namespace ledgora::windowstate {

struct Size {
  int width = 1280;
  int height = 800;
  bool operator==(const Size&) const = default;
};

inline constexpr int kMinWidth = 960;
inline constexpr int kMinHeight = 600;

// Within 1..20000 (else the default), then at least the minimum.
Size Sane(Size s);

// Never fails: anything unusable reads as 1280 × 800.
Size Load(const std::filesystem::path& dataDir);
Status Save(const std::filesystem::path& dataDir, Size s);

// Shrinks the window to the screen, leaving 80 units of height for the
// panel and title bar.
Size FitToScreen(Size window, int screenWidth, int screenHeight);

}  // namespace ledgora::windowstate
