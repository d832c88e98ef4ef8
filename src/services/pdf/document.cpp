// Pages, the drawing state and the resources (fonts, images) of a document.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/core_fonts.h"
#include "pdf/document_state.h"

namespace ledgora::pdf {

namespace {

// A colour component as PDF wants it: 0..1 with up to three places.
void appendComponent(std::string& out, int v) {
  v = std::clamp(v, 0, 255);
  // Adding 127, about half of 255, rounds to the nearest: 128 gives 128127 / 255 = 502, written
  // 0.502.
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
  // Trailing zeros are dropped: 51 gives 200 thousandths, written 0.2. At least one digit is left,
  // since 0 was handled above.
  int len = d[2] != '0' ? 3 : d[1] != '0' ? 2 : 1;
  out.append(d, len);
}

// Packed as 0xRRGGBB, so colours compare as one number. Components out of range are clamped and
// cannot spill into their neighbours.
uint32_t packColor(int r, int g, int b) {
  return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
         uint32_t(std::clamp(b, 0, 255));
}

// Equal components use the one-number grey operator: black is "0 g" rather than "0 0 0 rg".
// Capital operators set the stroke colour, small ones the fill.
void appendColorOp(std::string& out, uint32_t rgb, bool stroke) {
  int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
  appendComponent(out, r);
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

std::string lowerAscii(std::string_view s) {
  return text::ToLowerAscii(s);
}

// The last image decoded, kept for the next document: decoding and
// compressing the logo was half of an invoice's work, and a business draws
// one logo on every document. Keyed by the file's bytes, so a changed file
// is decoded afresh. Decoded once, it can be packed as tightly as zlib goes.
class ImageCache {
 public:
  // The lock covers only the copying of the pointer, not the decoding, so a slow image does not
  // hold up other threads. Two threads that miss together both decode, and the later one to finish
  // stays in the cache.
  Result<std::shared_ptr<const ImageData>> Decode(std::string_view bytes, std::string_view type) {
    std::string t = text::ToUpperAscii(type);
    std::shared_ptr<const Entry> hit;
    {
      std::lock_guard lock(mu_);
      hit = last_;
    }
    // The pointer returned refers to the entry's data but owns the whole entry, so a document
    // keeps its image after another has replaced it in the cache.
    if (hit && hit->type == t && hit->bytes == bytes)
      return std::shared_ptr<const ImageData>(hit, &hit->data);
    std::unique_ptr<Deflater> deflater = Deflater::Thorough();
    // A failed decode returns here and leaves the cached image in place.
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
  // Guards last_ alone; an entry is const once made and can be read without the lock.
  std::mutex mu_;
  std::shared_ptr<const Entry> last_;
};

ImageCache& imageCache() {
  static ImageCache cache;
  return cache;
}

}  // namespace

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
  // The first error stays, since later ones usually follow from it. An empty message is replaced
  // because Failed takes empty text to mean no error.
  if (s_->error.empty()) s_->error = message.empty() ? "unknown error" : std::move(message);
}
void Document::ClearError() {
  s_->error.clear();
}

// The gate for the drawing calls: they do nothing after an error, after the document is written or
// before the first page. The last two become the document's error, with op naming the call.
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
  // Once there is a page, the cursor stays where it is; new margins then take effect at the next
  // SetY or AddPage.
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
void Document::SetArchival(bool on) {
  s_->archival = on;
}
bool Document::Archival() const {
  return s_->archival;
}
void Document::Attach(Attachment file) {
  s_->attachments.push_back(std::move(file));
}
void Document::SetFacturX(xmp::FacturX properties) {
  s_->facturx = std::move(properties);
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
void Document::SetCompression(bool on) {
  s_->compress = on;
}

void Document::runFooter() {
  // The flag stops a footer that itself causes a page break from starting another footer.
  if (!s_->footer || s_->inFooter) return;
  s_->inFooter = true;
  s_->footer();
  s_->inFooter = false;
}

// Two sets of drawing state meet here. font, size, colours and line width are what the caller
// wants; the cur fields record what the page's content stream has been told. A new page keeps the
// first set and resets the second to a fresh stream's defaults, so the ensure methods write again
// whatever differs.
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
  if (!s_->pages.empty()) {
    // The footer must run before the new page is appended, because it draws on the last page in
    // the list. Any text block still open is then closed so that it ends within its own stream.
    runFooter();
    endText();
  }
  s_->pages.emplace_back();
  s_->page().content.reserve(8192);
  s_->x = s_->lMargin;
  s_->y = s_->tMargin;
  s_->curStroke = 0;  // a new content stream starts black
  s_->curFill = 0;
  // PDF's default line width is one point, given here in millimetres.
  s_->curLineWidth = 1.0 / kPtPerMM;
  // No font has this index, so the first text on the page selects its font again.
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
  // A negative x counts from the right edge, as a negative y does from the bottom in SetY: on a
  // page 297 high, SetY(-15) gives 282.
  s_->x = x >= 0 ? x : PageWidth() + x;
}
void Document::SetY(double y) {
  // Setting y also sends x back to the left margin.
  s_->x = s_->lMargin;
  s_->y = y >= 0 ? y : PageHeight() + y;
}
void Document::SetXY(double x, double y) {
  // y goes first, because SetY would overwrite an x set before it.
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

// Setters only record a colour or width; it reaches the page here, when something is stroked, and
// only if it differs from what the stream already has.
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

// PDF has one fill colour for both shapes and glyphs, so a single curFill serves the two, and
// drawing text after a filled box may switch it.
void Document::ensureFill(bool forText) {
  uint32_t want = forText ? s_->textColor : s_->fillColor;
  if (s_->curFill != want) {
    appendColorOp(s_->page().content, want, false);
    s_->curFill = want;
  }
}

// A font must have been selected, since current is used as an index.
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
  // Set even when no operator is written, so the mark does not depend on a font change.
  s_->fonts[s_->current]->used = true;
}

namespace {
// Any other style, the empty one included, strokes only. Callers look at the operator's first
// letter to decide which colours to bring up to date.
const char* rectOp(std::string_view style) {
  if (style == "F" || style == "f") return "f";
  if (style == "FD" || style == "DF" || style == "fd" || style == "df") return "B";
  return "S";
}
}  // namespace

// Text stays open between calls, and PDF allows no path or image drawing inside a text object, so
// every shape closes it first.
void Document::endText() {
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
  // Layout measures y down from the top in millimetres; PDF measures up from the bottom in points.
  // A y of 20 becomes 277 mm, about 785.2 points.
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
  // Negative because the rectangle hangs down from its top edge once y is turned over.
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
  // A radius over half the shorter side would make the corners overlap: a box 10 by 4.5 with r = 3
  // gets 2.25.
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
  // The path starts after the top left corner and runs clockwise, an edge and then a corner each
  // time. With r = 1, k is about 0.552, so each control point lies 0.448 from the corner of the
  // plain rectangle.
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
  // The style enters the key as given while keyIs compares in capitals, so it has to be passed as
  // "B", not "b". A second font under the same key is ignored.
  std::string key = lowerAscii(family) + std::string(style);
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
  // Equal lengths keep both loops inside the key. Letter case tells family from style:
  // "helveticaB" matches Helvetica with B, but not a family called "helveticaB" without a style.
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
  // The current font is tried first, then the other known ones, and a core font only after those,
  // so an added font takes precedence over a core font of the same name.
  if (s_->current >= 0 && keyIs(s_->fonts[s_->current]->key, family, style)) idx = s_->current;
  for (size_t i = 0; idx < 0 && i < s_->fonts.size(); ++i)
    if (keyIs(s_->fonts[i]->key, family, style)) idx = int(i);
  if (idx < 0) {
    std::string st(style);
    std::transform(st.begin(), st.end(), st.begin(), [](char c) { return char(std::toupper(c)); });
    std::string key = lowerAscii(family) + st;
    int core = CoreFontIndex(family, st);
    // An unknown combination, such as Courier with "I", fails the document and leaves the former
    // font selected.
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
  // Nothing is written yet; ensureFont does that when text is drawn, so fonts selected and not
  // used cost nothing on the page.
  s_->current = idx;
  s_->sizePt = sizePt;
}

double Document::FontSizePt() const {
  return s_->sizePt;
}
double Document::FontSize() const {
  return s_->sizePt / kPtPerMM;
}
bool Document::UnicodeFontSelected() const {
  return s_->current >= 0 && s_->fonts[s_->current]->core < 0;
}
Document::Font* Document::font() const {
  return s_->current >= 0 ? s_->fonts[s_->current].get() : nullptr;
}

double Document::GetStringSymbolWidth(std::string_view text) const {
  const Font* f = font();
  if (!f) return 0;
  long w = 0;
  // With a core font the text is read as WinAnsi, one byte a character; otherwise as UTF-8, a code
  // point at a time. The cast matters because char may be signed, and a byte from 0x80 up would
  // index before the table.
  if (f->core >= 0) {
    const uint16_t* cw = kCoreFonts[f->core].widths;
    for (char c : text) w += cw[uint8_t(c)];
  } else {
    for (size_t i = 0; i < text.size();)
      w += s_->resolve(s_->current, text::NextCodePoint(text, i)).advance;
  }
  return double(w);
}

void Document::SetFontFallback(
    std::function<std::shared_ptr<const TrueTypeFont>(char32_t)> fallback) {
  s_->fallback = std::move(fallback);
}

std::string Document::MissingCharacters() const {
  std::string out;
  for (char32_t cp : s_->missing) text::AppendUtf8(out, cp);
  return out;
}

double Document::GetStringWidth(std::string_view text) const {
  // Ten Courier characters of 600 units at 7.5 points make 45 points, or 15.875 mm.
  return GetStringSymbolWidth(text) * FontSize() / 1000.0;
}

const Document::ImageInfo* Document::RegisterImage(std::string_view path, std::string_view type) {
  if (Failed()) return nullptr;
  // A path already registered is answered without touching the file again.
  for (auto& im : s_->images)
    if (im->name == path) return &im->info;
  std::string t(type);
  if (t.empty()) {
    auto dot = path.rfind('.');
    auto slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "logos.v2/mark" has no extension.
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
  // Seeking to the end gives the size before anything is read; the position is put back below.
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
  for (auto& im : s_->images)
    if (im->name == name) return &im->info;
  auto decoded = imageCache().Decode(bytes, type);
  if (!decoded) {
    SetError(fmt::format("image {}: {}", text::Quote(name), decoded.error().message));
    return nullptr;
  }
  auto slot = std::make_unique<ImageSlot>();
  slot->name = std::string(name);
  slot->data = std::move(*decoded);
  slot->info.width = slot->data->width;
  slot->info.height = slot->data->height;
  slot->info.dpiX = slot->data->dpiX;
  slot->info.dpiY = slot->data->dpiY;
  slot->number = int(s_->images.size()) + 1;
  s_->images.push_back(std::move(slot));
  // Each slot has its own allocation, so this pointer stays good when later images make the list
  // grow.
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
  // With both sizes zero the image takes its natural size; with one zero the other sets the scale.
  // An image of 400 by 100 pixels with h = 15 comes out 60 wide.
  if (w == 0 && h == 0) {
    w = im->info.WidthMM();
    h = im->info.HeightMM();
  } else if (w == 0) {
    w = h * im->info.width / im->info.height;
  } else if (h == 0) {
    h = w * im->info.height / im->info.width;
  }
  im->used = true;
  std::string& c = s_->page().content;
  // q and Q confine the scaling to this image. PDF draws an image into a unit square from its
  // lower left corner, hence the offset to the bottom edge, 297 - y - h.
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

}  // namespace ledgora::pdf
