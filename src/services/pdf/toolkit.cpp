/*
 * Supplies what the PDF renderers share: number and date formatting, text encoding, measured
 * cells, and the furniture of a page such as logo, footer and payment block. Text drawn through
 * these helpers passes beginText, which keeps the caller's core font or switches to the Unicode
 * font, and restore then brings the caller's font back. That relies on DocState mirroring the
 * selected font, so callers must choose fonts with setFont and not on the Document directly. A
 * document begins with newDocument and ends with finalize, which reports any drawing error still
 * held.
 */
#include "pdf/toolkit.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/embedded.h"
#include "base/text.h"
#include "dates/dates.h"
#include "decimal/decimal.h"
#include "logging/logging.h"
#include "pdf/fallback_fonts.h"
#include "pdf/truetype.h"

namespace ledgora {
std::span<const EmbeddedFile> embeddedUnicodeFont();
}

namespace ledgora::pdf {

// ---------------------------------------------------------------- numbers

std::string ApplyNumberFormat(std::string_view text, std::string_view numberFormat) {
  // Both marks are exchanged in one pass, since two replacements in a row would turn one mark into
  // the other and back. 1,234.56 becomes 1.234,56 or 1 234,56; an unknown format leaves the text
  // as it is.
  std::string out(text);
  if (numberFormat == "1.234,56") {
    for (char& c : out) c = c == ',' ? '.' : c == '.' ? ',' : c;
  } else if (numberFormat == "1 234,56") {
    for (char& c : out) c = c == ',' ? ' ' : c == '.' ? ',' : c;
  }
  return out;
}

namespace {

// True for an empty string, so callers test the integer part for emptiness themselves while
// missing decimals pass.
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts are views into the text that was split and are valid only as long as it is.
struct SplitNumber {
  bool negative = false;
  std::string_view integer, decimals;
};

SplitNumber splitNumber(std::string_view trimmed) {
  SplitNumber n;
  if (!trimmed.empty() && trimmed[0] == '-') {
    n.negative = true;
    trimmed.remove_prefix(1);
  }
  // Splits at the first dot. A second one stays in the decimals, so 1.2.3 gives 1 and 2.3 and is
  // later refused by allDigits.
  size_t dot = trimmed.find('.');
  n.integer = trimmed.substr(0, dot);
  if (dot != std::string_view::npos) n.decimals = trimmed.substr(dot + 1);
  return n;
}

}  // namespace

// Expects digits without a sign. The first group takes the remainder: 1234567 has 7 digits, so 1
// leads and the result is 1,234,567. With 123456 nothing leads, and the test for an empty result
// prevents a comma at the front.
std::string insertThousandSeparators(std::string_view digits) {
  if (digits.size() < 4) return std::string(digits);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  size_t lead = digits.size() % 3;
  if (lead) out.append(digits.substr(0, lead));
  for (size_t i = lead; i < digits.size(); i += 3) {
    if (!out.empty()) out += ',';
    out.append(digits.substr(i, 3));
  }
  return out;
}

// Adds one hundredth by carrying through the joined digits. 12 and 39 become 12 and 40; 999 and 99
// turn into all zeros, get a 1 in front and give 1000 and 00. The second argument must have
// exactly two digits, because the last two are split off again.
std::pair<std::string, std::string> roundUp(std::string_view integerDigits,
                                            std::string_view twoDecimals) {
  std::string all = std::string(integerDigits) + std::string(twoDecimals);
  int i = int(all.size()) - 1;
  for (; i >= 0; --i) {
    if (all[i] == '9') {
      all[i] = '0';
    } else {
      ++all[i];
      break;
    }
  }
  if (i < 0) all.insert(all.begin(), '1');
  return {all.substr(0, all.size() - 2), all.substr(all.size() - 2)};
}

// Works on the digits as text, so no amount is too long and no binary fraction distorts it. Empty
// input gives 0.00, and text that is not a plain number comes back unchanged. 5.5 becomes 5.50.
std::string FormatMoney(std::string_view text) {
  std::string_view t = text::Trim(text);
  if (t.empty()) return "0.00";
  SplitNumber n = splitNumber(t);
  if (n.integer.empty() || !allDigits(n.integer) || !allDigits(n.decimals))
    return std::string(text);
  std::string integer(n.integer), dec;
  if (n.decimals.size() == 0) {
    dec = "00";
  } else if (n.decimals.size() == 1) {
    dec = std::string(n.decimals) + "0";
  } else {
    dec = std::string(n.decimals.substr(0, 2));
    // The third decimal alone decides, which rounds halves away from zero: 1234.565 gives
    // 1,234.57, and -0.005 gives -0.01.
    if (n.decimals.size() >= 3 && n.decimals[2] >= '5')
      std::tie(integer, dec) = roundUp(integer, dec);
  }
  return (n.negative ? "-" : "") + insertThousandSeparators(integer) + "." + dec;
}

// Keeps the full precision of prices with three or more decimals instead of rounding them.
// Trailing zeros go, but two decimals remain: 0.12500 prints as 0.125 and 3.1000 as 3.10.
// Everything else follows FormatMoney.
std::string FormatUnitPrice(std::string_view text) {
  std::string_view t = text::Trim(text);
  if (t.empty()) return "0.00";
  SplitNumber n = splitNumber(t);
  if (n.integer.empty() || !allDigits(n.integer) || !allDigits(n.decimals) || n.decimals.size() < 3)
    return FormatMoney(text);
  std::string dec(n.decimals);
  while (!dec.empty() && dec.back() == '0') dec.pop_back();
  while (dec.size() < 2) dec += '0';
  return (n.negative ? "-" : "") + insertThousandSeparators(n.integer) + "." + dec;
}

std::string FormatQuantity(std::string_view text) {
  std::string_view t = text::Trim(text);
  if (t.empty()) return "0";
  auto d = decimal::Parse(t);
  // Text that does not parse is printed trimmed rather than rejected.
  if (!d) return std::string(t);
  return d->String();
}

std::string RenderContext::Money(std::string_view amount) const {
  return ApplyNumberFormat(FormatMoney(amount), numberFormat);
}
std::string RenderContext::MoneyOrBlank(std::string_view amount) const {
  // Tells a missing amount from a zero one: an empty string stays blank, while 0 prints as 0.00.
  return text::Trim(amount).empty() ? std::string() : Money(amount);
}
std::string RenderContext::UnitPrice(std::string_view amount) const {
  return ApplyNumberFormat(FormatUnitPrice(amount), numberFormat);
}
std::string RenderContext::Quantity(std::string_view value) const {
  return ApplyNumberFormat(FormatQuantity(value), numberFormat);
}
std::string RenderContext::Currency(std::string_view code, std::string_view amount) const {
  // For example eur and 1234.5 give EUR 1,234.50 when the number format leaves the separators
  // alone.
  return text::ToUpperAscii(code) + " " + Money(amount);
}
std::string RenderContext::FormatDate(std::string_view date) const {
  return dates::FormatDisplay(date, dateFormat);
}

std::optional<Color> parseHexColor(std::string_view text) {
  std::string_view t = text::Trim(text);
  // The # is optional, but exactly six digits must follow, so the short three-digit form is
  // refused. #1A2B3C gives 26, 43, 60.
  if (!t.empty() && t[0] == '#') t.remove_prefix(1);
  if (t.size() != 6) return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int v[6];
  for (int i = 0; i < 6; ++i)
    if ((v[i] = hex(t[i])) < 0) return std::nullopt;
  return Color{v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]};
}

