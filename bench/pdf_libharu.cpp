// The libharu peer of bench_pdf: the same invoice drawn through libharu's C
// API, the way a C program using it would, with its TrueType fonts and logo
// embedded.
//
// Reads the invoice bench_pdf wrote (already formatted texts, the logo path,
// the layout's fonts and sizes) and mirrors bench/pdf_reportlab.py: Liberation
// Sans and Mono (metric-compatible with Helvetica and Courier) in WinAnsi
// encoding, DejaVu Sans in UTF-8 for text outside it, the PNG logo, greedy
// word wrapping, "Page N / M" drawn on every page once the count is known,
// compressed streams. Each document loads its fonts and logo afresh, since
// they belong to the document. Prints one JSON object: per case, documents per
// second (CPU time, after warm-up), bytes per document and pages.
//
// Usage: pdf_libharu IN.json SECONDS [OUT_DIR]
#include <hpdf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Points per millimetre. The layout is written in millimetres and converted where it is drawn,
// while font sizes stay in points; an A4 page comes to about 595 x 842 points.
constexpr double kMm = 72.0 / 25.4;
constexpr double kPageW = 210 * kMm, kPageH = 297 * kMm;
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char* const kMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
const char* const kMonoBold = "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf";
const char* const kUnicode = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Channels run from 0 to 255 and are divided by 255 when a colour is set.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kInk{15, 23, 42}, kBody{71, 85, 105}, kMuted{100, 116, 139}, kRule{226, 232, 240},
    kWash{248, 250, 252}, kWhite{255, 255, 255};

// The values index faces_, so their order must match the file list in the Invoice constructor.
enum Face { Sans, SansBold, Mono, MonoBold };

// Width is in millimetres; align is 'L' or 'R', as Text takes it.
struct Column {
  const char* title;
  double width;
  char align;
};
// The widths add up to 174, the space between the margins at 18 and 192. Invoice::Lines repeats
// them for the cells, so a change here must be made there too.
const Column kColumns[] = {{"DESCRIPTION", 80, 'L'}, {"QTY", 14, 'R'}, {"UNIT PRICE", 24, 'R'},
                           {"DISC %", 14, 'R'},      {"TAX", 20, 'R'}, {"TOTAL", 22, 'R'}};

// Called by libharu when a call fails. It ends the process, which is why no return value is
// checked elsewhere.
void onError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
  std::fprintf(stderr, "libharu failed: error 0x%04X, detail %u\n", unsigned(error),
               unsigned(detail));
  std::exit(1);
}

// WinAnsi (cp1252) bytes of a UTF-8 text; false when a character is outside it.
bool toWinAnsi(const std::string& utf8, std::string& out) {
  // Entry i is the code point of byte 0x80 + i. A zero marks a byte with no character and can
  // never match, because code points below 0x80 are dealt with before the search.
  static const unsigned kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    unsigned cp;
    // The lead byte alone tells how many bytes the character takes.
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte. For the bytes C3 A9, n is 2, the mask is 0x1F and
    // cp starts as 3; the next byte makes it 3 << 6 | 0x29 = 0xE9.
    cp = n == 1 ? c : c & (0xFF >> (n + 1));
    // The second condition stops the read at the end of a text cut off inside a character.
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    i += n;
    // In these two ranges the byte equals the code point.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += char(cp);
      continue;
    }
    const unsigned* hit = std::find(kHigh, kHigh + 32, cp);
    if (hit == kHigh + 32) return false;
    // The position gives the byte: an em dash, 0x2014, is entry 23 and becomes 0x97.
    out += char(0x80 + (hit - kHigh));
  }
  return true;
}

// Expects "#rrggbb"; a channel that cannot be read stays 0.
Rgb accentOf(const json& doc) {
  unsigned r = 0, g = 0, b = 0;
  std::sscanf(doc["accent"].get<std::string>().c_str(), "#%2x%2x%2x", &r, &g, &b);
  return {int(r), int(g), int(b)};
}

