/*
 * Reads a TrueType font through HarfBuzz, answers glyph and width queries in thousandths of an em,
 * and cuts the font down to the glyphs a document uses. Parse and Open both go through fromBlob,
 * which validates the tables and fills the metrics, then have the face preprocessed, Parse at once
 * and Open on a background thread. MakeSubset uses the preprocessed face as soon as it is
 * published and the plain one until then. When the caller wants other widths, the finished subset
 * is taken apart and reassembled by withAdvances. HarfBuzz objects are reference counted by hand,
 * so each exit path has to release what it holds.
 */
#include "pdf/truetype.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

namespace ledgora::pdf {

namespace {

// A face preprocessed for repeated subsetting, once it is ready. Shared
// with the thread that prepares it, which may outlive the font.
struct PreparedFace {
  // Null until preparation ends. The pointer is stored only once the face is complete, so a reader
  // that sees it non-null can use it without a lock.
  std::atomic<hb_face_t*> face{nullptr};
  ~PreparedFace() {
    if (hb_face_t* f = face.load()) hb_face_destroy(f);
  }
};

// Preparations under way, waited for at exit so that none is still
// working while the libraries it uses are torn down.
class Preparations {
 public:
  // Open may be called from several threads, hence the lock. If the thread cannot be created,
  // std::system_error passes to the caller and the work never runs.
  void Start(std::function<void()> work) {
    std::lock_guard lock(mu_);
    threads_.emplace_back(std::move(work));
  }
  ~Preparations() {
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

// Built on first use and destroyed at exit, which is when the joins happen.
Preparations& preparations() {
  static Preparations p;
  return p;
}

}  // namespace

struct TrueTypeFont::Hb {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  std::shared_ptr<PreparedFace> prepared = std::make_shared<PreparedFace>();
  // HarfBuzz's subsetter keeps caches on the source face that concurrent
  // plans reach without ordering their reference counts, so one subset of a
  // font runs at a time.
  std::mutex subsetting;
  ~Hb() {
    if (font) hb_font_destroy(font);
    if (face) hb_face_destroy(face);
    if (blob) hb_blob_destroy(blob);
  }
};

namespace {

// Font files are big-endian. The cast to a signed type restores negatives: bytes FF 38 give -200.
int16_t readI16(const char* p) {
  return int16_t((uint8_t(p[0]) << 8) | uint8_t(p[1]));
}
uint16_t readU16(const char* p) {
  return uint16_t((uint8_t(p[0]) << 8) | uint8_t(p[1]));
}
int32_t readI32(const char* p) {
  return int32_t((uint32_t(uint8_t(p[0])) << 24) | (uint32_t(uint8_t(p[1])) << 16) |
                 (uint32_t(uint8_t(p[2])) << 8) | uint32_t(uint8_t(p[3])));
}

void putU16(std::string& s, size_t at, uint32_t v) {
  s[at] = char((v >> 8) & 0xFF);
  s[at + 1] = char(v & 0xFF);
}
void putU32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + size_t(k)] = char((v >> (24 - 8 * k)) & 0xFF);
}
uint32_t readU32(const char* p) {
  return uint32_t(readI32(p));
}

// The sum of the table's big-endian 32-bit words, wrapping at 32 bits. Bytes past the end count as
// zero, so 01 00 00 00 02 sums as 01000000 + 02000000 = 03000000 (hex).
uint32_t tableChecksum(std::string_view t) {
  uint32_t sum = 0;
  for (size_t i = 0; i < t.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < t.size() ? uint8_t(t[i + k]) : 0);
    sum += word;
  }
  return sum;
}

// A font file rebuilt around new hmtx and hhea tables in which every glyph
// has a metric of its own, some of them with the given advances (font
// units). HarfBuzz has no way to change an advance while subsetting.
Result<std::string> withAdvances(const std::string& font,
                                 const std::map<uint32_t, uint16_t>& advances) {
  auto bad = [] { return Fail("subset font: cannot set its widths"); };
  if (font.size() < 12) return bad();
  const uint16_t count = readU16(font.data() + 4);
  if (font.size() < 12 + size_t(count) * 16) return bad();
  struct Table {
    std::string tag;
    std::string data;
  };
  std::vector<Table> tables;
  for (uint16_t i = 0; i < count; ++i) {
    const char* rec = font.data() + 12 + size_t(i) * 16;
    uint32_t offset = readU32(rec + 8), length = readU32(rec + 12);
    // Widened before adding, so that with a 64-bit size_t two large 32-bit values cannot wrap
    // round and pass the check.
    if (size_t(offset) + length > font.size()) return bad();
    tables.push_back({std::string(rec, 4), font.substr(offset, length)});
  }
  // The pointers returned reach into `tables`, which must not grow from here on.
  auto find = [&](std::string_view tag) -> std::string* {
    for (Table& t : tables)
      if (t.tag == tag) return &t.data;
    return nullptr;
  };
  std::string *hhea = find("hhea"), *hmtx = find("hmtx"), *maxp = find("maxp"),
              *head = find("head");
  if (!hhea || !hmtx || !maxp || !head || hhea->size() < 36 || maxp->size() < 6 ||
      head->size() < 12)
    return bad();
  const uint16_t glyphs = readU16(maxp->data() + 4);
  const uint16_t metrics = readU16(hhea->data() + 34);
  // hmtx holds `metrics` pairs of advance and left side bearing, then bare bearings for the
  // remaining glyphs, which repeat the last advance. With 10 glyphs and 4 metrics that is 16 + 12
  // = 28 bytes. Zero metrics would leave no last advance to repeat.
  if (metrics == 0 || hmtx->size() < size_t(metrics) * 4 + size_t(glyphs - metrics) * 2)
    return bad();
  std::string table(size_t(glyphs) * 4, '\0');
  uint16_t widest = 0;
  for (uint16_t g = 0; g < glyphs; ++g) {
    const bool full = g < metrics;
    uint16_t advance = readU16(hmtx->data() + size_t(full ? g : metrics - 1) * 4);
    // With 10 glyphs and 4 metrics, glyph 7 takes its advance from entry 3, at byte 12, and its
    // bearing from byte 16 + 3 * 2 = 22.
    const char* lsb =
        hmtx->data() + (full ? size_t(g) * 4 + 2 : size_t(metrics) * 4 + size_t(g - metrics) * 2);
    if (auto it = advances.find(g); it != advances.end()) advance = it->second;
    widest = std::max(widest, advance);
    putU16(table, size_t(g) * 4, advance);
    table[size_t(g) * 4 + 2] = lsb[0];
    table[size_t(g) * 4 + 3] = lsb[1];
  }
  *hmtx = std::move(table);
  // hhea keeps the widest advance at byte 10 and the number of full metrics at byte 34. Both must
  // match the new hmtx, which has no short tail any more.
  putU16(*hhea, 10, widest);
  putU16(*hhea, 34, glyphs);
  putU32(*head, 8, 0);  // checkSumAdjustment, recomputed below

  // The 12-byte header can be kept as it is because the number of tables does not change. The
  // directory is reserved now and filled in as each table is appended.
  std::string out(font.data(), 12);
  out.resize(12 + tables.size() * 16);
  size_t headAt = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    const Table& t = tables[i];
    size_t rec = 12 + i * 16;
    out.replace(rec, 4, t.tag);
    putU32(out, rec + 4, tableChecksum(t.data));
    putU32(out, rec + 8, uint32_t(out.size()));
    putU32(out, rec + 12, uint32_t(t.data.size()));
    if (t.tag == "head") headAt = out.size();
    out += t.data;
    // Padding comes after the length was recorded, so the directory holds the real size while the
    // next table starts on a multiple of 4: 10 bytes take up 12.
    out.resize((out.size() + 3) & ~size_t(3), '\0');
  }
  // Must come last, since it sums the whole file with the field still zero. Storing the difference
  // makes the complete file sum to 0xB1B0AFBA.
  putU32(out, headAt + 8, 0xB1B0AFBAu - tableChecksum(out));
  return out;
}

}  // namespace