Color accentOf(const RenderContext& ctx) {
  // A missing or malformed colour falls back to the default, so rendering does not fail over it.
  return parseHexColor(ctx.accentHex).value_or(defaultAccent);
}

// ---------------------------------------------------------------- text

namespace {

// The typographic characters people paste most, as their plain forms.
const char* replacementFor(char32_t cp) {
  // nullptr means there is no plain form, and sanitizeImpl goes on to its range check.
  switch (cp) {
    case 0x2018:
    case 0x2019:
      return "'";
    case 0x201C:
    case 0x201D:
      return "\"";
    case 0x2013:
    case 0x2014:
      return "-";
    case 0x2026:
      return "...";
    default:
      return nullptr;
  }
}

// Decodes only bytes from 0x80 up and stops at the first character above U+00FF. Curly quotes and
// long dashes are above it, so text with them goes to the Unicode font.
bool latin1Only(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (uint8_t(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (text::NextCodePoint(s, i) > 0xFF) return false;
  }
  return true;
}

// Reduces text to characters up to U+00FF. Replacements are looked up first, because those
// characters would otherwise become question marks. The parameter decides the output: é is the
// single byte E9 when false and the UTF-8 pair C3 A9 when true.
template <bool Utf8>
std::string sanitizeImpl(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = text::NextCodePoint(text, i);
    if (const char* r = replacementFor(cp)) {
      out += r;
    } else if (cp > 0xFF) {
      out += '?';
    } else if (Utf8) {
      text::AppendUtf8(out, cp);
    } else {
      out += char(cp);
    }
  }
  return out;
}

}  // namespace

