#pragma once
// A TrueType font read through HarfBuzz: character to glyph lookup, glyph
// advances and subsetting for embedding. Immutable once parsed, so one
// parsed font may serve several documents on several threads.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct hb_blob_t;

namespace ledgora::pdf {

class TrueTypeFont {
 public:
  // The bytes must outlive the font (embedded data does).
  static Result<std::shared_ptr<const TrueTypeFont>> Parse(std::string_view bytes);
  // A font file on disk; faceIndex picks the face of a collection (.ttc).
  static Result<std::shared_ptr<const TrueTypeFont>> Open(const std::string& path,
                                                          unsigned faceIndex);
  ~TrueTypeFont();
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  // Glyph of a character; 0 (.notdef) when the font lacks it.
  uint32_t Glyph(char32_t cp) const;
  // Advance of a glyph in 1/1000 em, rounded.
  int Advance(uint32_t glyph) const;

  const std::string& PostScriptName() const { return psName_; }
  // Font-wide metrics in 1/1000 em, for the font descriptor.
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int CapHeight() const { return capHeight_; }
  double ItalicAngle() const { return italicAngle_; }
  const int* BBox() const { return bbox_; }

  struct Subset {
    std::string bytes;                   // a complete TrueType font
    std::map<uint32_t, uint32_t> glyph;  // original glyph → glyph in the subset
  };
  // A font holding only the given glyphs (and those they are built from),
  // without hinting or layout tables. `advances` (glyph → 1/1000 em) sets
  // the advance of those glyphs in the subset, so that a font drawn in
  // place of another keeps the widths the text was laid out with.
  Result<Subset> MakeSubset(const std::map<uint32_t, char32_t>& glyphs,
                            const std::map<uint32_t, int>& advances = {}) const;

 private:
  TrueTypeFont() = default;
  // Takes over the blob.
  static Result<std::shared_ptr<const TrueTypeFont>> fromBlob(hb_blob_t* blob, unsigned faceIndex);
  struct Hb;
  std::unique_ptr<Hb> hb_;
  std::string psName_;
  int ascent_ = 0, descent_ = 0, capHeight_ = 0;
  double italicAngle_ = 0;
  int bbox_[4] = {0, 0, 0, 0};
  unsigned upem_ = 1000;
};

}  // namespace ledgora::pdf
