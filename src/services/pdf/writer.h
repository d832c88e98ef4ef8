#pragma once
// A small PDF writer with the cell model the documents are laid out in:
// an A4 portrait page in millimetres with a current position, margins and an
// automatic page break; cells that draw text with a border, fill, alignment
// and link and then move right, down or to the next line; wrapping
// multi-line cells; lines, rectangles and images; a per-page footer and a
// total-pages alias. A TrueType font registered from bytes is embedded as a
// subset of the glyphs drawn.
//
// Documents are archival (PDF/A-3b) unless told otherwise: the core fonts
// (Helvetica, Courier) are drawn with embedded subsets of metric-compatible
// free fonts, and the file carries an sRGB output intent, XMP metadata that
// agrees with its information dictionary, and a file identifier.
//
// Errors are sticky: the first failure is kept, every later drawing call
// does nothing, and Output reports it. ClearError lets a caller carry on past
// a failure it chose to absorb.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pdf/font_state.h"
#include "xmp/xmp.h"

namespace ledgora::pdf {

class TrueTypeFont;

class Document {
 public:
  Document();  // A4 portrait, unit millimetre
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The layout toolkit's font state, kept with the document it describes.
  DocState& LayoutState() { return layoutState_; }

  bool Failed() const;
  const std::string& ErrorText() const;  // empty when there is no error
  void SetError(std::string message);    // the first error stays
  void ClearError();

  double PageWidth() const { return 210; }
  double PageHeight() const { return 297; }
  void SetMargins(double left, double top, double right);
  double LeftMargin() const;
  double TopMargin() const;
  double RightMargin() const;
  // The interior margin of cells: left- and right-aligned text sits this far
  // inside the cell and wrapping widths are measured inside it.
  double CellMargin() const;
  void SetAutoPageBreak(bool on, double bottomMargin);
  bool AutoPageBreak() const;
  double BreakMargin() const;

  void SetTitle(std::string_view utf8);
  void SetCreator(std::string_view utf8);
  // Off writes the plain form: core fonts referenced by name, as every
  // viewer carries them, and no output intent or metadata.
  void SetArchival(bool on);
  bool Archival() const;

  // A file carried inside the document, associated with it as a whole.
  struct Attachment {
    std::string name;      // "factur-x.xml"
    std::string mimeType;  // "text/xml"
    std::string description;
    std::string relationship;  // "Alternative", "Data", "Source" or "Supplement"
    std::string bytes;
  };
  void Attach(Attachment file);
  // The Factur-X properties the metadata declares for an attached invoice.
  void SetFacturX(xmp::FacturX properties);
  // Text replaced by the page count in every page when the document is
  // written ("{nb}"). Cells holding it are aligned with the count in place.
  void SetAliasNbPages(std::string alias);
  // Runs at the end of every page, with automatic page breaks off.
  void SetFooterFunc(std::function<void()> footer);
  // Deflate content streams (on by default; off helps when reading them).
  void SetCompression(bool on);

  void AddPage();
  int PageNo() const;

  double GetX() const;
  double GetY() const;
  void SetX(double x);
  // Also returns x to the left margin.
  void SetY(double y);
  void SetXY(double x, double y);

  void SetDrawColor(int r, int g, int b);
  void SetFillColor(int r, int g, int b);
  void SetTextColor(int r, int g, int b);
  void SetLineWidth(double w);
  void Line(double x1, double y1, double x2, double y2);
  // style: "D" outline (default), "F" fill, "FD"/"DF" both.
  void Rect(double x, double y, double w, double h, std::string_view style);
  void RoundedRect(double x, double y, double w, double h, double r, std::string_view style);

  // A TrueType font taking UTF-8 text. The bytes must outlive the document.
  void AddUTF8FontFromBytes(std::string_view family, std::string_view style,
                            std::string_view bytes);
  void AddUTF8Font(std::string_view family, std::string_view style,
                   std::shared_ptr<const TrueTypeFont> font);
  // family: "Helvetica" or "Courier" (single-byte WinAnsi text), or a
  // registered TrueType family. style: "", "B", "I".
  void SetFont(std::string_view family, std::string_view style, double sizePt);
  double FontSizePt() const;
  double FontSize() const;  // millimetres
  bool UnicodeFontSelected() const;
  // Where a TrueType font lacks a character, the font this gives is
  // embedded beside it and draws that character; with none (or no fallback
  // set) the character shows as a replacement mark.
  void SetFontFallback(std::function<std::shared_ptr<const TrueTypeFont>(char32_t)> fallback);
  // The characters drawn or measured so far that no font had, in UTF-8 and
  // code point order.
  std::string MissingCharacters() const;
  // Width in 1/1000 of the font size, and in millimetres.
  double GetStringSymbolWidth(std::string_view text) const;
  double GetStringWidth(std::string_view text) const;

  // w = 0 reaches the right margin. border: "" or "0" none, "1" frame, or
  // any of "LTRB". ln: 0 right of the cell, 1 next line at the left margin,
  // 2 below the cell at the same x. align: "L", "C", "R". A non-empty link
  // makes the cell a URI link.
  void CellFormat(double w, double h, std::string_view text, std::string_view border, int ln,
                  std::string_view align, bool fill, std::string_view link);
  void Cell(double w, double h, std::string_view text);
  // Wraps at spaces (or inside a word too long for a line) and at "\n";
  // each line is a cell of height h. Ends with x at the left margin.
  void MultiCell(double w, double h, std::string_view text, std::string_view border,
                 std::string_view align, bool fill);
  // The lines MultiCell would draw for the text at width w (none for empty
  // text).
  std::vector<std::string> SplitText(std::string_view text, double w);
  // How many lines SplitText would give, without making them.
  int LineCount(std::string_view text, double w) const;

  struct ImageInfo {
    int width = 0, height = 0;  // pixels
    double dpiX = 72, dpiY = 72;
    double WidthMM() const { return width * 25.4 / dpiX; }
    double HeightMM() const { return height * 25.4 / dpiY; }
  };
  // Reads an image file once per document; type "PNG", "JPG", "GIF", or
  // empty to take it from the file name. Null on failure (error set).
  const ImageInfo* RegisterImage(std::string_view path, std::string_view type);
  const ImageInfo* RegisterImageBytes(std::string_view name, std::string_view type,
                                      std::string_view bytes);
  // w and h 0: the natural size at the image's resolution; one of them 0:
  // kept in proportion.
  void Image(std::string_view name, double x, double y, double w, double h);

  // Finishes the document (footer of the last page) and writes it.
  Result<std::string> Output();

 private:
  struct State;
  std::unique_ptr<State> s_;
  DocState layoutState_;
  struct Font;
  Font* font() const;
  bool ready(const char* op);
  void runFooter();
  void emitText(std::string& out, double x, double y, std::string_view text, bool standalone);
  void endText();
  void ensureFont();
  void ensureFill(bool forText);
  void ensureStroke();
  std::vector<std::string> breakLines(std::string_view text, double w) const;
  template <class Emit>
  void breakRanges(std::string_view text, double w, Emit&& emit) const;
};

}  // namespace ledgora::pdf