std::string sanitize(std::string_view text) {
  if (text.empty()) return {};
  // Plain ASCII is by far the most common text and needs no work.
  if (std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; }))
    return std::string(text);
  return sanitizeImpl<false>(text);
}

std::string sanitizeRunes(std::string_view text) {
  if (text.empty()) return {};
  return sanitizeImpl<true>(text);
}

// ---------------------------------------------------------------- font state

namespace {

// Parsed once: the font data is read-only and every document shares it.
std::shared_ptr<const TrueTypeFont> embeddedFont() {
  // A static local is initialised once even when threads race for it. Data that fails to parse is
  // remembered as nullptr and not parsed again.
  static const std::shared_ptr<const TrueTypeFont> font = [] {
    auto parsed = TrueTypeFont::Parse(UnicodeFontBytes());
    return parsed ? *parsed : nullptr;
  }();
  return font;
}

}  // namespace

std::string_view UnicodeFontBytes() {
  return embeddedUnicodeFont()[0].data;
}

DocState& stateFor(Document& doc) {
  return doc.LayoutState();
}

// Selects a font and records it in DocState. beginText reads that record to know what to bring
// back, so a font selected past this function would be lost after the next Unicode text.
void setFont(Document& doc, std::string_view family, std::string_view style, double size) {
  DocState& st = stateFor(doc);
  if (st.family != family) st.family = family;
  if (st.style != style) st.style = style;
  st.size = size;
  doc.SetFont(family, style, size);
}

void BegunText::restore() {
  // Does nothing unless beginText switched fonts, and clearing the flag at the end makes a second
  // call harmless to the font chosen since.
  if (!unicode || !doc) return;
  DocState& st = stateFor(*doc);
  st.family = family;
  st.style = style;
  st.size = size;
  doc->SetFont(family, style, size);
  unicode = false;
}

namespace {
bool asciiOnly(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}
void setConverted(BegunText& t, std::string s) {
  t.owned = std::move(s);
  t.converted = true;
}
}  // namespace

// Prepares text for drawing or measuring in one of three ways. ASCII passes as it is, text up to
// U+00FF becomes single bytes for the core font, and anything beyond selects the Unicode font. Use
// Text() until restore(), which must be called before other text is drawn.
BegunText beginText(Document& doc, std::string_view text) {
  BegunText out;
  out.original = text;
  if (asciiOnly(text)) return out;  // already what a core font draws
  if (latin1Only(text)) {
    setConverted(out, sanitize(text));
    return out;
  }
  DocState& st = stateFor(doc);
  // The Unicode font is added when a text first needs it, so documents without such text do
  // without it.
  if (!st.loaded) {
    // A document that already failed draws nothing; its error is not ours
    // to clear.
    if (doc.Failed()) {
      setConverted(out, sanitize(text));
      return out;
    }
    if (st.unicodeFontBytes.empty()) {
      doc.AddUTF8Font(kUnicodeFamily, "", embeddedFont());
    } else {
      doc.AddUTF8FontFromBytes(kUnicodeFamily, "", st.unicodeFontBytes);
    }
    if (doc.Failed()) {
      // The error is cleared so that a missing font costs only some characters. loaded stays
      // false, so the next such text tries again.
      doc.ClearError();
      setConverted(out, sanitize(text));
      return out;
    }
    doc.SetFontFallback(FallbackFontFor);
    st.loaded = true;
  }
  out.unicode = true;
  out.doc = &doc;
  out.family = st.family;
  out.style = st.style;
  out.size = st.size;
  // Selected on the document directly and not through setFont, so DocState keeps naming the
  // caller's font. The style is empty, so bold or italic text is drawn upright and regular here.
  doc.SetFont(kUnicodeFamily, "", st.size);
  // The text goes to the writer as it is, characters beyond U+FFFF (emoji,
  // rarer CJK) included: the writer draws each from this font or an
  // installed one that has it, and only otherwise shows a replacement mark.
  return out;
}