// The lines of a text as they are, spaces kept.
std::vector<std::string> splitLines(const std::string& s) {
  // The result has at least one element: an empty text gives one empty line, and "a\n" gives "a"
  // and an empty line.
  std::vector<std::string> out;
  size_t from = 0, nl;
  while ((nl = s.find('\n', from)) != std::string::npos) {
    out.push_back(s.substr(from, nl - from));
    from = nl + 1;
  }
  out.push_back(s.substr(from));
  return out;
}

// Draws one invoice into one libharu document. The block methods take the top edge in millimetres
// from the top of the page, and all but the last return where they ended, so Render can chain
// them. An object is meant for a single Render, since a second would append to the same pages. It
// keeps a reference to the JSON, which must outlive it.
class Invoice {
 public:
  explicit Invoice(const json& doc) : doc_(doc) {
    pdf_ = HPDF_New(onError, nullptr);
    HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
    // Must come before UnicodeFont asks for the "UTF-8" encoding, which libharu knows only after
    // this call.
    HPDF_UseUTFEncodings(pdf_);
    const char* files[] = {kSans, kSansBold, kMono, kMonoBold};
    for (int i = 0; i < 4; ++i)
      faces_[i] =
          HPDF_GetFont(pdf_, HPDF_LoadTTFontFromFile(pdf_, files[i], HPDF_TRUE), "WinAnsiEncoding");
  }
  // Frees the fonts, images and pages along with the document, so no handle may be used
  // afterwards.
  ~Invoice() { HPDF_Free(pdf_); }

  std::string Render();
  size_t Pages() const { return pages_.size(); }

 private:
  HPDF_Font UnicodeFont() {
    // Loaded on first use, so an invoice that fits WinAnsi does not pay for a fifth font.
    if (!unicode_)
      unicode_ = HPDF_GetFont(pdf_, HPDF_LoadTTFontFromFile(pdf_, kUnicode, HPDF_TRUE), "UTF-8");
    return unicode_;
  }
  // The font and bytes that draw s in face: DejaVu for what WinAnsi lacks.
  HPDF_Font Encode(const std::string& s, Face face, std::string& bytes) {
    // The choice is made for the whole string: one character outside WinAnsi moves all of it to
    // DejaVu, and bold or mono is lost with it.
    if (toWinAnsi(s, bytes)) return faces_[face];
    bytes = s;
    return UnicodeFont();
  }
  static double WidthOf(HPDF_Font font, const std::string& bytes, double size) {
    // libharu reports widths in thousandths of the font size: 2500 at 9 points is 22.5 points.
    return HPDF_Font_TextWidth(font, (const HPDF_BYTE*)bytes.data(), bytes.size()).width * size /
           1000.0;
  }
  double Width(const std::string& s, Face face, double size) {
    std::string bytes;
    HPDF_Font font = Encode(s, face, bytes);
    return WidthOf(font, bytes, size);
  }
  // Lines of s no wider than width points, breaking at spaces and newlines.
  std::vector<std::string> Wrap(const std::string& s, Face face, double size, double width);
  // Makes the new page the target of all later drawing, and records it so that Render can come
  // back to add its footer.
  void NewPage() {
    page_ = HPDF_AddPage(pdf_);
    HPDF_Page_SetWidth(page_, kPageW);
    HPDF_Page_SetHeight(page_, kPageH);
    pages_.push_back(page_);
  }
  void Text(double x, double y, const std::string& s, Face face, double size, Rgb color,
            char align = 'L', double width = 0);
  void Line(double x1, double x2, double y, Rgb color, double width);
  void Rect(double x, double y, double w, double h, Rgb color);
  void RoundRect(double x, double y, double w, double h, double r, Rgb color);
  void Footer(HPDF_Page page, int number);
  double Header(double y);
  double Top();
  double Lines(double y);
  double NotesAndTotals(double y);
  double PayNow(double y);
  void PaymentDetails(double y);

  const json& doc_;
  HPDF_Doc pdf_;
  HPDF_Font faces_[4]{};
  HPDF_Font unicode_ = nullptr;
  HPDF_Page page_ = nullptr;
  std::vector<HPDF_Page> pages_;
};

