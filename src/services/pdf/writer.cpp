/*
 * Lays out text, lines, rectangles, images and links on A4 pages in millimetres and serialises
 * them as a PDF. Setters record the wanted font, colours and line width; drawing calls write
 * operators for whatever differs from what the page's stream already has. TrueType text passes
 * through emitText, which notes the glyphs drawn so that Output can subset the fonts to them.
 * Cells holding the page-count alias leave a marker that Output fills in before the fonts are
 * embedded. The first error sticks: drawing calls then do nothing and Output returns it. A
 * document can be written once.
 */
#include "pdf/writer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/core_fonts.h"
#include "pdf/flate.h"
#include "pdf/image.h"
#include "pdf/truetype.h"

namespace ledgora::pdf {

namespace {

constexpr double kPtPerMM = 72.0 / 25.4;
// A4, 210 by 297 mm, in points. The drawing code flips the y axis with a literal 297, so the two
// must change together.
constexpr double kPageWPt = 595.28;
constexpr double kPageHPt = 841.89;

// Two places, trailing zeros dropped: content streams stay short.
long long cents(double v) {
  // Rounds halves away from zero on both sides, since the cast truncates: 10 mm is 28.3465 pt,
  // which gives 2835 and prints as 28.35.
  return (long long)(v * 100 + (v < 0 ? -0.5 : 0.5));
}

// A number given in hundredths, trailing zeros dropped.
void numc(std::string& out, long long c) {
  // The sign goes out first because a value such as -5 has a whole part of 0 and would lose it: -5
  // becomes "-0.05". 2850 becomes "28.5" and 2800 becomes "28".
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

void num(std::string& out, double v) {
  numc(out, cents(v));
}

// A colour component as PDF wants it: 0..1 with up to three places.
void appendComponent(std::string& out, int v) {
  v = std::clamp(v, 0, 255);
  // Works in integers, so the output doesn't depend on floating-point formatting: 128 gives 128127
  // / 255 = 502, printed "0.502"; 51 gives 200, printed "0.2". The two ends are handled apart
  // because they have no fraction digits.
  int m = (v * 1000 + 127) / 255;  // thousandths, rounded
  if (m == 1000) {
    out += '1';
    return;
  }
  if (m == 0) {
    out += '0';
    return;
  }
  out += "0.";
  char d[3] = {char('0' + m / 100), char('0' + m / 10 % 10), char('0' + m % 10)};
  int len = d[2] != '0' ? 3 : d[1] != '0' ? 2 : 1;
  out.append(d, len);
}

// Packs to 0xRRGGBB. Each channel is clamped first, otherwise a value above 255 would spill into
// its neighbour.
uint32_t packColor(int r, int g, int b) {
  return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
         uint32_t(std::clamp(b, 0, 255));
}

void appendColorOp(std::string& out, uint32_t rgb, bool stroke) {
  int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
  appendComponent(out, r);
  // Equal channels use the one-operand grey operators, which set the same colour in fewer bytes.
  // Capital operators set the stroke colour, small ones the fill colour, which text is painted
  // with too.
  if (r == g && g == b) {
    out += stroke ? " G\n" : " g\n";
    return;
  }
  out += ' ';
  appendComponent(out, g);
  out += ' ';
  appendComponent(out, b);
  out += stroke ? " RG\n" : " rg\n";
}

void escapeLiteral(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      // A bare carriage return inside a literal string is read back as a line feed, so it has to
      // be written as an escape.
      out += "\\r";
    } else {
      out += c;
    }
  }
}

// A character as UTF-16BE hex digits: a surrogate pair beyond U+FFFF.
std::string utf16Hex(char32_t cp) {
  if (cp < 0x10000) return fmt::format("{:04X}", unsigned(cp));
  cp -= 0x10000;
  // For example U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D and lower ten
  // bits 0x200 give D83D and DE00.
  return fmt::format("{:04X}{:04X}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
}

// A text string for the document information: plain when it is ASCII,
// otherwise UTF-16BE with a byte-order mark.
std::string textString(std::string_view utf8) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; });
  std::string out;
  if (ascii) {
    out += '(';
    escapeLiteral(out, utf8);
    out += ')';
    return out;
  }
  // "é" comes out as <FEFF00E9>. Hex digits need no escaping, so this branch bypasses
  // escapeLiteral.
  out = "<FEFF";
  for (size_t i = 0; i < utf8.size();) out += utf16Hex(text::NextCodePoint(utf8, i));
  out += '>';
  return out;
}

std::string lowerAscii(std::string_view s) {
  return text::ToLowerAscii(s);
}

}  // namespace

// A character as drawn: the font (index into the document's fonts) whose
// glyph stands for it, and the character that glyph shows.
struct GlyphRef {
  // Differs from the selected font when a fallback font supplies the glyph. The advance is in
  // 1/1000 em of the font named here.
  int font = 0;
  uint32_t glyph = 0;
  int advance = 0;
  char32_t shown = 0;
};

// Either a core font (core >= 0, ttf null) or a TrueType font (core -1, ttf set); much of the code
// branches on the sign of core. Entries are only appended to State::fonts, so an index stays good
// for the document's life and number is that index plus one.
struct Document::Font {
  std::string key;  // family in lower case + style
  int core = -1;    // index into kCoreFonts, or -1 for TrueType
  std::shared_ptr<const TrueTypeFont> ttf;
  int number = 0;  // resource name /F<number>
  bool used = false;
  // Keyed by the font's original glyph numbers. Output relies on the ascending order for its width
  // runs and for finding the highest glyph.
  std::map<uint32_t, char32_t> glyphs;  // drawn glyphs and the character of each
  // Results of State::resolve by character. Measuring fills it as well as drawing, so a character
  // here need not appear in the file; glyphs holds the ones drawn.
  mutable std::unordered_map<char32_t, GlyphRef> cache;
};

namespace {

// A link area in points with its origin at the lower left corner, ready to be written as an
// annotation rectangle.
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

// Held by unique_ptr in State::images, so the ImageInfo pointers given to callers survive later
// registrations.
struct ImageSlot {
  std::string name;
  std::shared_ptr<const ImageData> data;
  Document::ImageInfo info;
  int number = 0;
  bool used = false;
};

// The last image decoded, kept for the next document: decoding and
// compressing the logo was half of an invoice's work, and a business draws
// one logo on every document. Keyed by the file's bytes, so a changed file
// is decoded afresh. Decoded once, it can be packed as tightly as zlib goes.
class ImageCache {
 public:
  // The lock covers just the copying of the shared pointer; comparing and decoding run outside it.
  // Two threads may therefore decode the same image at once, and the later one's entry stays. A
  // failed decode returns early and leaves the cached entry as it was.
  Result<std::shared_ptr<const ImageData>> Decode(std::string_view bytes, std::string_view type) {
    std::string t = text::ToUpperAscii(type);
    std::shared_ptr<const Entry> hit;
    {
      std::lock_guard lock(mu_);
      hit = last_;
    }
    // The returned pointer refers to the image data but shares ownership of the whole entry, so a
    // document can go on using it after another image has replaced it in the cache.
    if (hit && hit->type == t && hit->bytes == bytes)
      return std::shared_ptr<const ImageData>(hit, &hit->data);
    std::unique_ptr<Deflater> deflater = Deflater::Thorough();
    ImageData decoded = TRY(DecodeImage(bytes, t, *deflater));
    auto entry = std::make_shared<const Entry>(Entry{t, std::string(bytes), std::move(decoded)});
    {
      std::lock_guard lock(mu_);
      last_ = entry;
    }
    return std::shared_ptr<const ImageData>(entry, &entry->data);
  }