// ---------------------------------------------------------------- drawing

void setTextColor(Document& doc, Color c) {
  doc.SetTextColor(c.r, c.g, c.b);
}
void setFillColor(Document& doc, Color c) {
  doc.SetFillColor(c.r, c.g, c.b);
}
void setDrawColor(Document& doc, Color c) {
  doc.SetDrawColor(c.r, c.g, c.b);
}

// mode has the meaning of ln in Document::CellFormat. Note the different argument order: width and
// height come after the fill flag here.
void cellFormat(Document& doc, std::string_view text, std::string_view border, int mode,
                std::string_view align, bool fill, double w, double h, std::string_view linkUrl) {
  BegunText t = beginText(doc, text);
  doc.CellFormat(w, h, t.Text(), border, mode, align, fill, linkUrl);
  t.restore();
}

void cell(Document& doc, std::string_view text, double w, double h) {
  cellFormat(doc, text, "", 0, "L", false, w, h, "");
}

void multiCell(Document& doc, std::string_view text, std::string_view border,
               std::string_view align, bool fill, double w, double lineHeight) {
  BegunText t = beginText(doc, text);
  doc.MultiCell(w, lineHeight, t.Text(), border, align, fill);
  t.restore();
}

// Draws wrapped text and calls newPage whenever the next line would pass kBreakY. newPage has to
// add the page itself and leave the cursor where the text continues. All lines are split
// beforehand at one width, so x is saved and set again on each page.
void multiCellAcrossPages(Document& doc, std::string_view text, double w, double lineHeight,
                          const std::function<void()>& newPage) {
  BegunText t = beginText(doc, text);
  const std::vector<std::string> lines = doc.SplitText(t.Text(), w);
  const double x = doc.GetX();
  for (const std::string& line : lines) {
    if (doc.GetY() + lineHeight > kBreakY) {
      // The new page's heading draws in its own fonts; the text's font is
      // chosen again after it.
      t.restore();
      newPage();
      doc.SetX(x);
      t = beginText(doc, text);
    }
    // The lines are already in the encoding of the selected font, so they go straight to the
    // document; cellFormat would convert them a second time.
    doc.CellFormat(w, lineHeight, line, "", 2, "L", false, "");
  }
  t.restore();
  doc.SetX(doc.LeftMargin());
}

std::vector<std::string> splitText(Document& doc, std::string_view text, double w) {
  BegunText t = beginText(doc, text);
  // beginText's text is what the selected font measures: single bytes for a
  // core font, UTF-8 for the Unicode font.
  std::vector<std::string> lines = doc.SplitText(t.Text(), w);
  t.restore();
  return lines;
}

int lineCount(Document& doc, std::string_view text, double w) {
  BegunText t = beginText(doc, text);
  // Counts in the font selected at the time of the call, so callers set the text's font first.
  int n = doc.LineCount(t.Text(), w);
  t.restore();
  return n;
}

double stringWidth(Document& doc, std::string_view text) {
  // A failed document measures everything as 0, so text counts as fitting and the loops that
  // shorten or shrink it end at once.
  if (doc.Failed()) return 0;
  BegunText t = beginText(doc, text);
  double w = doc.GetStringSymbolWidth(t.Text()) * doc.FontSize() / 1000.0;
  t.restore();
  return w;
}