// Defined here because Hb is a complete type only in this file.
TrueTypeFont::~TrueTypeFont() = default;

// The blob points at the caller's bytes without copying them, so they must outlive the font.
// Preprocessing runs before returning, so the first subset already benefits.
Result<std::shared_ptr<const TrueTypeFont>> TrueTypeFont::Parse(std::string_view bytes) {
  auto font = TRY(fromBlob(hb_blob_create(bytes.data(), unsigned(bytes.size()),
                                          HB_MEMORY_MODE_READONLY, nullptr, nullptr),
                           0));
  font->hb_->prepared->face.store(hb_subset_preprocess(font->hb_->face));
  return font;
}

Result<std::shared_ptr<const TrueTypeFont>> TrueTypeFont::Open(const std::string& path,
                                                               unsigned faceIndex) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) return Fail(fmt::format("read font {}: cannot open", path));
  auto font = TRY(fromBlob(blob, faceIndex));
  // Preparing a large font (a CJK one: tens of thousands of glyphs) takes
  // half a second, against milliseconds for the subsets it speeds up, so
  // the first documents subset the plain face while it is made aside.
  hb_face_t* face = hb_face_reference(font->hb_->face);
  try {
    preparations().Start([prepared = font->hb_->prepared, face] {
      prepared->face.store(hb_subset_preprocess(face));
      hb_face_destroy(face);
    });
  } catch (const std::system_error&) {
    // Without a thread every subset comes from the plain face: slower, not wrong.
    hb_face_destroy(face);
  }
  return font;
}

