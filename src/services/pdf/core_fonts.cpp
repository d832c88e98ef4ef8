/*
 * Maps WinAnsi bytes to characters and hands out the embedded font program for each core font.
 * Programs are found by name among the compiled-in files, parsed on first request and then shared
 * by every caller.
 */
#include "pdf/core_fonts.h"

#include <array>
#include <mutex>
#include <span>

#include "base/embedded.h"
#include "pdf/truetype.h"

namespace ledgora {
std::span<const EmbeddedFile> embeddedCoreFonts();
}

namespace ledgora::pdf {

namespace {

// 0x80–0x9F, where WinAnsiEncoding departs from Latin-1.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// In the order of kCoreFonts.
constexpr std::array<std::string_view, kCoreFontCount> kPrograms = {
    "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
    "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"};

std::shared_ptr<const TrueTypeFont> parseProgram(std::string_view name) {
  for (const EmbeddedFile& f : embeddedCoreFonts())
    if (f.name == name) {
      // A font that is absent and one that fails to parse look the same to the caller: null.
      auto parsed = TrueTypeFont::Parse(f.data);
      return parsed ? *parsed : nullptr;
    }
  return nullptr;
}

}  // namespace

char32_t WinAnsiCharacter(uint8_t code) {
  // Byte 0x80 gives 0x20AC through the table, 0x81 gives 0, and 0xE9 stands for itself.
  if (code < 0x20 || code == 0x7F) return 0;
  if (code >= 0x80 && code < 0xA0) return kWinAnsiHigh[code - 0x80];
  return code;
}

std::shared_ptr<const TrueTypeFont> CoreFontProgram(int core) {
  if (core < 0 || core >= kCoreFontCount) return nullptr;
  // Each is parsed on first use: a statement never draws the oblique face.
  static std::array<std::once_flag, kCoreFontCount> once;
  static std::array<std::shared_ptr<const TrueTypeFont>, kCoreFontCount> programs;
  // One flag per face, so threads asking for different faces do not wait for each other. A null
  // result is kept as well and not tried again.
  std::call_once(once[size_t(core)],
                 [core] { programs[size_t(core)] = parseProgram(kPrograms[size_t(core)]); });
  return programs[size_t(core)];
}

}  // namespace ledgora::pdf