 private:
  struct Entry {
    std::string type;  // upper case
    std::string bytes;
    ImageData data;
  };
  std::mutex mu_;
  std::shared_ptr<const Entry> last_;
};

// One cache for the whole process, shared by all documents; the mutex inside is there for that.
ImageCache& imageCache() {
  static ImageCache cache;
  return cache;
}

}  // namespace

// Positions and sizes are in millimetres measured down from the top left corner, except where a
// name says points. The wanted state (current, sizePt, colours, lineWidth) is kept apart from the
// cur fields, which mirror what the page's stream has set.
struct Document::State {
  // Empty means no error, which is why SetError replaces an empty message with a text of its own.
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
  // The keys stay valid because the Font entry at the mapped index owns the same TrueType font.
  std::map<const TrueTypeFont*, int> fallbackFonts;  // font → index in fonts
  std::set<char32_t> missing;

  // The glyph that draws a character in a TrueType font, found once per
  // document.
  const GlyphRef& resolve(int fontIndex, char32_t cp) {
    // Needs a TrueType font at fontIndex, as ttf is used without a check. The reference survives
    // fallbackIndex adding to fonts, since the vector holds pointers; the returned reference
    // likewise stays valid while the cache grows.
    Font& f = *fonts[fontIndex];
    auto hit = f.cache.find(cp);
    if (hit != f.cache.end()) return hit->second;
    GlyphRef ref{fontIndex, f.ttf->Glyph(cp), 0, cp};
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      // A tab or other control character thus gets the space's glyph and advance, and is recorded
      // as a space for copied text.
      ref.glyph = f.ttf->Glyph(' ');  // control characters take no room of their own
      ref.shown = ' ';
    } else if (ref.glyph == 0) {
      std::shared_ptr<const TrueTypeFont> other = fallback ? fallback(cp) : nullptr;
      if (other && other->Glyph(cp) != 0) {
        // The result is cached under the selected font with the fallback font's index, so the
        // fallback function is asked at most once per character and font.
        ref.font = fallbackIndex(std::move(other));
        ref.glyph = fonts[ref.font]->ttf->Glyph(cp);
      } else {
        missing.insert(cp);
        ref.shown = f.ttf->Glyph(0xFFFD) ? 0xFFFD : '?';
        ref.glyph = f.ttf->Glyph(ref.shown);
      }
    }
    // Taken from the font that supplies the glyph, which after the branches above may not be the
    // selected one.
    ref.advance = fonts[ref.font]->ttf->Advance(ref.glyph);
    return f.cache.emplace(cp, ref).first->second;
  }

  // Gives a fallback font its place among the document's fonts the first time it is needed and
  // returns the same index afterwards. From then on it is embedded like any other TrueType font.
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
  // Start of the latest text in the open text object, as already rounded. It has meaning only
  // while inText is true.
  long long textX = 0, textY = 0;
  // What the current page's content stream has set so far.
  uint32_t curStroke = 0, curFill = 0;
  // In millimetres like lineWidth; -1 equals no real setting and so forces the first operator out.
  double curLineWidth = -1;
  int curFont = -1;
  double curSize = -1;

  Page& page() { return pages.back(); }
  void out(std::string_view s) { pages.back().content.append(s); }
  // A cell whose lower edge passes this y goes to the next page: 277 with the default bottom
  // margin of 20.
  double triggerY() const { return 297 - bMargin; }
};

Document::Document() : s_(std::make_unique<State>()) {
  s_->lineWidth = 0.2;
  s_->bMargin = 20;
}

Document::~Document() = default;

bool Document::Failed() const {
  return !s_->error.empty();
}
const std::string& Document::ErrorText() const {
  return s_->error;
}
void Document::SetError(std::string message) {
  // Keeps the first error, as later ones tend to be consequences of it.
  if (s_->error.empty()) s_->error = message.empty() ? "unknown error" : std::move(message);
}
void Document::ClearError() {
  s_->error.clear();
}

// Gate for the drawing methods: false means draw nothing. An earlier error is left as it stands; a
// closed document or one without pages sets a new error naming the operation.
bool Document::ready(const char* op) {
  if (Failed()) return false;
  if (s_->closed) {
    SetError(fmt::format("{}: the document is already written", op));
    return false;
  }
  if (s_->pages.empty()) {
    SetError(fmt::format("{}: no page has been added", op));
    return false;
  }
  return true;
}

void Document::SetMargins(double left, double top, double right) {
  s_->lMargin = left;
  s_->tMargin = top;
  s_->rMargin = right;
  // Once there is a page the cursor stays put, and the new margins take effect at the next return
  // to the left margin or the next page.
  if (s_->pages.empty()) {
    s_->x = left;
    s_->y = top;
  }
}
double Document::LeftMargin() const {
  return s_->lMargin;
}
double Document::TopMargin() const {
  return s_->tMargin;
}
double Document::RightMargin() const {
  return s_->rMargin;
}
double Document::CellMargin() const {
  return s_->cMargin;
}
void Document::SetAutoPageBreak(bool on, double bottomMargin) {
  s_->autoBreak = on;
  s_->bMargin = bottomMargin;
}
bool Document::AutoPageBreak() const {
  return s_->autoBreak;
}
double Document::BreakMargin() const {
  return s_->bMargin;
}

void Document::SetTitle(std::string_view utf8) {
  s_->title = utf8;
}
void Document::SetCreator(std::string_view utf8) {
  s_->creator = utf8;
}
void Document::SetAliasNbPages(std::string alias) {
  s_->alias = std::move(alias);
}
void Document::SetFooterFunc(std::function<void()> footer) {
  s_->footer = std::move(footer);
}
// Governs page contents and the packing of dictionaries. Embedded fonts and their tables are
// deflated either way.
void Document::SetCompression(bool on) {
  s_->compress = on;
}

void Document::runFooter() {
  // The flag stops a footer that adds a page from running itself again, and CellFormat reads it to
  // let cells print below the break line.
  if (!s_->footer || s_->inFooter) return;
  s_->inFooter = true;
  s_->footer();
  s_->inFooter = false;
}

void Document::AddPage() {
  if (Failed()) return;
  if (s_->closed) {
    SetError("add page: the document is already written");
    return;
  }
  // The footer draws with its own font and colours; the next page carries on
  // with the ones in force before it.
  int font = s_->current;
  double size = s_->sizePt;
  double lw = s_->lineWidth;
  uint32_t draw = s_->drawColor, fill = s_->fillColor, text = s_->textColor;
  // Finishes the page being left. The footer comes before endText because its cells may open a
  // text object, which must be closed in the stream it began in. The last page has no successor,
  // so Output does the same for it.
  if (!s_->pages.empty()) {
    runFooter();
    endText();
  }
  s_->pages.emplace_back();
  s_->page().content.reserve(8192);
  s_->x = s_->lMargin;
  s_->y = s_->tMargin;
  s_->curStroke = 0;  // a new content stream starts black
  s_->curFill = 0;
  // One point, the width a new stream starts with, in millimetres. Together with black and no font
  // this makes the cur fields match an empty stream; a stale value here would suppress an operator
  // the new page needs.
  s_->curLineWidth = 1.0 / kPtPerMM;
  s_->curFont = -1;
  s_->curSize = -1;
  s_->current = font;
  s_->sizePt = size;
  s_->lineWidth = lw;
  s_->drawColor = draw;
  s_->fillColor = fill;
  s_->textColor = text;
}