// Takes over the blob: it goes into Hb before anything can fail, so every error return frees it
// along with the face.
Result<std::shared_ptr<const TrueTypeFont>> TrueTypeFont::fromBlob(hb_blob_t* blob,
                                                                   unsigned faceIndex) {
  std::shared_ptr<TrueTypeFont> f(new TrueTypeFont());
  f->hb_ = std::make_unique<Hb>();
  Hb& hb = *f->hb_;
  hb.blob = blob;
  hb.face = hb_face_create(hb.blob, faceIndex);
  // HarfBuzz hands back an empty face, not null, for data it cannot read, so the glyph count is
  // what tells.
  if (hb_face_get_glyph_count(hb.face) == 0) return Fail("not a TrueType font");

  unsigned len = 0;
  hb_blob_t* head = hb_face_reference_table(hb.face, HB_TAG('h', 'e', 'a', 'd'));
  const char* h = hb_blob_get_data(head, &len);
  if (len < 54) {
    hb_blob_destroy(head);
    return Fail("not a TrueType font: no head table");
  }
  f->upem_ = readU16(h + 18);
  if (f->upem_ == 0) f->upem_ = 1000;
  // Font units to thousandths of an em, the unit PDF uses for glyph metrics: 1556 at 2048 units
  // per em becomes 760.
  auto scale = [&](int v) { return int(std::lround(v * 1000.0 / f->upem_)); };
  f->bbox_[0] = scale(readI16(h + 36));
  f->bbox_[1] = scale(readI16(h + 38));
  f->bbox_[2] = scale(readI16(h + 40));
  f->bbox_[3] = scale(readI16(h + 42));
  hb_blob_destroy(head);

  hb_blob_t* glyf = hb_face_reference_table(hb.face, HB_TAG('g', 'l', 'y', 'f'));
  bool hasGlyf = hb_blob_get_length(glyf) > 0;
  hb_blob_destroy(glyf);
  if (!hasGlyf) return Fail("not a TrueType font: no glyf table");

  hb_blob_t* post = hb_face_reference_table(hb.face, HB_TAG('p', 'o', 's', 't'));
  const char* p = hb_blob_get_data(post, &len);
  // A signed 16.16 fixed-point number of degrees: FFF40000 (hex) is -12.
  if (len >= 8) f->italicAngle_ = readI32(p + 4) / 65536.0;
  hb_blob_destroy(post);

  hb.font = hb_font_create(hb.face);
  // With the scale equal to the units per em, HarfBuzz reports positions in font units, which
  // scale() and Advance() then convert.
  hb_font_set_scale(hb.font, int(f->upem_), int(f->upem_));
  hb_font_make_immutable(hb.font);

  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(hb.font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    f->ascent_ = scale(v);
  if (hb_ot_metrics_get_position(hb.font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    f->descent_ = scale(v);
  if (hb_ot_metrics_get_position(hb.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v))
    f->capHeight_ = scale(v);
  if (f->capHeight_ == 0) f->capHeight_ = f->ascent_;

  char name[128];
  unsigned nameLen = sizeof name;
  if (hb_ot_name_get_utf8(hb.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &nameLen,
                          name) > 0) {
    // Keeps only characters that can stand unescaped in a PDF name, dropping spaces, delimiters
    // and non-ASCII bytes.
    for (char* c = name; *c; ++c)
      if (uint8_t(*c) > 0x20 && uint8_t(*c) < 0x7f && !std::strchr("()<>[]{}/%#", *c))
        f->psName_ += *c;
  }
  if (f->psName_.empty()) f->psName_ = "Embedded";

  hb_face_make_immutable(hb.face);
  return std::shared_ptr<const TrueTypeFont>(std::move(f));
}

// Returns 0, the missing-glyph slot, when the font has no glyph for the character.
uint32_t TrueTypeFont::Glyph(char32_t cp) const {
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(hb_->font, cp, &g)) return 0;
  return g;
}

int TrueTypeFont::Advance(uint32_t glyph) const {
  hb_position_t a = hb_font_get_glyph_h_advance(hb_->font, glyph);
  return int(std::lround(a * 1000.0 / upem_));
}

// Both maps are keyed by the full font's glyph ids, and the advances are in thousandths of an em.
// The result's glyph map leads from those ids to the subset's own.
Result<TrueTypeFont::Subset> TrueTypeFont::MakeSubset(
    const std::map<uint32_t, char32_t>& glyphs, const std::map<uint32_t, int>& advances) const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return Fail("subset font: out of memory");
  hb_set_t* gs = hb_subset_input_glyph_set(input);
  hb_set_t* us = hb_subset_input_unicode_set(input);
  for (const auto& [g, cp] : glyphs) {
    hb_set_add(gs, g);
    // A code point of 0 marks a glyph with no character to map. It is still kept, through the
    // glyph set.
    if (cp) hb_set_add(us, cp);
  }
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t t :
       {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
        HB_TAG('k', 'e', 'r', 'n'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X'),
        HB_TAG('L', 'T', 'S', 'H'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('F', 'F', 'T', 'M'),
        HB_TAG('M', 'A', 'T', 'H'), HB_TAG('D', 'S', 'I', 'G'),
        // A font inside a PDF is known by its dictionary, not by its own names.
        HB_TAG('n', 'a', 'm', 'e')})
    hb_set_add(drop, t);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);

  std::lock_guard lock(hb_->subsetting);
  // Loaded once, so the plan uses a single face even if the background thread publishes its own
  // meanwhile.
  hb_face_t* source = hb_->prepared->face.load();
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(source ? source : hb_->face, input);
  hb_subset_input_destroy(input);
  if (!plan) return Fail("subset font: planning failed");
  Subset out;
  const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
  for (const auto& [g, cp] : glyphs) {
    hb_codepoint_t n = hb_map_get(map, g);
    if (n != HB_MAP_VALUE_INVALID) out.glyph[g] = n;
  }
  hb_face_t* sub = hb_subset_plan_execute_or_fail(plan);
  hb_subset_plan_destroy(plan);
  if (!sub) return Fail("subset font: subsetting failed");
  hb_blob_t* blob = hb_face_reference_blob(sub);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  // Copied, because the data belongs to the blob released next.
  out.bytes.assign(data, len);
  hb_blob_destroy(blob);
  hb_face_destroy(sub);
  if (out.bytes.empty()) return Fail("subset font: empty result");
  std::map<uint32_t, uint16_t> changed;
  for (const auto& [g, advance] : advances) {
    auto at = out.glyph.find(g);
    // Glyphs left out of the subset or already at the wanted width are skipped, so the file is
    // rebuilt only when some width really differs.
    if (at == out.glyph.end() || Advance(g) == advance) continue;
    // Back to font units, under the subset's glyph id: 600 at 2048 units per em is 1228.8, stored
    // as 1229.
    changed[at->second] = uint16_t(std::lround(advance * double(upem_) / 1000.0));
  }
  if (!changed.empty()) out.bytes = TRY(withAdvances(out.bytes, changed));
  return out;
}

}  // namespace ledgora::pdf
