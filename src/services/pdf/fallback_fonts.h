#pragma once
// Installed fonts for characters the embedded Unicode font lacks (CJK and
// other scripts), found through fontconfig. One process-wide cache: each
// character is looked up once per process and each font file is opened
// once, whichever thread renders.
#include <memory>

namespace ledgora::pdf {

class TrueTypeFont;

// An installed TrueType font with a glyph for the character, or null when
// none has one.
std::shared_ptr<const TrueTypeFont> FallbackFontFor(char32_t cp);

}  // namespace ledgora::pdf
