#pragma once
// The PDF core fonts the documents use: their metrics, and the free fonts
// that archival documents embed in their place.
#include <cstdint>
#include <memory>
#include <string_view>

namespace ledgora::pdf {

struct CoreFont {
  const char* baseName;  // the PDF BaseFont
  uint16_t widths[256];  // 1/1000 em per WinAnsiEncoding byte
};

inline constexpr int kCoreFontCount = 5;
extern const CoreFont kCoreFonts[kCoreFontCount];

// Index into kCoreFonts for a family ("Helvetica", "Courier", any case) and a
// style ("", "B", "I"), or -1 when there is no such core font.
inline int CoreFontIndex(std::string_view family, std::string_view style) {
  auto eq = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != b[i]) return false;
    }
    return true;
  };
  if (eq(family, "helvetica") || eq(family, "arial")) {
    if (style.empty()) return 0;
    if (style == "B") return 1;
    if (style == "I") return 2;
  } else if (eq(family, "courier")) {
    if (style.empty()) return 3;
    if (style == "B") return 4;
  }
  return -1;
}

// The character WinAnsiEncoding gives a byte; 0 for the bytes it leaves
// undefined and for control characters, which have no glyph to draw.
char32_t WinAnsiCharacter(uint8_t code);
inline bool WinAnsiDrawable(uint8_t code) {
  return (code >= 0x20 && code < 0x7F) || code >= 0xA0 || WinAnsiCharacter(code) != 0;
}

class TrueTypeFont;
// The font embedded in place of a core font: Liberation Sans or Mono, whose
// advances match the core font's within a unit but for a few characters.
// Parsed once; null when the compiled-in font cannot be read.
std::shared_ptr<const TrueTypeFont> CoreFontProgram(int core);

}  // namespace ledgora::pdf
