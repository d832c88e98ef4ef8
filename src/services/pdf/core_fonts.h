#pragma once
// Metrics of the PDF core fonts the documents use. They are never embedded:
// every viewer carries them, so only their widths are needed here.
#include <cstdint>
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

}  // namespace ledgora::pdf
