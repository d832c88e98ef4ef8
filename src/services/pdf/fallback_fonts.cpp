/*
 * Finds an installed TrueType font able to draw a given character. A lookup goes from the cheapest
 * source to the dearest: the answer remembered for that character, then the fonts already open,
 * then a fontconfig search that may open more of them. Whatever comes out is remembered, null
 * included. One mutex is held for the whole lookup, so a slow first search also holds up lookups
 * from other threads.
 */
#include "pdf/fallback_fonts.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "logging/logging.h"
#include "pdf/truetype.h"

namespace ledgora::pdf {
namespace {

class Finder {
 public:
  // Takes the lock for the helpers below, which touch the maps and the configuration without
  // locking themselves. Calling back into this method from one of them would deadlock, since the
  // mutex is not recursive.
  std::shared_ptr<const TrueTypeFont> For(char32_t cp) {
    std::lock_guard lock(mu_);
    auto hit = byChar_.find(cp);
    if (hit != byChar_.end()) return hit->second;
    std::shared_ptr<const TrueTypeFont> font = loadedFontFor(cp);
    if (!font) font = search(cp);
    byChar_.emplace(cp, font);
    return font;
  }

 private:
  // A font already open usually covers the neighbours of the characters it
  // was opened for, without asking fontconfig again.
  std::shared_ptr<const TrueTypeFont> loadedFontFor(char32_t cp) const {
    // The map is ordered by path and face index, so the first match follows that order, not
    // fontconfig's preference. Null entries stand for files that failed to open.
    for (const auto& [key, font] : opened_)
      if (font && font->Glyph(cp) != 0) return font;
    return nullptr;
  }

  FcConfig* config() {
    if (!triedConfig_) {
      // Set before the attempt, so a failed load is warned about once and not retried for every
      // further character.
      triedConfig_ = true;
      config_ = FcInitLoadConfigAndFonts();
      if (!config_)
        logging::Warn(
            "installed fonts could not be listed — characters outside the built-in font show as a "
            "replacement mark");
    }
    return config_;
  }

  // Fontconfig's preferred order for a sans-serif face with this character;
  // the first TrueType font that really has a glyph for it.
  std::shared_ptr<const TrueTypeFont> search(char32_t cp) {
    FcConfig* cfg = config();
    if (!cfg) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, cp);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(cfg, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // FcFalse keeps the list untrimmed. The sort ranks fonts by closeness and may include ones
    // without the character, hence the coverage test in the loop.
    FcFontSet* fonts = FcFontSort(cfg, pattern, FcFalse, nullptr, &result);
    std::shared_ptr<const TrueTypeFont> found;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
      FcPattern* f = fonts->fonts[i];
      FcCharSet* has = nullptr;
      FcChar8* format = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      // The values read from a pattern still belong to it, so they are not freed here and must not
      // be used after the font set is destroyed.
      if (FcPatternGetCharSet(f, FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, cp))
        continue;
      // Embedding stands on TrueType outlines; CFF-flavoured fonts are
      // passed over.
      if (FcPatternGetString(f, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
          std::string(reinterpret_cast<const char*>(format)) != "TrueType")
        continue;
      if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(f, FC_INDEX, 0, &index);
      // The low 16 bits are the face's place in a collection file; the high bits can carry a
      // variable font's named instance. 0x20001 thus opens face 1.
      auto font = open(reinterpret_cast<const char*>(file), unsigned(index) & 0xFFFF);
      if (font && font->Glyph(cp) != 0) found = font;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
  }

  std::shared_ptr<const TrueTypeFont> open(const std::string& file, unsigned index) {
    auto key = std::make_pair(file, index);
    auto it = opened_.find(key);
    if (it != opened_.end()) return it->second;
    auto font = TrueTypeFont::Open(file, index);
    if (!font)
      logging::Warn("an installed font could not be read — passing over it",
                    {{"path", file}, {"err", font.error().message}});
    // A failure is stored as null, so the same face is neither read nor warned about again.
    return opened_[key] = font ? *font : nullptr;
  }

  std::mutex mu_;
  bool triedConfig_ = false;
  FcConfig* config_ = nullptr;
  std::unordered_map<char32_t, std::shared_ptr<const TrueTypeFont>> byChar_;
  std::map<std::pair<std::string, unsigned>, std::shared_ptr<const TrueTypeFont>> opened_;
};

// Never destroyed, so renders still running at exit find it intact.
Finder& finder() {
  static Finder* f = new Finder;
  return *f;
}

}  // namespace

std::shared_ptr<const TrueTypeFont> FallbackFontFor(char32_t cp) {
  return finder().For(cp);
}

}  // namespace ledgora::pdf