int Document::PageNo() const {
  return int(s_->pages.size());
}

double Document::GetX() const {
  return s_->x;
}
double Document::GetY() const {
  return s_->y;
}
void Document::SetX(double x) {
  // A negative value counts from the right edge, as SetY counts from the bottom edge.
  s_->x = x >= 0 ? x : PageWidth() + x;
}
void Document::SetY(double y) {
  // Setting y also returns x to the left margin, which is why SetXY calls SetY first and SetX
  // second.
  s_->x = s_->lMargin;
  s_->y = y >= 0 ? y : PageHeight() + y;
}
void Document::SetXY(double x, double y) {
  SetY(y);
  SetX(x);
}

void Document::SetDrawColor(int r, int g, int b) {
  s_->drawColor = packColor(r, g, b);
}
void Document::SetFillColor(int r, int g, int b) {
  s_->fillColor = packColor(r, g, b);
}
void Document::SetTextColor(int r, int g, int b) {
  s_->textColor = packColor(r, g, b);
}
void Document::SetLineWidth(double w) {
  s_->lineWidth = w;
}

// Writes the stroke colour and line width if the stream has different ones. It runs just before a
// path is stroked, so a setting changed several times between drawings costs one operator.
void Document::ensureStroke() {
  if (s_->curStroke != s_->drawColor) {
    appendColorOp(s_->page().content, s_->drawColor, true);
    s_->curStroke = s_->drawColor;
  }
  if (std::abs(s_->curLineWidth - s_->lineWidth) > 1e-9) {
    num(s_->page().content, s_->lineWidth * kPtPerMM);
    s_->out(" w\n");
    s_->curLineWidth = s_->lineWidth;
  }
}

void Document::ensureFill(bool forText) {
  // Text and shapes share the PDF fill colour while callers set them apart, so a filled cell with
  // text may switch it twice.
  uint32_t want = forText ? s_->textColor : s_->fillColor;
  if (s_->curFill != want) {
    appendColorOp(s_->page().content, want, false);
    s_->curFill = want;
  }
}

// Needs a selected font. The choice of font outlasts the end of a text object, so it is written
// again only for a new font, size or page.
void Document::ensureFont() {
  if (s_->curFont != s_->current || s_->curSize != s_->sizePt) {
    Font& f = *s_->fonts[s_->current];
    std::string& c = s_->page().content;
    c += "/F";
    c += std::to_string(f.number);
    c += ' ';
    num(c, s_->sizePt);
    c += " Tf\n";
    s_->curFont = s_->current;
    s_->curSize = s_->sizePt;
  }
  // Set even when no operator was needed; Output leaves out fonts without this mark.
  s_->fonts[s_->current]->used = true;
}

namespace {
const char* rectOp(std::string_view style) {
  if (style == "F" || style == "f") return "f";
  if (style == "FD" || style == "DF" || style == "fd" || style == "df") return "B";
  // Everything not recognised as a fill is stroked, including "D" and an empty style. Callers test
  // the first letter: 'S' needs no fill colour, 'f' no stroke setup, 'B' both.
  return "S";
}
}  // namespace

void Document::endText() {
  // Paths and images may not appear between BT and ET, so each shape or image calls this first.
  // The next text then opens a new object with an absolute position.
  if (!s_->inText) return;
  s_->out("ET\n");
  s_->inText = false;
}

void Document::Line(double x1, double y1, double x2, double y2) {
  if (!ready("line")) return;
  endText();
  ensureStroke();
  std::string& c = s_->page().content;
  num(c, x1 * kPtPerMM);
  c += ' ';
  num(c, (297 - y1) * kPtPerMM);
  c += " m ";
  num(c, x2 * kPtPerMM);
  c += ' ';
  num(c, (297 - y2) * kPtPerMM);
  c += " l S\n";
}

void Document::Rect(double x, double y, double w, double h, std::string_view style) {
  if (!ready("rect")) return;
  endText();
  const char* op = rectOp(style);
  if (op[0] != 'S') ensureFill(false);
  if (op[0] != 'f') ensureStroke();
  std::string& c = s_->page().content;
  num(c, x * kPtPerMM);
  c += ' ';
  num(c, (297 - y) * kPtPerMM);
  c += ' ';
  num(c, w * kPtPerMM);
  c += ' ';
  // The rectangle starts at its top edge and PDF's y grows upwards, so the height is negative. A
  // 50 by 20 box at (10, 10) becomes "28.35 813.54 141.73 -56.69 re".
  num(c, -h * kPtPerMM);
  c += " re ";
  c += op;
  c += '\n';
}

void Document::RoundedRect(double x, double y, double w, double h, double r,
                           std::string_view style) {
  if (!ready("rounded rect")) return;
  endText();
  const char* op = rectOp(style);
  if (op[0] != 'S') ensureFill(false);
  if (op[0] != 'f') ensureStroke();
  // Limits the radius to half the shorter side, so that opposite corners can't overlap; a negative
  // radius counts as 0.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  // Quarter circles as cubic Béziers; k is the usual control distance.
  const double k = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0) * r;
  std::string& c = s_->page().content;
  auto pt = [&](double px, double py) {
    num(c, px * kPtPerMM);
    c += ' ';
    num(c, (297 - py) * kPtPerMM);
    c += ' ';
  };
  // Runs clockwise on the page from the left end of the top edge. Each edge is a line, each corner
  // a curve given by two control points and its end point; h closes the path before it is painted.
  pt(x + r, y);
  c += "m ";
  pt(x + w - r, y);
  c += "l ";
  pt(x + w - r + k, y);
  pt(x + w, y + r - k);
  pt(x + w, y + r);
  c += "c ";
  pt(x + w, y + h - r);
  c += "l ";
  pt(x + w, y + h - r + k);
  pt(x + w - r + k, y + h);
  pt(x + w - r, y + h);
  c += "c ";
  pt(x + r, y + h);
  c += "l ";
  pt(x + r - k, y + h);
  pt(x, y + h - r + k);
  pt(x, y + h - r);
  c += "c ";
  pt(x, y + r);
  c += "l ";
  pt(x, y + r - k);
  pt(x + r - k, y);
  pt(x + r, y);
  c += "c h ";
  c += op;
  c += '\n';
}

void Document::AddUTF8FontFromBytes(std::string_view family, std::string_view style,
                                    std::string_view bytes) {
  if (Failed()) return;
  // The font reads from these bytes later too, so they must stay in place as long as the document.
  // A parse failure becomes the document's error.
  auto parsed = TrueTypeFont::Parse(bytes);
  if (!parsed) {
    SetError(fmt::format("add font {}: {}", text::Quote(family), parsed.error().message));
    return;
  }
  AddUTF8Font(family, style, std::move(*parsed));
}

