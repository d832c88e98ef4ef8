#pragma once
// Embedded font subsets kept for the documents that follow: most documents
// of a business draw the same few dozen characters of each font, so the
// subset one document made serves the next ones ready compressed.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"

namespace ledgora::pdf {

struct FontSubset {
  std::string name;        // "ABCDEF+LiberationSans"
  std::string compressed;  // the font program, zlib
  size_t length = 0;       // its size uncompressed (/Length1)
};

// The subset of the font drawn in place of a core font (index into
// kCoreFonts) holding the glyphs of the given WinAnsi bytes, with the core
// font's advances. Safe to call from several threads.
Result<std::shared_ptr<const FontSubset>> CoreFontSubset(int core, const std::bitset<256>& codes);

// Six capital letters naming a subset by its glyphs (glyph → character).
std::string SubsetTag(const std::map<uint32_t, char32_t>& glyphs);

}  // namespace ledgora::pdf