// Shortens text to the width in the selected font and marks the cut with three dots. It drops one
// character at a time from the end and measures each candidate with its dots. If not even one
// character fits, the dots are returned although they may be wider than w.
std::string truncateToWidth(Document& doc, std::string_view text, double w) {
  if (stringWidth(doc, text) <= w) return std::string(text);
  std::vector<size_t> ends;  // byte offset after each character
  for (size_t i = 0; i < text.size();) {
    // Advances i past one whole character, so a cut does not fall inside a UTF-8 sequence.
    text::NextCodePoint(text, i);
    ends.push_back(i);
  }
  for (size_t k = ends.size(); k-- > 0;) {
    std::string candidate = std::string(text.substr(0, ends[k])) + "...";
    if (stringWidth(doc, candidate) <= w) return candidate;
  }
  return "...";
}

void textCell(Document& doc, std::string_view text, int mode, std::string_view align, double w,
              double h) {
  // The text is held 1 mm narrower than the cell.
  cellFormat(doc, truncateToWidth(doc, text, w - 1), "", mode, align, false, w, h, "");
}

// Draws an amount right-aligned and shrinks it rather than cutting digits off. In a 22 mm cell the
// 12 characters of 1,234,567.89 need 22.86 mm in Courier 9, over the allowed 21, so the size drops
// in quarter points to 8.25, where they take 20.96. At 5 pt shrinking stops and the text is drawn
// even if it is too wide.
void numericCell(Document& doc, std::string_view family, std::string_view style,
                 std::string_view text, int mode, double size, double w, double h) {
  setFont(doc, family, style, size);
  double current = size;
  while (current > 5 && stringWidth(doc, text) > w - 1) {
    current = std::max(5.0, current - 0.25);
    setFont(doc, family, style, current);
  }
  cellFormat(doc, text, "", mode, "R", false, w, h, "");
  // Returns to the requested size, not to the caller's earlier font; family and style stay as
  // passed in.
  setFont(doc, family, style, size);
}

// Fits a label and its rate into w, measured at 5 pt, and gives up the label before the rate. It
// returns both in full if they fit, then a shortened label with the rate, then the rate alone.
// Unless the label is blank, the font is left at the given size.
std::string labelledRate(Document& doc, std::string_view family, std::string_view style,
                         std::string_view label, std::string_view rate, double size, double w) {
  if (text::Trim(label).empty()) return std::string(rate);
  setFont(doc, family, style, 5);
  std::string suffix = " " + std::string(rate);
  std::string full = std::string(label) + suffix;
  std::string out;
  if (stringWidth(doc, full) <= w - 1) {
    out = full;
  } else {
    double room = w - 1 - stringWidth(doc, suffix);
    // Without this test truncateToWidth would return dots that are wider than the room left.
    if (stringWidth(doc, "...") > room) {
      out = std::string(rate);
    } else {
      out = truncateToWidth(doc, label, room) + suffix;
    }
  }
  setFont(doc, family, style, size);
  return out;
}

std::vector<std::string> SafeMultilines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The end of the text counts as a line end, so a last line without a newline is kept. Blank
  // lines are dropped and only trailing space is trimmed: an indented line keeps its indent.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

void drawTextBlock(Document& doc, const std::vector<std::string>& lines, double x, double y,
                   double lineHeight) {
  doc.SetXY(x, y);
  for (const std::string& line : lines) {
    cellFormat(doc, line, "", 1, "L", false, 0, lineHeight, "");
    // Mode 1 returns to the left margin, so x is set again for blocks that start elsewhere.
    doc.SetX(x);
  }
}

void drawAddress(Document& doc, const postal::Address& address, std::string_view freeText) {
  std::string block = postal::PrintedText(address, freeText);
  // Nothing is drawn and the cursor stays put, so a missing address leaves no gap. The caller
  // chooses font and colour.
  if (text::Trim(block).empty()) return;
  drawTextBlock(doc, SafeMultilines(block), kMargin, doc.GetY(), 4.2);
}

