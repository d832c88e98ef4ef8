#pragma once
// The inside of a Document, shared by the files that implement it: the
// drawing state, pages and resources (document.cpp), text and its layout
// (text_layout.cpp) and the writing of the file (serialiser.cpp).
#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/flate.h"
#include "pdf/image.h"
#include "pdf/truetype.h"
#include "pdf/writer.h"

namespace ledgora::pdf {

inline constexpr double kPtPerMM = 72.0 / 25.4;
inline constexpr double kPageWPt = 595.28;
inline constexpr double kPageHPt = 841.89;

// Two places, trailing zeros dropped: content streams stay short.
inline long long cents(double v) {
  return (long long)(v * 100 + (v < 0 ? -0.5 : 0.5));
}

// A number given in hundredths, trailing zeros dropped.
inline void numc(std::string& out, long long c) {
  if (c < 0) {
    out += '-';
    c = -c;
  }
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, c / 100);
  out.append(buf, res.ptr);
  int frac = int(c % 100);
  if (frac) {
    out += '.';
    out += char('0' + frac / 10);
    if (frac % 10) out += char('0' + frac % 10);
  }
}

inline void num(std::string& out, double v) {
  numc(out, cents(v));
}

inline void escapeLiteral(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
}

// A character as drawn: the font (index into the document's fonts) whose
// glyph stands for it, and the character that glyph shows.
struct GlyphRef {
  int font = 0;
  uint32_t glyph = 0;
  int advance = 0;
  char32_t shown = 0;
};

struct Document::Font {
  std::string key;  // family in lower case + style
  int core = -1;    // index into kCoreFonts, or -1 for TrueType
  std::shared_ptr<const TrueTypeFont> ttf;
  int number = 0;  // resource name /F<number>
  bool used = false;
  std::map<uint32_t, char32_t> glyphs;  // drawn glyphs and the character of each
  std::bitset<256> codes;               // core fonts: the bytes drawn
  mutable std::unordered_map<char32_t, GlyphRef> cache;
};

struct Annot {
  double x, y, w, h;  // points, PDF space
  std::string url;
};

// Text holding the total-pages alias, drawn once the count is known.
struct Deferred {
  int font;
  double sizePt;
  double cellX, cellW, baseline;  // millimetres
  char align;
  std::string text;
};

struct Page {
  std::string content;
  std::vector<Annot> annots;
};

struct ImageSlot {
  std::string name;
  std::shared_ptr<const ImageData> data;
  Document::ImageInfo info;
  int number = 0;
  bool used = false;
};

struct Document::State {
  std::string error;
  double lMargin = 10, tMargin = 10, rMargin = 10, cMargin = 1;
  bool autoBreak = true;
  double bMargin = 20;
  double x = 10, y = 10, lastH = 0;
  std::string title, creator, alias;
  std::function<void()> footer;
  bool inFooter = false;
  bool compress = true;
  bool closed = false;
  bool archival = true;
  std::vector<Attachment> attachments;
  std::optional<xmp::FacturX> facturx;

  std::vector<Page> pages;
  std::vector<Deferred> deferred;
  std::vector<std::unique_ptr<Font>> fonts;
  int current = -1;  // font index
  double sizePt = 12;
  std::vector<std::unique_ptr<ImageSlot>> images;
  std::unique_ptr<Deflater> deflater;
  // libdeflate's fastest level packs page content tighter than zlib's
  // level 3 in half its time; its level 6 would save another 5% of the
  // bytes for twice the time.
  Deflater& zip() {
    if (!deflater) deflater = std::make_unique<Deflater>(1);
    return *deflater;
  }

  // Fonts for characters a TrueType font lacks, each embedded as a subset
  // of its own; characters none covers are drawn as a replacement mark.
  std::function<std::shared_ptr<const TrueTypeFont>(char32_t)> fallback;
  std::map<const TrueTypeFont*, int> fallbackFonts;  // font → index in fonts
  std::set<char32_t> missing;

  // The glyph that draws a character in a TrueType font, found once per
  // document.
  const GlyphRef& resolve(int fontIndex, char32_t cp) {
    Font& f = *fonts[fontIndex];
    auto hit = f.cache.find(cp);
    if (hit != f.cache.end()) return hit->second;
    GlyphRef ref{fontIndex, f.ttf->Glyph(cp), 0, cp};
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      ref.glyph = f.ttf->Glyph(' ');  // control characters take no room of their own
      ref.shown = ' ';
    } else if (ref.glyph == 0) {
      std::shared_ptr<const TrueTypeFont> other = fallback ? fallback(cp) : nullptr;
      if (other && other->Glyph(cp) != 0) {
        ref.font = fallbackIndex(std::move(other));
        ref.glyph = fonts[ref.font]->ttf->Glyph(cp);
      } else {
        missing.insert(cp);
        ref.shown = f.ttf->Glyph(0xFFFD) ? 0xFFFD : '?';
        ref.glyph = f.ttf->Glyph(ref.shown);
      }
    }
    ref.advance = fonts[ref.font]->ttf->Advance(ref.glyph);
    return f.cache.emplace(cp, ref).first->second;
  }

  int fallbackIndex(std::shared_ptr<const TrueTypeFont> font) {
    auto it = fallbackFonts.find(font.get());
    if (it != fallbackFonts.end()) return it->second;
    auto f = std::make_unique<Font>();
    f->key =
        "\x01"
        "fallback " +
        std::to_string(fallbackFonts.size());  // no family asks for it
    f->number = int(fonts.size()) + 1;
    const TrueTypeFont* raw = font.get();
    f->ttf = std::move(font);
    fonts.push_back(std::move(f));
    return fallbackFonts[raw] = int(fonts.size()) - 1;
  }

  uint32_t drawColor = 0, fillColor = 0, textColor = 0;  // 0xRRGGBB
  double lineWidth = 0.567 / kPtPerMM * 1;               // mm; about 0.2 mm

  // An open text object: consecutive texts share one BT ... ET and move
  // from each other's start, in hundredths of a point.
  bool inText = false;
  long long textX = 0, textY = 0;
  // What the current page's content stream has set so far.
  uint32_t curStroke = 0, curFill = 0;
  double curLineWidth = -1;
  int curFont = -1;
  double curSize = -1;

  Page& page() { return pages.back(); }
  void out(std::string_view s) { pages.back().content.append(s); }
  double triggerY() const { return 297 - bMargin; }
};

}  // namespace ledgora::pdf