std::vector<std::string> Invoice::Wrap(const std::string& s, Face face, double size, double width) {
  std::vector<std::string> out;
  for (const std::string& para : splitLines(s)) {
    std::string line;
    size_t p = 0;
    while (p < para.size()) {
      // With no space left, find returns npos, and the minimum turns that into the end of the
      // paragraph.
      size_t q = std::min(para.find(' ', p), para.size());
      std::string word = para.substr(p, q - p);
      p = q + 1;
      // Repeated and leading spaces give empty words, so they collapse here, unlike in splitLines.
      if (word.empty()) continue;
      std::string candidate = line.empty() ? word : line + " " + word;
      // A single word wider than the limit is kept whole on its own line, because the test applies
      // only once the line holds something.
      if (!line.empty() && Width(candidate, face, size) > width) {
        out.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    // Also runs for an empty paragraph, which keeps blank lines and means callers get at least one
    // line.
    out.push_back(line);
  }
  return out;
}

// x, y and width are in millimetres and size in points; y is the top of the text, not its
// baseline. The width matters only for 'R' and 'C'.
void Invoice::Text(double x, double y, const std::string& s, Face face, double size, Rgb color,
                   char align, double width) {
  std::string bytes;
  HPDF_Font font = Encode(s, face, bytes);
  double w = WidthOf(font, bytes, size);
  // Left and right text is inset by 1 mm: x 105 with width 87 ends at 191, not 192. Centred text
  // has no inset.
  double bx = align == 'R'   ? (x + width - 1) * kMm - w
              : align == 'C' ? (x + width / 2) * kMm - w / 2
                             : (x + 1) * kMm;
  // PDF measures upwards from the bottom of the page, so y is flipped; the baseline lies 0.7 of
  // the size below the top, or 7 points for 10-point text.
  double by = kPageH - y * kMm - size * 0.7;
  HPDF_Page_BeginText(page_);
  HPDF_Page_SetFontAndSize(page_, font, size);
  HPDF_Page_SetRGBFill(page_, color.r / 255.f, color.g / 255.f, color.b / 255.f);
  HPDF_Page_TextOut(page_, bx, by, bytes.c_str());
  HPDF_Page_EndText(page_);
}

void Invoice::Line(double x1, double x2, double y, Rgb color, double width) {
  HPDF_Page_SetRGBStroke(page_, color.r / 255.f, color.g / 255.f, color.b / 255.f);
  HPDF_Page_SetLineWidth(page_, width * kMm);
  HPDF_Page_MoveTo(page_, x1 * kMm, kPageH - y * kMm);
  HPDF_Page_LineTo(page_, x2 * kMm, kPageH - y * kMm);
  HPDF_Page_Stroke(page_);
}

void Invoice::Rect(double x, double y, double w, double h, Rgb color) {
  HPDF_Page_SetRGBFill(page_, color.r / 255.f, color.g / 255.f, color.b / 255.f);
  // The rectangle is placed by its lower left corner, hence y + h.
  HPDF_Page_Rectangle(page_, x * kMm, kPageH - (y + h) * kMm, w * kMm, h * kMm);
  HPDF_Page_Fill(page_);
}

// libharu has no rounded rectangle: four Bézier corners (millimetres, top-left).
void Invoice::RoundRect(double x, double y, double w, double h, double r, Rgb color) {
  // Control points at 0.5523 of the radius make a cubic curve follow a quarter circle closely.
  const double k = 0.5523 * r * kMm;
  double l = x * kMm, rt = (x + w) * kMm, b = kPageH - (y + h) * kMm, t = kPageH - y * kMm;
  double R = r * kMm;
  HPDF_Page_SetRGBFill(page_, color.r / 255.f, color.g / 255.f, color.b / 255.f);
  // Runs anticlockwise from the bottom edge, with each curve starting where the last line ended.
  // The radius must not exceed half the shorter side, or the straight parts would run backwards.
  HPDF_Page_MoveTo(page_, l + R, b);
  HPDF_Page_LineTo(page_, rt - R, b);
  HPDF_Page_CurveTo(page_, rt - R + k, b, rt, b + R - k, rt, b + R);
  HPDF_Page_LineTo(page_, rt, t - R);
  HPDF_Page_CurveTo(page_, rt, t - R + k, rt - R + k, t, rt - R, t);
  HPDF_Page_LineTo(page_, l + R, t);
  HPDF_Page_CurveTo(page_, l + R - k, t, l, t - R + k, l, t - R);
  HPDF_Page_LineTo(page_, l, b + R);
  HPDF_Page_CurveTo(page_, l, b + R - k, l + R - k, b, l + R, b);
  HPDF_Page_ClosePath(page_);
  HPDF_Page_Fill(page_);
}

void Invoice::Footer(HPDF_Page page, int number) {
  // Text and Line draw on page_, so it is pointed back at the page being finished.
  page_ = page;
  Line(18, 192, 297 - 22, kRule, 0.15);
  // The footer's own baselines, as the reportlab peer places them.
  double ty = 297 - 20 + 2.6;
  for (const std::string& line : Wrap(doc_["footer"], Sans, 7.5, 147 * kMm)) {
    // Text adds 0.7 of the size to reach the baseline; subtracting the same amount makes ty the
    // baseline itself, 279.6 mm for the first line.
    Text(18, ty - 7.5 * 0.7 / kMm, line, Sans, 7.5, kMuted);
    ty += 3.6;
  }
  std::string label = "Page " + std::to_string(number) + " / " + std::to_string(pages_.size());
  Text(105, 281 - 0.3 - 7.5 * 0.7 / kMm, label, Mono, 7.5, kMuted, 'R', 87);
}

double Invoice::Header(double y) {
  double x = 18;
  for (const Column& c : kColumns) {
    Rect(x, y, c.width, 5.5, kWash);
    Text(x, y + 0.5, c.title, Mono, 7.5, kMuted, c.align, c.width);
    x += c.width;
  }
  return y + 5.5;
}

// Logo, company, title, status, bill-to and dates; returns where the items start.
double Invoice::Top() {
  const json& company = doc_["company"];
  double lw = doc_["logoWidth"], lh = doc_["logoHeight"];
  HPDF_Image logo = HPDF_LoadPngImageFromFile(pdf_, doc_["logo"].get<std::string>().c_str());
  // Images are placed by the lower left corner too, so the logo's top edge lands at 18 mm.
  HPDF_Page_DrawImage(page_, logo, 18 * kMm, kPageH - (18 + lh) * kMm, lw * kMm, lh * kMm);
  double y = 18 + lh + 3;
  Text(18, y, company["name"], SansBold, 14, kInk);
  y += 6;
  for (const std::string& line : splitLines(company["address"])) {
    Text(18, y, line, Sans, 9, kBody);
    y += 4.2;
  }
  for (const char* key : {"email", "phone", "website"}) {
    Text(18, y, company[key], Sans, 9, kBody);
    y += 4.2;
  }
  Text(18, y, "Tax ID " + company["taxId"].get<std::string>(), Mono, 7.5, kMuted);
  double leftBottom = y + 4;

  Text(105, 18, "INVOICE", SansBold, 22, kInk, 'R', 87);
  Text(105, 27, doc_["number"], Mono, 10.5, kInk, 'R', 87);
  std::string status = doc_["status"];
  std::transform(status.begin(), status.end(), status.begin(), ::toupper);
  double w = Width(status, Mono, 7.5) / kMm;
  // The badge is the text width plus 2 mm on each side and grows leftwards from the right margin
  // at 192.
  RoundRect(192 - w - 4, 33.5, w + 4, 4.5, 1, {240, 238, 255});
  Text(192 - w - 4, 33.5, status, Mono, 7.5, {74, 57, 181}, 'C', w + 4);
  // The badge ends at 33.5 + 4.5 = 38, so the rule clears whichever column reaches further down.
  y = std::max(leftBottom, 38.0) + 6;
  Line(18, 192, y, kRule, 0.2);
  double top = y + 6;

  Text(18, top, "BILL TO", Mono, 7.5, kMuted);
  y = top + 4;
  Text(18, y, doc_["customerName"], SansBold, 10.5, kInk);
  y += 5;
  for (const std::string& line : splitLines(doc_["customerAddress"])) {
    Text(18, y, line, Sans, 9, kBody);
    y += 4.2;
  }
  Text(18, y, doc_["customerEmail"], Sans, 9, kBody);
  double billBottom = y + 4.2;
  Text(105, top, "DATES", Mono, 7.5, kMuted);
  double dy = top + 4;
  for (auto [label, key] :
       {std::pair{"ISSUED", "issued"}, {"DUE", "due"}, {"CURRENCY", "currency"}}) {
    Text(105, dy, label, Mono, 7.5, kMuted);
    Text(148.5, dy, doc_[key], Sans, 10, kInk, 'R', 43.5);
    dy += 4.5;
  }
  return std::max(billBottom, dy) + 6;
}

// The line items with the page-break rule and a repeated header.
double Invoice::Lines(double y) {
  y = Header(y);
  for (const json& line : doc_["lines"]) {
    std::vector<std::string> wrapped = Wrap(line["description"], Sans, 9, 78 * kMm);
    // One line needs 4.4 mm but gets the minimum of 6.5; two lines get 8.8.
    double row = std::max(wrapped.size() * 4.4, 6.5);
    // Content stops at 267 mm, clear of the footer rule at 275. A row is moved whole: at y 260, a
    // two-line row would end at 268.8, so it goes under a repeated header on the next page.
    if (y + row > 267) {
      NewPage();
      y = Header(18);
    }
    double ty = y;
    for (const std::string& part : wrapped) {
      Text(18, ty, part, Sans, 9, kInk);
      ty += 4.4;
    }
    // The cells start at 98, after the 80 mm description, and are centred on the row: for a height
    // of 8.8 they begin 2.2 below its top.
    double x = 98, mid = y + row / 2 - 2.2;
    for (auto [key, width] :
         {std::pair{"quantity", 14.0}, {"unitPrice", 24.0}, {"discount", 14.0}, {"tax", 20.0}}) {
      Text(x, mid, line[key], Mono, 9, kInk, 'R', width);
      x += width;
    }
    Text(x, mid, line["total"], MonoBold, 9, kInk, 'R', 22);
    y += row;
    Line(18, 192, y, kRule, 0.15);
  }
  return y;
}

double Invoice::NotesAndTotals(double y) {
  std::vector<std::string> notes = Wrap(doc_["notes"], Sans, 9, 89.7 * kMm);
  // Notes and totals sit side by side, so the taller one decides and both move together. Seven
  // note lines need 39.5 and count as 41; eight need 44.
  if (y + std::max(8 + notes.size() * 4.5, 41.0) > 267) {
    NewPage();
    y = 18;
  }
  Text(18, y, "NOTES", Mono, 7.5, kMuted);
  double ny = y + 4;
  for (const std::string& part : notes) {
    Text(18, ny, part, Sans, 9, kBody);
    ny += 4.5;
  }
  double ty = y;
  // Captures ty by reference, so each call writes one row and moves down for the next.
  auto total = [&](const std::string& label, const std::string& value, bool strong) {
    Text(117.7, ty, label, Sans, 9, kBody);
    Text(154.85, ty, value, strong ? MonoBold : Mono, 9.5, strong ? accentOf(doc_) : kInk, 'R',
         37.15);
    ty += 5.5;
  };
  total("Subtotal", doc_["subtotal"], false);
  total("Tax", doc_["taxTotal"], false);
  Line(117.7, 192, ty + 0.5, kInk, 0.4);
  ty += 2;
  total("TOTAL " + doc_["currency"].get<std::string>(), doc_["total"], true);
  return std::max(ny, ty);
}

double Invoice::PayNow(double y) {
  if (y + 9 > 267) {
    NewPage();
    y = 18;
  }
  RoundRect(18, y, 40, 9, 1.4, accentOf(doc_));
  Text(18, y + 2, "Pay Now", SansBold, 10, kWhite, 'C', 40);
  std::string link = doc_["payLink"];
  // Left, bottom, right and top in points, covering exactly the 40 x 9 mm button drawn above.
  HPDF_Rect r = {float(18 * kMm), float(kPageH - (y + 9) * kMm), float(58 * kMm),
                 float(kPageH - y * kMm)};
  HPDF_Annotation annot = HPDF_Page_CreateURILinkAnnot(page_, r, link.c_str());
  // A zero width keeps viewers from drawing a frame around the link.
  HPDF_LinkAnnot_SetBorderStyle(annot, 0, 0, 0);
  Text(63, y - 0.5, "Pay this invoice online:", Sans, 7.5, kBody);
  Text(63, y + 3.5, link, Sans, 7.5, kBody);
  return y + 9;
}

void Invoice::PaymentDetails(double y) {
  std::vector<std::string> details = splitLines(doc_["paymentDetails"]);
  double block = details.size() * 4.5 + 6;
  if (y + block > 267) {
    NewPage();
    y = 18;
  }
  // The accent bar follows the height of the text but is at least 14 mm: one line gives 10.5 - 2 =
  // 8.5 and is raised, three give 17.5.
  Rect(18, y + 0.5, 0.8, std::max(block - 2, 14.0), accentOf(doc_));
  Text(21, y, "PAYMENT DETAILS", Mono, 7.5, kMuted);
  double dy = y + 4;
  for (const std::string& part : details) {
    Text(21, dy, part, Sans, 9, kInk);
    dy += 4.5;
  }
}

std::string Invoice::Render() {
  HPDF_SetInfoAttr(pdf_, HPDF_INFO_TITLE, ("Invoice " + doc_["number"].get<std::string>()).c_str());
  HPDF_SetInfoAttr(pdf_, HPDF_INFO_CREATOR, "Ledgora");
  NewPage();
  double y = Lines(Top());
  y = NotesAndTotals(y + 6);
  y = PayNow(y + 8);
  PaymentDetails(y + 8);
  // Footers come last because "Page N / M" needs the final page count, and any block above may
  // have added a page.
  for (size_t i = 0; i < pages_.size(); ++i) Footer(pages_[i], int(i + 1));

  HPDF_SaveToStream(pdf_);
  // The document is saved to memory, so no disk time is measured. The read sets size to the bytes
  // actually delivered, and the string is cut to that.
  HPDF_UINT32 size = HPDF_GetStreamSize(pdf_);
  std::string out(size, '\0');
  HPDF_ReadFromStream(pdf_, (HPDF_BYTE*)out.data(), &size);
  out.resize(size);
  return out;
}

double cpuSeconds() {
  // Processor time of the whole process, so waiting and other programs' load do not count.
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Leaves the last document in last, so that main can save it outside the timed loop.
json measure(const json& doc, double seconds, std::string& last) {
  size_t pages = 0;
  auto draw = [&] {
    // A new object each time, so loading fonts and logo is part of every measured document.
    Invoice invoice(doc);
    last = invoice.Render();
    pages = invoice.Pages();
  };
  // Three untimed documents let file caches and the allocator settle first.
  for (int i = 0; i < 3; ++i) draw();
  int count = 0;
  double start = cpuSeconds(), elapsed = 0;
  do {
    draw();
    ++count;
    elapsed = cpuSeconds() - start;
  } while (elapsed < seconds || count < 5);
  return {{"docsPerSecond", count / elapsed}, {"bytes", last.size()}, {"pages", pages}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pdf_libharu IN.json SECONDS [OUT_DIR]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  // With exceptions switched off, bad JSON comes back as a discarded value; a file that could not
  // be opened reads as empty and ends the same way.
  json cases = json::parse(in, nullptr, false);
  if (cases.is_discarded()) {
    std::fprintf(stderr, "pdf_libharu: %s is not the invoice JSON bench_pdf writes\n", argv[1]);
    return 1;
  }
  double seconds = std::stod(argv[2]);
  json result = json::object();
  for (auto& [name, doc] : cases.items()) {
    std::string last;
    result[name] = measure(doc, seconds, last);
    // The directory must already exist, as nothing here creates it.
    if (argc > 3)
      std::ofstream(std::string(argv[3]) + "/libharu-" + name + ".pdf", std::ios::binary) << last;
  }
  std::printf("%s\n", result.dump().c_str());
  return 0;
}
