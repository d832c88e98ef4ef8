#include "pdf/font_subsets.h"

#include <list>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "pdf/core_fonts.h"
#include "pdf/flate.h"
#include "pdf/truetype.h"

namespace ledgora::pdf {

namespace {

// Enough for every font of a business's documents with room for the odd
// name in accents; each entry is a few kilobytes.
constexpr size_t kKept = 64;

using Key = std::pair<int, std::string>;  // core font, the bytes drawn

class Kept {
 public:
  std::shared_ptr<const FontSubset> Find(const Key& key) {
    std::lock_guard lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void Keep(Key key, std::shared_ptr<const FontSubset> subset) {
    std::lock_guard lock(mu_);
    if (index_.count(key)) return;
    order_.emplace_front(key, std::move(subset));
    index_.emplace(std::move(key), order_.begin());
    if (order_.size() > kKept) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  using Entry = std::pair<Key, std::shared_ptr<const FontSubset>>;
  std::mutex mu_;
  std::list<Entry> order_;
  std::map<Key, std::list<Entry>::iterator> index_;
};

Kept& kept() {
  static Kept k;
  return k;
}

// Six letters naming a subset, the same for the same glyphs.
std::string subsetTag(const std::map<uint32_t, char32_t>& glyphs) {
  uint32_t h = 2166136261u;
  for (const auto& [g, cp] : glyphs) {
    h = (h ^ g) * 16777619u;
    h = (h ^ uint32_t(cp)) * 16777619u;
  }
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += char('A' + h % 26);
    h /= 26;
    if (i == 3) h ^= 0x9e3779b9u;
  }
  return tag;
}

Result<std::shared_ptr<const FontSubset>> makeCoreSubset(int core, const std::bitset<256>& codes) {
  std::shared_ptr<const TrueTypeFont> program = CoreFontProgram(core);
  if (!program)
    return Fail(
        fmt::format("embed font: the font drawn for {} cannot be read", kCoreFonts[core].baseName));
  std::map<uint32_t, char32_t> glyphs;
  std::map<uint32_t, int> advances;
  for (int code = 0; code < 256; ++code) {
    if (!codes.test(size_t(code))) continue;
    char32_t cp = WinAnsiCharacter(uint8_t(code));
    uint32_t glyph = program->Glyph(cp);
    if (glyph == 0)
      return Fail(fmt::format("embed font: {} has no glyph for U+{:04X}", program->PostScriptName(),
                              unsigned(cp)));
    glyphs.emplace(glyph, cp);
    advances.emplace(glyph, kCoreFonts[core].widths[code]);
  }
  auto sub = program->MakeSubset(glyphs, advances);
  if (!sub) return Fail(fmt::format("embed font: {}", sub.error().message));
  auto out = std::make_shared<FontSubset>();
  out->name = subsetTag(glyphs) + "+" + program->PostScriptName();
  out->length = sub->bytes.size();
  // The level page content is packed at: a tighter one saves a few
  // percent of the font's bytes and costs a document with a new customer's
  // name twice the time.
  out->compressed = Deflater(1).Compress(sub->bytes);
  if (out->compressed.empty()) return Fail("embed font: out of memory");
  return std::shared_ptr<const FontSubset>(std::move(out));
}

}  // namespace

std::string SubsetTag(const std::map<uint32_t, char32_t>& glyphs) {
  return subsetTag(glyphs);
}

Result<std::shared_ptr<const FontSubset>> CoreFontSubset(int core, const std::bitset<256>& codes) {
  Key key{core, codes.to_string()};
  if (auto found = kept().Find(key)) return found;
  auto made = TRY(makeCoreSubset(core, codes));
  kept().Keep(std::move(key), made);
  return made;
}

}  // namespace ledgora::pdf