// Draws at the current y without moving it; callers add the space below themselves.
void hairline(Document& doc) {
  setDrawColor(doc, ruleColor);
  doc.SetLineWidth(0.2);
  doc.Line(kMargin, doc.GetY(), kRight, doc.GetY());
}

// Draws from the current x to the right margin and moves down 4 mm. It leaves the small grey
// Courier selected, so the text that follows must set its own font and colour.
void sectionMark(Document& doc, std::string_view title) {
  setFont(doc, "Courier", "", 7.5);
  setTextColor(doc, mutedColor);
  cellFormat(doc, text::ToUpperAscii(title), "", 0, "L", false, 0, 4, "");
  doc.SetY(doc.GetY() + 4);
}

void breakBefore(Document& doc, double blockHeight) {
  // A block taller than a whole page would not fit on a new one either, so it starts where it is
  // and runs on.
  if (doc.GetY() + blockHeight > kBreakY && blockHeight <= kUsableHeight) doc.AddPage();
}

// ---------------------------------------------------------------- furniture

std::pair<double, double> LogoBox(std::string_view size) {
  // Width and height limits in millimetres; any other size name gets the smallest box.
  if (size == "large") return {60, 30};
  if (size == "medium") return {45, 24};
  return {30, 18};
}

std::string imageTypeFromPath(std::string_view path) {
  std::string lower = text::ToLowerAscii(path);
  auto ends = [&](std::string_view suffix) {
    return lower.size() >= suffix.size() &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends(".jpg") || ends(".jpeg")) return "JPG";
  if (ends(".png")) return "PNG";
  if (ends(".gif")) return "GIF";
  return "";
}

std::pair<double, double> drawLogo(Document& doc, std::string_view path, std::string_view size) {
  std::string p = text::TrimCopy(path);
  // Leaving early on a failed document means the ClearError calls below only remove errors raised
  // by the logo.
  if (p.empty() || doc.Failed()) return {0, 0};
  const Document::ImageInfo* info = doc.RegisterImage(p, imageTypeFromPath(p));
  if (!info) {
    logging::Warn("logo could not be read — rendering the document without it",
                  {{"path", p}, {"err", doc.ErrorText()}});
    doc.ClearError();
    return {0, 0};
  }
  double nw = info->WidthMM(), nh = info->HeightMM();
  // Written as a negation so that a NaN size is refused too.
  if (!(nw > 0) || !(nh > 0)) return {0, 0};
  auto [boxW, boxH] = LogoBox(size);
  // Fits the width first, then reduces to the height if needed. In the 30 by 18 box a 100 by 80 mm
  // image scales to 30 by 24, is too high and ends as 22.5 by 18. Smaller images are enlarged.
  double scale = boxW / nw;
  if (nh * scale > boxH) scale = boxH / nh;
  double w = nw * scale, h = nh * scale;
  doc.Image(p, kMargin, kMargin, w, h);
  if (doc.Failed()) {
    logging::Warn("logo could not be drawn — rendering the document without it",
                  {{"path", p}, {"err", doc.ErrorText()}});
    doc.ClearError();
    return {0, 0};
  }
  return {w, h};
}

void drawPaymentDetails(Document& doc, std::string_view text, Color accent) {
  doc.SetY(doc.GetY() + 8);
  // Set before lineCount because the lines are measured in the selected font, the one
  // drawPaymentText uses for the text.
  setFont(doc, "Helvetica", "", 9);
  // Text lines of 4.5 mm plus 6 for the heading and space: three lines give 19.5. breakBefore then
  // keeps heading and text on one page when they fit one.
  double block = lineCount(doc, text, 171) * 4.5 + 6;
  breakBefore(doc, block);
  drawPaymentText(doc, text, accent, block, 171);
}