void Document::AddUTF8Font(std::string_view family, std::string_view style,
                           std::shared_ptr<const TrueTypeFont> font) {
  if (Failed()) return;
  if (!font) {
    SetError(fmt::format("add font {}: no font", text::Quote(family)));
    return;
  }
  std::string key = lowerAscii(family) + std::string(style);
  // The first font registered under a key stays; a repeat is ignored without an error.
  for (auto& f : s_->fonts)
    if (f->key == key) return;
  auto f = std::make_unique<Font>();
  f->key = key;
  f->ttf = std::move(font);
  f->number = int(s_->fonts.size()) + 1;
  s_->fonts.push_back(std::move(f));
}

namespace {
// Whether a font key (family in lower case, then the style in capitals) is
// this family and style, in any letter case.
bool keyIs(const std::string& key, std::string_view family, std::string_view style) {
  // Lower case for the family and capitals for the style keep joined keys apart: the key "arialB"
  // matches family "arial" with style "B" but not family "arialb" with no style.
  if (key.size() != family.size() + style.size()) return false;
  for (size_t i = 0; i < family.size(); ++i) {
    char c = family[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (key[i] != c) return false;
  }
  for (size_t i = 0; i < style.size(); ++i) {
    char c = style[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (key[family.size() + i] != c) return false;
  }
  return true;
}
}  // namespace

void Document::SetFont(std::string_view family, std::string_view style, double sizePt) {
  if (Failed()) return;
  // Layouts switch fonts for nearly every cell: find a known one without
  // building a key.
  int idx = -1;
  // Tried in order: the selected font, the registered ones, then the core fonts. A TrueType font
  // registered under a core font's name therefore wins. An unknown name sets an error and leaves
  // the selection unchanged.
  if (s_->current >= 0 && keyIs(s_->fonts[s_->current]->key, family, style)) idx = s_->current;
  for (size_t i = 0; idx < 0 && i < s_->fonts.size(); ++i)
    if (keyIs(s_->fonts[i]->key, family, style)) idx = int(i);
  if (idx < 0) {
    std::string st(style);
    std::transform(st.begin(), st.end(), st.begin(), [](char c) { return char(std::toupper(c)); });
    std::string key = lowerAscii(family) + st;
    int core = CoreFontIndex(family, st);
    if (core < 0) {
      SetError(
          fmt::format("undefined font: {}{}{}", lowerAscii(family), st.empty() ? "" : " ", st));
      return;
    }
    // Arial is Helvetica by another name; keep one resource for both.
    for (size_t i = 0; i < s_->fonts.size(); ++i)
      if (s_->fonts[i]->core == core) idx = int(i);
    if (idx < 0) {
      auto f = std::make_unique<Font>();
      f->key = key;
      f->core = core;
      f->number = int(s_->fonts.size()) + 1;
      s_->fonts.push_back(std::move(f));
      idx = int(s_->fonts.size()) - 1;
    }
  }
  // Records the choice only; ensureFont writes it when text is drawn, so a font selected but never
  // used is not embedded.
  s_->current = idx;
  s_->sizePt = sizePt;
}

double Document::FontSizePt() const {
  return s_->sizePt;
}
double Document::FontSize() const {
  // Points to millimetres: 12 pt is about 4.23 mm.
  return s_->sizePt / kPtPerMM;
}
bool Document::UnicodeFontSelected() const {
  return s_->current >= 0 && s_->fonts[s_->current]->core < 0;
}
Document::Font* Document::font() const {
  return s_->current >= 0 ? s_->fonts[s_->current].get() : nullptr;
}

// Sum of the advances in 1/1000 em, so independent of the font size. With a core font each byte is
// one character, looked up directly in the width table; with a TrueType font the text is read as
// UTF-8. Without a font it is 0.
double Document::GetStringSymbolWidth(std::string_view text) const {
  const Font* f = font();
  if (!f) return 0;
  long w = 0;
  if (f->core >= 0) {
    const uint16_t* cw = kCoreFonts[f->core].widths;
    // The cast keeps bytes from 0x80 up from becoming negative indexes.
    for (char c : text) w += cw[uint8_t(c)];
  } else {
    for (size_t i = 0; i < text.size();)
      w += s_->resolve(s_->current, text::NextCodePoint(text, i)).advance;
  }
  return double(w);
}

void Document::SetFontFallback(
    std::function<std::shared_ptr<const TrueTypeFont>(char32_t)> fallback) {
  // Set this before any text is measured or drawn: characters already resolved keep their cached
  // result.
  s_->fallback = std::move(fallback);
}

std::string Document::MissingCharacters() const {
  std::string out;
  // The set is ordered, so the characters come out once each in code point order.
  for (char32_t cp : s_->missing) text::AppendUtf8(out, cp);
  return out;
}

double Document::GetStringWidth(std::string_view text) const {
  // 500 units at 12 pt are 500 * 4.233 / 1000 = about 2.12 mm.
  return GetStringSymbolWidth(text) * FontSize() / 1000.0;
}

// Appends one text at a baseline in millimetres, using the selected font and size. It writes no
// font or colour for its start, so ensureFont and ensureFill must have run for this place in the
// stream. A standalone text gets its own BT and ET and leaves the open-object state alone, which
// lets Output insert one into a finished page.
void Document::emitText(std::string& c, double x, double baseline, std::string_view text,
                        bool standalone) {
  Font& f = *s_->fonts[s_->current];
  long long xc = cents(x * kPtPerMM), yc = cents((297 - baseline) * kPtPerMM);
  if (standalone || !s_->inText) {
    c += "BT ";
    numc(c, xc);
    c += ' ';
    numc(c, yc);
  } else {
    // Td moves from the start of the previous text, not from where it ended. Subtracting rounded
    // positions keeps errors from adding up: after a text at 10 mm (2835), one at 20 mm (5669)
    // moves by 28.34.
    numc(c, xc - s_->textX);
    c += ' ';
    numc(c, yc - s_->textY);
  }
  c += " Td ";
  if (!standalone) {
    s_->inText = true;
    s_->textX = xc;
    s_->textY = yc;
  }
  if (f.core >= 0) {
    c += '(';
    escapeLiteral(c, text);
    c += ") Tj";
  } else {
    // Runs of characters from one font each; a character the font lacks
    // switches to the font that has it, and the text ends back in the
    // selected font.
    static const char* hex = "0123456789ABCDEF";
    auto select = [&](int index) {
      c += "/F";
      c += std::to_string(s_->fonts[index]->number);
      c += ' ';
      num(c, s_->sizePt);
      c += " Tf ";
    };
    // The font in force at this point of the stream. A text that opens with a fallback character
    // first writes an empty string, which shows nothing.
    int active = s_->current;
    c += '<';
    for (size_t i = 0; i < text.size();) {
      const GlyphRef& ref = s_->resolve(s_->current, text::NextCodePoint(text, i));
      if (ref.font != active) {
        c += "> Tj ";
        select(ref.font);
        c += '<';
        active = ref.font;
      }
      Font& used = *s_->fonts[ref.font];
      used.used = true;
      // If two characters share a glyph, the one drawn first is kept and is what copied text will
      // give.
      used.glyphs.emplace(ref.glyph, ref.shown);
      // Four hex digits of the original glyph number. The subset's numbering doesn't exist yet;
      // Output writes a map from these numbers to the new ones.
      c += hex[(ref.glyph >> 12) & 15];
      c += hex[(ref.glyph >> 8) & 15];
      c += hex[(ref.glyph >> 4) & 15];
      c += hex[ref.glyph & 15];
    }
    c += "> Tj";
    // Going back to the selected font keeps curFont true; without it the next cell would skip its
    // font operator and draw in the fallback font.
    if (active != s_->current) {
      c += ' ';
      select(s_->current);
      // Drops the space select leaves at the end, as the line ending follows.
      c.pop_back();
    }
  }
  c += standalone ? " ET\n" : "\n";
}

void Document::CellFormat(double w, double h, std::string_view text, std::string_view border,
                          int ln, std::string_view align, bool fill, std::string_view link) {
  if (!ready("cell")) return;
  State& s = *s_;
  // With the default margin a cell 8 mm high at y 270 ends at 278 and moves to the next page,
  // while one 7 mm high ends at 277 and stays. AddPage puts x at the left margin, so the column is
  // restored afterwards.
  if (s.y + h > s.triggerY() && !s.inFooter && s.autoBreak) {
    double x = s.x;
    AddPage();
    if (Failed()) return;
    s.x = x;
  }
  // Zero means up to the right margin, so it depends on the cursor.
  if (w == 0) w = PageWidth() - s.rMargin - s.x;
  bool frame = border == "1";
  // Background and frame go out before the text, which would otherwise be painted over.
  if (fill || frame) {
    Rect(s.x, s.y, w, h, fill ? (frame ? "FD" : "F") : "D");
  }
  if (!frame && !border.empty() && border != "0") {
    auto has = [&](char ch) { return border.find(ch) != std::string_view::npos; };
    double x = s.x, y = s.y;
    if (has('L')) Line(x, y, x, y + h);
    if (has('T')) Line(x, y, x + w, y);
    if (has('R')) Line(x + w, y, x + w, y + h);
    if (has('B')) Line(x, y + h, x + w, y + h);
  }
  if (!text.empty()) {
    if (s.current < 0) {
      SetError("cell: no font has been set");
      return;
    }
    // Must come before the marker below as well: the text later put in its place relies on the
    // font and colour the stream has at that point.
    ensureFont();
    ensureFill(true);
    // Half the height plus 0.3 of the font size puts the text roughly in the middle: 10 mm at 12
    // pt gives a baseline 6.27 mm below the top.
    double baseline = s.y + 0.5 * h + 0.3 * FontSize();
    char a = align.empty() ? 'L' : char(std::toupper(align[0]));
    if (!s.alias.empty() && text.find(s.alias) != std::string_view::npos) {
      endText();  // drawn later in a text object of its own
      s.deferred.push_back(Deferred{s.current, s.sizePt, s.x, w, baseline, a, std::string(text)});
      std::string& c = s.page().content;
      // The marker is the index of the entry between two \x01 bytes. Output replaces it, so the
      // bytes don't reach the finished file.
      c += '\x01';
      c += std::to_string(s.deferred.size() - 1);
      c += '\x01';
    } else {
      double sw = GetStringWidth(text);
      // For a width of 50, a text of 20 and a margin of 1 the offset is 29 right-aligned, 15
      // centred and 1 otherwise.
      double dx = a == 'R' ? w - s.cMargin - sw : a == 'C' ? (w - sw) / 2 : s.cMargin;
      emitText(s.page().content, s.x + dx, baseline, text, false);
    }
  }
  if (!link.empty()) {
    s.page().annots.push_back(Annot{s.x * kPtPerMM, (297 - s.y - h) * kPtPerMM, w * kPtPerMM,
                                    h * kPtPerMM, std::string(link)});
  }
  s.lastH = h;
  // 0 moves the cursor to the right of the cell, 1 to the left margin below it, and any larger
  // value straight below it, which MultiCell uses to stack rows.
  if (ln > 0) {
    s.y += h;
    if (ln == 1) s.x = s.lMargin;
  } else {
    s.x += w;
  }
}

void Document::Cell(double w, double h, std::string_view text) {
  CellFormat(w, h, text, "", 0, "L", false, "");
}

template <class Emit>
void Document::breakRanges(std::string_view in, double w, Emit&& emit) const {
  const Font* f = font();
  if (!f) return;
  std::string stripped;
  std::string_view s = in;
  if (in.find('\r') != std::string_view::npos) {
    stripped.reserve(in.size());
    for (char c : in)
      if (c != '\r') stripped += c;
    s = stripped;
  }
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  // The room between the cell margins, turned into 1/1000 em so that advances can be summed
  // unscaled: 50 mm at 12 pt leaves 48 mm, about 11339 units.
  double wmax = (w - 2 * s_->cMargin) * 1000.0 / FontSize();
  bool utf8 = f->core < 0;
  const uint16_t* cw = f->core >= 0 ? kCoreFonts[f->core].widths : nullptr;
  // j is the start of the current line, i the character being measured, sep the last space on the
  // line or -1, and l the width so far.
  size_t n = s.size(), i = 0, j = 0;
  long sep = -1;
  double l = 0;
  bool any = false;
  auto out = [&](size_t from, size_t len) {
    any = true;
    emit(s.substr(from, len));
  };
  while (i < n) {
    size_t next = i;
    char32_t c;
    int cwid;
    if (utf8) {
      c = text::NextCodePoint(s, next);
      cwid = s_->resolve(s_->current, c).advance;
    } else {
      c = uint8_t(s[i]);
      next = i + 1;
      cwid = cw[c];
    }
    if (c == '\n') {
      out(j, i - j);
      i = next;
      sep = -1;
      j = i;
      l = 0;
      continue;
    }
    // Noted before the width test, so a space that itself overflows the line can be the break and
    // vanish.
    if (c == ' ') sep = long(i);
    l += cwid;
    if (l > wmax) {
      if (sep == -1) {
        // Without this step a character wider than the whole line would be tried forever.
        if (i == j) i = next;  // a line holds at least one character
        out(j, i - j);
      } else {
        out(j, size_t(sep) - j);
        // Resumes after the dropped space and measures the carried-over word again. With unit
        // advances and a limit of 4, "ab cd ef" overflows at the d, returns to the c, and gives
        // "ab", "cd", "ef".
        i = size_t(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
    } else {
      i = next;
    }
  }
  // Text with nothing in it still gives one empty line, so MultiCell draws one row for it.
  if (i != j || !any) out(j, i - j);
}

std::vector<std::string> Document::breakLines(std::string_view in, double w) const {
  std::vector<std::string> lines;
  breakRanges(in, w, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

int Document::LineCount(std::string_view text, double w) const {
  // Empty text counts as 0 lines here although MultiCell draws a row for it. For other text the
  // count comes from the same breaking code and so matches the rows drawn with the same font and
  // width.
  if (text.empty() || !font()) return 0;
  if (w == 0) w = PageWidth() - s_->rMargin - s_->x;
  int n = 0;
  breakRanges(text, w, [&](std::string_view) { ++n; });
  return n;
}

std::vector<std::string> Document::SplitText(std::string_view text, double w) {
  if (text.empty() || !font()) return {};
  if (w == 0) w = PageWidth() - s_->rMargin - s_->x;
  return breakLines(text, w);
}

void Document::MultiCell(double w, double h, std::string_view text, std::string_view border,
                         std::string_view align, bool fill) {
  if (!ready("multi cell")) return;
  if (!font()) {
    SetError("multi cell: no font has been set");
    return;
  }
  // Fixed before the loop, so the lines are broken for the width every row is drawn with.
  if (w == 0) w = PageWidth() - s_->rMargin - s_->x;
  std::vector<std::string> lines = breakLines(text, w);
  std::string b, b2;
  if (border == "1") {
    // b is the border of the first row, b2 of the rows after it, and the last row gets its 'B' in
    // the loop. A full frame becomes sides plus one top and one bottom line; a single row gets
    // "LRTB".
    b = "LRT";
    b2 = "LR";
  } else if (!border.empty() && border != "0") {
    if (border.find('L') != std::string_view::npos) b2 += 'L';
    if (border.find('R') != std::string_view::npos) b2 += 'R';
    b = border.find('T') != std::string_view::npos ? b2 + "T" : b2;
  }
  bool bottom = border == "1" || border.find('B') != std::string_view::npos;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string bk = k == 0 ? b : b2;
    if (k + 1 == lines.size() && bottom) bk += 'B';
    // Each row is a cell of its own, so a page break can fall between two rows and the text
    // carries on in the same column.
    CellFormat(w, h, lines[k], bk, 2, align, fill, "");
    if (Failed()) return;
  }
  s_->x = s_->lMargin;
}

const Document::ImageInfo* Document::RegisterImage(std::string_view path, std::string_view type) {
  if (Failed()) return nullptr;
  // The path serves as the image's name, so the file is read only on its first registration in a
  // document.
  for (auto& im : s_->images)
    if (im->name == path) return &im->info;
  std::string t(type);
  if (t.empty()) {
    auto dot = path.rfind('.');
    auto slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "a.b/logo" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
      SetError(
          fmt::format("image file {} has no extension and no type was given", text::Quote(path)));
      return nullptr;
    }
    t = std::string(path.substr(dot + 1));
  }
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    SetError(fmt::format("open image {}: {}", text::Quote(path), std::strerror(errno)));
    return nullptr;
  }
  // No logo comes near this; a larger file is not read into memory at all.
  constexpr std::streamoff kMaxImageFile = 50'000'000;
  in.seekg(0, std::ios::end);
  if (in.tellg() > kMaxImageFile) {
    SetError(fmt::format("image {}: file too large for a logo", text::Quote(path)));
    return nullptr;
  }
  in.seekg(0, std::ios::beg);
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    SetError(fmt::format("read image {}: read failed", text::Quote(path)));
    return nullptr;
  }
  return RegisterImageBytes(path, t, buf.str());
}

const Document::ImageInfo* Document::RegisterImageBytes(std::string_view name,
                                                        std::string_view type,
                                                        std::string_view bytes) {
  if (Failed()) return nullptr;
  // The name alone decides: different bytes under a known name are ignored and the first image is
  // returned.
  for (auto& im : s_->images)
    if (im->name == name) return &im->info;
  auto decoded = imageCache().Decode(bytes, type);
  if (!decoded) {
    SetError(fmt::format("image {}: {}", text::Quote(name), decoded.error().message));
    return nullptr;
  }
  auto slot = std::make_unique<ImageSlot>();
  slot->name = std::string(name);
  // Shared with the process-wide cache; holding it here keeps the image alive when the cache moves
  // on.
  slot->data = std::move(*decoded);
  slot->info.width = slot->data->width;
  slot->info.height = slot->data->height;
  slot->info.dpiX = slot->data->dpiX;
  slot->info.dpiY = slot->data->dpiY;
  slot->number = int(s_->images.size()) + 1;
  s_->images.push_back(std::move(slot));
  return &s_->images.back()->info;
}

void Document::Image(std::string_view name, double x, double y, double w, double h) {
  if (!ready("image")) return;
  endText();
  ImageSlot* im = nullptr;
  for (auto& i : s_->images)
    if (i->name == name) im = i.get();
  if (!im) {
    SetError(fmt::format("image {} is not registered", text::Quote(name)));
    return;
  }
  // With both sizes zero the image's own size applies; with one, the other follows from the pixel
  // proportions: 400 by 200 pixels at a width of 40 mm gives a height of 20.
  if (w == 0 && h == 0) {
    w = im->info.WidthMM();
    h = im->info.HeightMM();
  } else if (w == 0) {
    w = h * im->info.width / im->info.height;
  } else if (h == 0) {
    h = w * im->info.height / im->info.width;
  }
  // Registered images that are never drawn stay out of the file.
  im->used = true;
  std::string& c = s_->page().content;
  // An image fills the unit square, which the matrix scales and moves to the lower left corner. q
  // and Q undo the matrix, and nothing else changes between them, so the cur fields remain true.
  c += "q ";
  num(c, w * kPtPerMM);
  c += " 0 0 ";
  num(c, h * kPtPerMM);
  c += ' ';
  num(c, x * kPtPerMM);
  c += ' ';
  num(c, (297 - y - h) * kPtPerMM);
  c += " cm /I";
  c += std::to_string(im->number);
  c += " Do Q\n";
}

namespace {

// Writes the numbered objects of a file. Packed, the dictionaries go into
// one compressed object stream and the cross-reference table into a
// compressed stream of its own (PDF 1.5): a third of an invoice's bytes
// were dictionaries and the table, all plain text. Unpacked, every object
// is plain and the table classic, for reading the file by eye.
class ObjectWriter {
 public:
  // A null packer selects the plain layout. The packer is borrowed and must outlive the writer.
  // The bytes above 0x7F in the second line tell other programs that the file is binary.
  explicit ObjectWriter(Deflater* packer) : packer_(packer) {
    out.reserve(16384);
    out += packer_ ? "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    entries_.push_back({});  // object 0: the head of the free list
  }

  std::string out;

  // Hands out a number before the object exists, so objects can refer to each other in either
  // direction. Every reserved number must be written before Finish, or its table entry points at
  // offset 0.
  int Reserve() {
    entries_.push_back({});
    return int(entries_.size()) - 1;
  }
  // A dictionary (or any object but a stream) under a reserved number.
  void Define(int n, std::string_view body) {
    if (!packer_) {
      begin(n);
      out += body;
      out += "\nendobj\n";
      return;
    }
    // Held back until Finish. The offset recorded in packedIndex_ is taken before the body is
    // appended, so it counts from the first body: with a first body of 20 bytes for object 4 and
    // one for object 7, the index reads "4 0 7 21 ".
    entries_[n] = {2, 0, packed_.size()};
    packedIndex_ += std::to_string(n);
    packedIndex_ += ' ';
    packedIndex_ += std::to_string(packedBodies_.size());
    packedIndex_ += ' ';
    packedBodies_ += body;
    packedBodies_ += '\n';
    packed_.push_back(n);
  }
  int Object(std::string_view body) {
    int n = Reserve();
    Define(n, body);
    return n;
  }
  int Stream(std::string_view dict, std::string_view data) {
    int n = Reserve();
    Stream(n, dict, data);
    return n;
  }
  // Written at once in both layouts, because a stream may not sit inside an object stream.
  void Stream(int n, std::string_view dict, std::string_view data) {
    begin(n);
    out += "<<";
    out += dict;
    out += " /Length ";
    out += std::to_string(data.size());
    out += ">>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
  }

  // Writes what is still held back and the cross-reference section; the
  // file is complete after it.
  void Finish(int root, int info) {
    if (!packer_) {
      // Each table line must be exactly 20 bytes, which the space before the line feed completes.
      size_t xref = out.size();
      out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", entries_.size());
      for (size_t i = 1; i < entries_.size(); ++i)
        out += fmt::format("{:010d} 00000 n \n", entries_[i].offset);
      out += fmt::format("trailer\n<</Size {} /Root {} 0 R /Info {} 0 R>>\nstartxref\n{}\n%%EOF\n",
                         entries_.size(), root, info, xref);
      return;
    }
    if (!packed_.empty()) {
      int objStm = Reserve();
      Stream(objStm,
             fmt::format(" /Type /ObjStm /N {} /First {} /Filter /FlateDecode", packed_.size(),
                         packedIndex_.size()),
             packer_->Compress(packedIndex_ + packedBodies_));
      // Only now is the stream's number known; it goes into the offset field of the objects packed
      // in it.
      for (int n : packed_) entries_[n].offset = size_t(objStm);
    }
    int xrefObj = Reserve();
    size_t xref = out.size();
    // Entered before the table is built, since the table lists its own object. Nothing may be
    // added to out until begin writes that object at the same offset.
    entries_[xrefObj] = {1, xref, 0};
    // Field widths: as many bytes as the largest offset or object stream
    // index needs.
    size_t maxOffset = xref, maxIndex = 0;
    for (const Entry& e : entries_) maxIndex = std::max(maxIndex, e.index);
    int w2 = 1, w3 = 1;
    while (w2 < 8 && (maxOffset >> (8 * w2)) != 0) ++w2;
    while (w3 < 8 && (maxIndex >> (8 * w3)) != 0) ++w3;
    std::string table;
    table.reserve(entries_.size() * size_t(1 + w2 + w3));
    auto put = [&](uint64_t v, int width) {
      for (int k = width - 1; k >= 0; --k) table += char((v >> (8 * k)) & 0xFF);
    };
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (i == 0) {
        // The free entry: type 0, no next free object, and the last field filled with ones at
        // whatever width it has.
        put(0, 1), put(0, w2), put(0xFFFFFFFFFFFFFFFFull, w3);
        continue;
      }
      put(e.type, 1);
      put(e.offset, w2);
      put(e.index, w3);
    }
    std::string packedTable = packer_->Compress(table);
    begin(xrefObj);
    out += fmt::format(
        "<</Type /XRef /Size {} /W [1 {} {}] /Root {} 0 R /Info {} 0 R /Filter /FlateDecode "
        "/Length {}>>\nstream\n",
        entries_.size(), w2, w3, root, info, packedTable.size());
    out += packedTable;
    out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
  }

 private:
  // Type 1: at a byte offset of the file; type 2: the index-th object of
  // the object stream numbered `offset`.
  struct Entry {
    int type = 1;
    size_t offset = 0;
    size_t index = 0;
  };
  void begin(int n) {
    // Records the offset, so it must run immediately before the object's bytes are appended.
    entries_[n] = {1, out.size(), 0};
    out += std::to_string(n);
    out += " 0 obj\n";
  }

  Deflater* packer_;
  std::vector<Entry> entries_;
  std::vector<int> packed_;
  std::string packedIndex_, packedBodies_;
};

// Six capital letters derived from the glyphs and their characters alone, so the same selection
// always gets the same tag and the output stays reproducible.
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

}  // namespace

Result<std::string> Document::Output() {
  State& s = *s_;
  if (Failed()) return Fail(s.error);
  if (s.closed) return Fail("the document is already written");
  if (s.pages.empty()) AddPage();
  // The last page's footer has to run before closed is set, because ready would refuse its drawing
  // afterwards.
  runFooter();
  endText();
  if (Failed()) return Fail(s.error);
  // Set before anything is written, so a failure further down also leaves the document closed.
  s.closed = true;

  const std::string nb = std::to_string(s.pages.size());
  // Texts that hold the alias, now that the count is known.
  for (Page& p : s.pages) {
    std::string& c = p.content;
    if (!s.deferred.empty() && c.find('\x01') != std::string::npos) {
      std::string outc;
      outc.reserve(c.size() + 64);
      size_t pos = 0;
      while (true) {
        size_t a = c.find('\x01', pos);
        if (a == std::string::npos) break;
        size_t b = c.find('\x01', a + 1);
        outc.append(c, pos, a - pos);
        const Deferred& d = s.deferred[std::stoul(c.substr(a + 1, b - a - 1))];
        std::string text = d.text;
        // The search resumes behind the inserted digits, so an alias that occurs in the number
        // itself can't loop. On 12 pages "1/{nb}" becomes "1/12" when the alias is "{nb}".
        for (size_t at = text.find(s.alias); at != std::string::npos;
             at = text.find(s.alias, at + nb.size()))
          text.replace(at, s.alias.size(), nb);
        int saved = s.current;
        double savedSize = s.sizePt;
        // GetStringWidth and emitText read the selected font and size, so the cell's own are put
        // in place for the two calls.
        s.current = d.font;
        s.sizePt = d.sizePt;
        double sw = GetStringWidth(text);
        double dx = d.align == 'R'   ? d.cellW - s.cMargin - sw
                    : d.align == 'C' ? (d.cellW - sw) / 2
                                     : s.cMargin;
        emitText(outc, d.cellX + dx, d.baseline, text, true);
        s.current = saved;
        s.sizePt = savedSize;
        pos = b + 1;
      }
      outc.append(c, pos, std::string::npos);
      c = std::move(outc);
    }
  }

  ObjectWriter w(s.compress ? &s.zip() : nullptr);
  // Pages refer to these three before their contents are known. The resources are one dictionary
  // for all pages, defined once the fonts and images have been written.
  const int catalog = w.Reserve();
  const int pagesRoot = w.Reserve();
  const int resources = w.Reserve();

  std::vector<int> kids;
  for (Page& p : s.pages) {
    std::vector<int> annots;
    for (const Annot& a : p.annots) {
      std::string body = "<</Type /Annot /Subtype /Link /Rect [";
      num(body, a.x);
      body += ' ';
      num(body, a.y);
      body += ' ';
      num(body, a.x + a.w);
      body += ' ';
      num(body, a.y + a.h);
      body += "] /Border [0 0 0] /A <</S /URI /URI (";
      escapeLiteral(body, a.url);
      body += ")>>>>";
      annots.push_back(w.Object(body));
    }
    int content = s.compress ? w.Stream(" /Filter /FlateDecode", s.zip().Compress(p.content))
                             : w.Stream("", p.content);
    std::string page = fmt::format(
        "<</Type /Page /Parent {} 0 R /Resources {} 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R",
        pagesRoot, resources, kPageWPt, kPageHPt, content);
    if (!annots.empty()) {
      page += " /Annots [";
      for (size_t i = 0; i < annots.size(); ++i)
        page += fmt::format("{}{} 0 R", i ? " " : "", annots[i]);
      page += "]";
    }
    page += ">>";
    kids.push_back(w.Object(page));
  }

  std::string fontRes, imageRes;
  for (auto& fp : s.fonts) {
    Font& f = *fp;
    if (!f.used) continue;
    int obj;
    if (f.core >= 0) {
      obj =
          w.Object(fmt::format("<</Type /Font /Subtype /Type1 /BaseFont /{} /Encoding "
                               "/WinAnsiEncoding>>",
                               kCoreFonts[f.core].baseName));
    } else {
      auto sub = f.ttf->MakeSubset(f.glyphs);
      if (!sub) return Fail(fmt::format("embed font: {}", sub.error().message));
      std::string name = subsetTag(f.glyphs) + "+" + f.ttf->PostScriptName();
      int fontFile = w.Stream(fmt::format(" /Filter /FlateDecode /Length1 {}", sub->bytes.size()),
                              s.zip().Compress(sub->bytes));
      uint32_t maxGlyph = f.glyphs.empty() ? 0 : f.glyphs.rbegin()->first;
      // Two bytes per original glyph number up to the highest one drawn, high byte first: glyph
      // 300 becoming 5 puts 0 and 5 at bytes 600 and 601. Numbers not in the subset stay 0, the
      // .notdef glyph.
      std::string cidMap(size_t(maxGlyph + 1) * 2, '\0');
      for (const auto& [old, neu] : sub->glyph) {
        cidMap[old * 2] = char(neu >> 8);
        cidMap[old * 2 + 1] = char(neu & 0xFF);
      }
      int cidToGid = w.Stream(" /Filter /FlateDecode", s.zip().Compress(cidMap));
      const int* bb = f.ttf->BBox();
      int descriptor = w.Object(fmt::format(
          "<</Type /FontDescriptor /FontName /{} /Flags 32 /FontBBox [{} {} {} {}] "
          "/ItalicAngle {} /Ascent {} /Descent {} /CapHeight {} /StemV 80 /MissingWidth {} "
          "/FontFile2 {} 0 R>>",
          name, bb[0], bb[1], bb[2], bb[3], f.ttf->ItalicAngle(), f.ttf->Ascent(), f.ttf->Descent(),
          f.ttf->CapHeight(), f.ttf->Advance(0), fontFile));
      std::string widths = "[";
      // Consecutive glyphs share one bracket: 36, 37 and 40 with advances 600, 650 and 500 give "[
      // 36 [600 650] 40 [500]]". Starting prev at -2 rather than -1 makes glyph 0 open a run.
      long runStart = -2, prev = -2;
      for (const auto& [g, cp] : f.glyphs) {
        if (long(g) != prev + 1) {
          if (runStart >= 0) widths += "]";
          widths += fmt::format(" {} [", g);
          runStart = g;
        } else {
          widths += ' ';
        }
        widths += std::to_string(f.ttf->Advance(g));
        prev = g;
      }
      if (runStart >= 0) widths += "]";
      widths += "]";
      int cidFont = w.Object(fmt::format(
          "<</Type /Font /Subtype /CIDFontType2 /BaseFont /{} /CIDSystemInfo <</Registry "
          "(Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor {} 0 R /DW {} /W {} "
          "/CIDToGIDMap {} 0 R>>",
          name, descriptor, f.ttf->Advance(0), widths, cidToGid));
      // Maps glyph numbers back to characters, which is what makes the text searchable and
      // copyable. Glyph 0 stands for no character and is left out.
      std::string cmap =
          "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo "
          "<</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n/CMapName "
          "/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
          "<FFFF>\nendcodespacerange\n";
      std::vector<std::pair<uint32_t, char32_t>> maps;
      for (const auto& [g, cp] : f.glyphs)
        if (g != 0) maps.emplace_back(g, cp);
      // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
      for (size_t i = 0; i < maps.size(); i += 100) {
        size_t n = std::min<size_t>(100, maps.size() - i);
        cmap += fmt::format("{} beginbfchar\n", n);
        for (size_t k = i; k < i + n; ++k)
          cmap += fmt::format("<{:04X}> <{}>\n", maps[k].first, utf16Hex(maps[k].second));
        cmap += "endbfchar\n";
      }
      cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
      int toUnicode = w.Stream(" /Filter /FlateDecode", s.zip().Compress(cmap));
      // Identity-H reads two-byte codes as glyph numbers unchanged, matching the four digits
      // emitText writes.
      obj = w.Object(fmt::format(
          "<</Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H /DescendantFonts "
          "[{} 0 R] /ToUnicode {} 0 R>>",
          name, cidFont, toUnicode));
    }
    fontRes += fmt::format(" /F{} {} 0 R", f.number, obj);
  }
  for (auto& ip : s.images) {
    ImageSlot& im = *ip;
    if (!im.used) continue;
    const ImageData& d = *im.data;
    std::string smaskRef;
    if (!d.smask.empty()) {
      // The transparency mask is written first because the image's dictionary needs its object
      // number.
      int sm = w.Stream(fmt::format(" /Type /XObject /Subtype /Image /Width {} /Height {} "
                                    "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                    "/FlateDecode",
                                    d.width, d.height),
                        d.smask);
      smaskRef = fmt::format(" /SMask {} 0 R", sm);
    }
    std::string dict = fmt::format(
        " /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} "
        "/BitsPerComponent {} /Filter {}",
        d.width, d.height, d.colorSpace, d.bitsPerComponent, d.filter);
    if (!d.decodeParms.empty()) dict += " /DecodeParms " + d.decodeParms;
    if (!d.decode.empty()) dict += " /Decode " + d.decode;
    if (!d.colorKeyMask.empty()) dict += " /Mask " + d.colorKeyMask;
    dict += smaskRef;
    // The data goes out as the decoder prepared it; d.filter names the encoding it is already in.
    int obj = w.Stream(dict, d.data);
    imageRes += fmt::format(" /I{} {} 0 R", im.number, obj);
  }

  std::string res = "<<";
  if (!fontRes.empty()) res += "/Font <<" + fontRes + ">>";
  if (!imageRes.empty()) res += " /XObject <<" + imageRes + ">>";
  res += ">>";
  w.Define(resources, res);

  std::string kidRefs;
  for (size_t i = 0; i < kids.size(); ++i)
    kidRefs += fmt::format("{}{} 0 R", i ? " " : "", kids[i]);
  w.Define(pagesRoot, fmt::format("<</Type /Pages /Kids [{}] /Count {}>>", kidRefs, kids.size()));
  w.Define(catalog, fmt::format("<</Type /Catalog /Pages {} 0 R>>", pagesRoot));

  std::string info = "<</Producer (Ledgora)";
  if (!s.title.empty()) info += " /Title " + textString(s.title);
  if (!s.creator.empty()) info += " /Creator " + textString(s.creator);
  {
    // SOURCE_DATE_EPOCH pins the date, as reproducible builds do, so the
    // same document gives the same bytes.
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
      if (auto fixed = text::ParseInt(epoch)) now = std::time_t(*fixed);
    std::tm tm{};
    // UTC, as the Z at the end of the date says.
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
    info += fmt::format(" /CreationDate ({})", buf);
  }
  info += ">>";
  int infoObj = w.Object(info);

  // Comes last: the cross-reference table covers every object, including the information
  // dictionary just added.
  w.Finish(catalog, infoObj);
  return std::move(w.out);
}

}  // namespace ledgora::pdf
