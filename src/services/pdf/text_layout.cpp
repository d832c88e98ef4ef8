// Text in cells: drawing a line of text, cells with border, fill, alignment
// and link, and the breaking of text into the lines of a multi-line cell.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/core_fonts.h"
#include "pdf/document_state.h"

namespace ledgora::pdf {

// Appends the operators that draw one line of text. x and baseline are millimetres from the top
// left, while PDF counts points from the bottom left, hence 297 minus the baseline. A standalone
// call writes a complete BT to ET object and leaves the open text object's state alone.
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
    // Td moves relative to the start of the previous line, so inside an open text object only the
    // difference is written: after 100 700, a text at 150 688 gives 50 -12. The positions are
    // integers, so rounding does not add up over many moves.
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
    for (char ch : text) {
      // A byte WinAnsiEncoding gives no character has no glyph to draw.
      if (!WinAnsiDrawable(uint8_t(ch))) ch = ' ';
      // Recorded after the replacement above, so the set holds the bytes really written.
      // Parentheses and backslashes would end or change a PDF string and need a backslash in
      // front.
      f.codes.set(uint8_t(ch));
      if (ch == '(' || ch == ')' || ch == '\\') c += '\\';
      c += ch;
    }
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
    int active = s_->current;
    c += '<';
    for (size_t i = 0; i < text.size();) {
      const GlyphRef& ref = s_->resolve(s_->current, text::NextCodePoint(text, i));
      // Tj shows text in one font, so the string is closed, the font switched and a new string
      // opened. If the first character already needs another font, the closed string is empty and
      // shows nothing.
      if (ref.font != active) {
        c += "> Tj ";
        select(ref.font);
        c += '<';
        active = ref.font;
      }
      Font& used = *s_->fonts[ref.font];
      // Usage is recorded on the font that draws the glyph, which may not be the selected one.
      used.used = true;
      used.glyphs.emplace(ref.glyph, ref.shown);
      // Each glyph is written as four hex digits, high digit first: glyph 42 becomes 002A.
      c += hex[(ref.glyph >> 12) & 15];
      c += hex[(ref.glyph >> 8) & 15];
      c += hex[(ref.glyph >> 4) & 15];
      c += hex[ref.glyph & 15];
    }
    c += "> Tj";
    if (active != s_->current) {
      c += ' ';
      select(s_->current);
      // select ends with a space, and the line end added below brings its own separator.
      c.pop_back();
    }
  }
  c += standalone ? " ET\n" : "\n";
}

// Draws one cell at the cursor, with background and borders first so the text lies on top, then
// moves the cursor. With ln 0 it goes to the right of the cell, with 1 to the left margin of the
// next line, and with 2 straight below at the same x.
void Document::CellFormat(double w, double h, std::string_view text, std::string_view border,
                          int ln, std::string_view align, bool fill, std::string_view link) {
  if (!ready("cell")) return;
  State& s = *s_;
  // A cell that does not fit starts a new page, except in the footer, which is drawn below that
  // limit. x is carried over so the cell keeps its column.
  if (s.y + h > s.triggerY() && !s.inFooter && s.autoBreak) {
    double x = s.x;
    AddPage();
    if (Failed()) return;
    s.x = x;
  }
  // Width 0 means up to the right margin, counted from the current x.
  if (w == 0) w = PageWidth() - s.rMargin - s.x;
  bool frame = border == "1";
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
    // Only a cell with text needs a font; an empty one can still draw its fill, borders and link.
    if (s.current < 0) {
      SetError("cell: no font has been set");
      return;
    }
    ensureFont();
    ensureFill(true);
    // FontSize is in millimetres here: with y 100, height 6 and 9 pt type (3.175 mm) the baseline
    // is at 100 + 3 + 0.95 = 103.95.
    double baseline = s.y + 0.5 * h + 0.3 * FontSize();
    char a = align.empty() ? 'L' : char(std::toupper(align[0]));
    if (!s.alias.empty() && text.find(s.alias) != std::string_view::npos) {
      endText();  // drawn later in a text object of its own
      // The final text, and so its width, is not known yet. Font, cell width and alignment are
      // stored to place it later, and the index between two \x01 bytes marks its spot in the page
      // content.
      s.deferred.push_back(Deferred{s.current, s.sizePt, s.x, w, baseline, a, std::string(text)});
      std::string& c = s.page().content;
      c += '\x01';
      c += std::to_string(s.deferred.size() - 1);
      c += '\x01';
    } else {
      double sw = GetStringWidth(text);
      // With width 22, margin 1 and text 15 wide, the offset is 6 for R, 3.5 for C and 1 for L.
      // Text wider than the cell is not clipped.
      double dx = a == 'R' ? w - s.cMargin - sw : a == 'C' ? (w - sw) / 2 : s.cMargin;
      emitText(s.page().content, s.x + dx, baseline, text, false);
    }
  }
  if (!link.empty()) {
    s.page().annots.push_back(Annot{s.x * kPtPerMM, (297 - s.y - h) * kPtPerMM, w * kPtPerMM,
                                    h * kPtPerMM, std::string(link)});
  }
  s.lastH = h;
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

// Breaks text greedily and passes each line to emit. Lines break at the last space that was seen,
// or between characters when there is none. Trailing newlines are dropped and blank lines inside
// the text are kept. The views given to emit may point into the local stripped copy, so a callback
// that keeps a line must copy it.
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
  // The limit is turned into thousandths of the font size, the unit of the glyph advances. For w
  // 58, margin 1 and 9 pt type it is about 17638, room for 29 Courier characters of 600.
  double wmax = (w - 2 * s_->cMargin) * 1000.0 / FontSize();
  bool utf8 = f->core < 0;
  const uint16_t* cw = f->core >= 0 ? kCoreFonts[f->core].widths : nullptr;
  size_t n = s.size(), i = 0, j = 0;
  // Index of the last space in the current line, or -1. j is where the line starts and i the
  // character being measured.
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
    if (c == ' ') sep = long(i);
    l += cwid;
    if (l > wmax) {
      if (sep == -1) {
        if (i == j) i = next;  // a line holds at least one character
        out(j, i - j);
      } else {
        out(j, size_t(sep) - j);
        // Scanning resumes right after the space, so the start of the next word is measured again
        // for its new line. The space itself is in neither line.
        i = size_t(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
    } else {
      i = next;
    }
  }
  // Emits what is left after the last break; for empty input it emits one empty line.
  if (i != j || !any) out(j, i - j);
}

std::vector<std::string> Document::breakLines(std::string_view in, double w) const {
  std::vector<std::string> lines;
  breakRanges(in, w, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// Counts with the same routine that MultiCell draws with, so a height computed from it matches for
// non-empty text. Empty text counts as 0 although MultiCell draws one empty line for it.
int Document::LineCount(std::string_view text, double w) const {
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
  if (w == 0) w = PageWidth() - s_->rMargin - s_->x;
  std::vector<std::string> lines = breakLines(text, w);
  // b is the border of the first line and b2 of the later ones; B is added to the last. Border 1
  // over three lines gives LRT, LR and LRB, so no rules appear between them.
  std::string b, b2;
  if (border == "1") {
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
    // Mode 2 keeps x for the next line. Each line is a cell of its own, so a page break can fall
    // between two lines.
    CellFormat(w, h, lines[k], bk, 2, align, fill, "");
    if (Failed()) return;
  }
  s_->x = s_->lMargin;
}

}  // namespace ledgora::pdf