void drawPaymentText(Document& doc, std::string_view text, Color accent, double block,
                     double width) {
  double y0 = doc.GetY();
  setFillColor(doc, accent);
  // The bar ends half a millimetre below the text. Three lines give a bar of 17.5 mm; a single
  // line would give 8.5 and gets the minimum of 14.
  doc.Rect(kMargin, y0 + 0.5, 0.8, std::max(block - 2, 14.0), "F");
  doc.SetXY(21, y0);
  sectionMark(doc, "Payment details");
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, inkColor);
  doc.SetX(21);
  // width must be the one block was computed with, or the bar and the text differ in height.
  multiCell(doc, text, "", "L", false, width, 4.5);
}

std::string defaultInvoiceFooter(const settings::CompanySettings& company) {
  std::string out;
  // Joins the fields that are filled in, so an empty one leaves no stray separator.
  for (const std::string* v : {&company.name, &company.email, &company.phone, &company.website}) {
    if (v->empty()) continue;
    if (!out.empty()) out += "  \u00B7  ";
    out += *v;
  }
  return out.empty() ? "Thank you for your business." : out;
}

// Draws at fixed distances from the bottom edge. It changes font, colours and cursor; the callback
// in newDocument puts only the toolkit's font record back.
void drawInvoiceFooter(Document& doc, std::string_view footerText) {
  double y = doc.PageHeight() - 22;
  doc.SetY(y);
  setDrawColor(doc, ruleColor);
  doc.SetLineWidth(0.15);
  doc.Line(kMargin, y, kRight, y);
  doc.SetY(y + 2);
  if (!footerText.empty()) {
    setFont(doc, "Helvetica", "", 7.5);
    setTextColor(doc, mutedColor);
    doc.SetX(kMargin);
    multiCell(doc, footerText, "", "L", false, 149, 3.6);
  }
  doc.SetXY(167, doc.PageHeight() - 18);
  setFont(doc, "Courier", "", 7.5);
  setTextColor(doc, mutedColor);
  // The doubled braces print as {nb}, the alias newDocument registers. CellFormat recognises it
  // and defers the cell until the total can be filled in.
  cellFormat(doc, fmt::format("Page {} / {{nb}}", doc.PageNo()), "", 0, "R", false, 25, 4, "");
}

// Returns a document with its first page already added. Margins, alias and footer are set before
// that page, so they hold from the start. If setup failed no page is added, and the error waits
// for finalize.
std::unique_ptr<Document> newDocument(const RenderContext& ctx, std::string_view title) {
  auto doc = std::make_unique<Document>();
  doc->SetMargins(kMargin, kMargin, kMargin);
  doc->SetAutoPageBreak(true, kBottomMargin);
  doc->SetTitle(title);
  doc->SetCreator("Ledgora");
  doc->SetArchival(ctx.archival);
  doc->SetAliasNbPages("{nb}");
  std::string footer = text::TrimCopy(ctx.footerOverride);
  if (footer.empty()) footer = defaultInvoiceFooter(ctx.company);
  Document* d = doc.get();
  // The callback keeps a plain pointer to the document that owns it, so the document must stay at
  // its address. The footer text is copied because the local string is gone by the time it runs.
  doc->SetFooterFunc([d, footer] {
    // The writer restores its own font after the footer; the toolkit's
    // record of the caller's font must come back with it.
    DocState& st = stateFor(*d);
    std::string family = st.family, style = st.style;
    double size = st.size;
    drawInvoiceFooter(*d, footer);
    st.family = family;
    st.style = style;
    st.size = size;
  });
  if (!doc->Failed()) doc->AddPage();
  return doc;
}

// Must come last. A drawing error or a failed write gives a failed result, while characters
// without a font are only logged and the PDF is still returned.
Result<std::string> finalize(Document& doc) {
  if (doc.Failed()) return Fail(fmt::format("render pdf: {}", doc.ErrorText()));
  std::string missing = doc.MissingCharacters();
  if (!missing.empty())
    logging::Warn(
        "some characters have no installed font and show as a replacement mark — "
        "install a font that covers them",
        {{"chars", missing}});
  auto bytes = doc.Output();
  if (!bytes) return Fail(fmt::format("write pdf: {}", bytes.error().message));
  return std::move(*bytes);
}

}  // namespace ledgora::pdf
