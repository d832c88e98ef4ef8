/*
 * Keeps the window's size between runs in a small JSON file in the data folder. Load, Save and
 * FitToScreen all pass their result through Sane, so an unusable size is neither stored nor
 * returned. Save replaces the old file by renaming a finished one over it.
 */
#include "windowstate/windowstate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace ledgora::windowstate {

Size Sane(Size s) {
  // A size out of range becomes the default, not the nearest bound: 20001 gives 1280. A small but
  // valid one, such as 5, is raised to the minimum below.
  if (s.width < 1 || s.width > 20000) s.width = 1280;
  if (s.height < 1 || s.height > 20000) s.height = 800;
  if (s.width < kMinWidth) s.width = kMinWidth;
  if (s.height < kMinHeight) s.height = kMinHeight;
  return s;
}

Size Load(const std::filesystem::path& dataDir) {
  std::ifstream in(dataDir / "window.json");
  if (!in) return {};
  // Parsing without exceptions turns broken JSON into a discarded value, which fails the is_object
  // test.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("width") || !j.contains("height") ||
      !j["width"].is_number_integer() || !j["height"].is_number_integer()) {
    return {};
  }
  // Narrowing 4294968576 straight to int would give a believable 1280. Clamped to 1000000 first,
  // it is out of range and Sane replaces it.
  auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, 1'000'000)); };
  return Sane({clampInt(j["width"].get<int64_t>()), clampInt(j["height"].get<int64_t>())});
}

Status Save(const std::filesystem::path& dataDir, Size s) {
  s = Sane(s);
  // Two-space indent, width before height, no trailing line feed.
  std::string text = "{\n  \"width\": " + std::to_string(s.width) + ",\n  \"height\": " +
                     std::to_string(s.height) + "\n}";
  auto target = dataDir / "window.json";
  auto temp = dataDir / "window.json.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(std::string("write window state: ") + std::strerror(errno));
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int err = errno;
  // The data must reach the disk before the rename, or a crash could leave an empty file under the
  // real name.
  ok = (::fsync(fd) == 0) && ok;
  ::close(fd);
  if (!ok) {
    std::remove(temp.c_str());
    return Fail(std::string("write window state: ") + std::strerror(err));
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    std::remove(temp.c_str());
    return Fail(std::string("replace window state: ") + std::strerror(err));
  }
  return Ok();
}

Size FitToScreen(Size window, int screenWidth, int screenHeight) {
  if (screenWidth > 0 && screenWidth < window.width) window.width = screenWidth;
  // On a 1366 by 768 screen a 1280 by 800 window keeps its width and gets a height of 688, before
  // Sane applies the minimum. A screen size of zero or less leaves that side alone.
  if (screenHeight > 0 && screenHeight - 80 < window.height) window.height = screenHeight - 80;
  return Sane(window);
}

}  // namespace ledgora::windowstate
