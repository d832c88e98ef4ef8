/*
 * Draws the shared parts of a billing document: header, table of lines, then totals beside notes.
 * drawHeader, drawLineItems and totalsAndNotes must run in that order, since each picks up the
 * cursor where the one before left it. The Document carries all the shared state: cursor, font,
 * colours and the automatic page break. The helpers therefore set the font and colour they need,
 * and code that turns the page break off turns it on again when done. Lengths are in millimetres,
 * font sizes in points.
 */
#include "pdf/billing_layout.h"

#include <algorithm>

#include "base/text.h"

namespace ledgora::pdf {
namespace {

// The widths add up to 174. drawFigures repeats those after the first as plain numbers, and
// drawLineItems repeats the 80, so a width changed here must be changed there too.
struct Column {
  const char* header;
  double width;
  const char* align;
};

const Column kColumns[] = {{"DESCRIPTION", 80, "L"}, {"QTY", 14, "R"}, {"UNIT PRICE", 24, "R"},
                           {"DISC %", 14, "R"},      {"TAX", 20, "R"}, {"TOTAL", 22, "R"}};

struct Pill {
  Color fill, text;
};

// The letter case of the status does not matter. A status outside the four known ones still gets a
// pill, in the neutral wash and muted colours.
Pill pillColors(const std::string& status) {
  std::string s = text::ToLowerAscii(status);
  if (s == "paid") return {{220, 252, 231}, {22, 101, 52}};
  if (s == "sent") return {{240, 238, 255}, {74, 57, 181}};
  if (s == "void") return {{241, 245, 249}, {71, 85, 105}};
  if (s == "overdue") return {{254, 226, 226}, {153, 27, 27}};
  return {washColor, mutedColor};
}

bool blank(std::string_view s) {
  return text::Trim(s).empty();
}

// The company block of the header's left column; returns its bottom.
double drawCompany(Document& doc, const RenderContext& ctx) {
  const settings::CompanySettings& c = ctx.company;
  // A height of 0 means no logo took up space, so the text starts at the margin itself instead of
  // 3 below the logo.
  double logoH = drawLogo(doc, c.logoPath, ctx.logoSize).second;
  doc.SetXY(kMargin, logoH > 0 ? kMargin + logoH + 3 : kMargin);
  if (!blank(c.name)) {
    setFont(doc, "Helvetica", "B", 14);
    setTextColor(doc, inkColor);
    textCell(doc, c.name, 1, "L", kRightColumnWidth, 6);
    doc.SetX(kMargin);
  }
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, bodyColor);
  drawAddress(doc, settings::PostalAddress(c), c.address);
  // Blank entries are skipped before anything is drawn, so they leave no gap in the block.
  for (const std::string* v : {&c.email, &c.phone, &c.website}) {
    if (blank(*v)) continue;
    textCell(doc, *v, 1, "L", kRightColumnWidth, 4.2);
    doc.SetX(kMargin);
  }
  if (!blank(c.taxId)) {
    setTextColor(doc, mutedColor);
    setFont(doc, "Courier", "", 7.5);
    cellFormat(doc, "Tax ID " + c.taxId, "", 1, "L", false, kRightColumnWidth, 4, "");
    doc.SetX(kMargin);
  }
  return doc.GetY();
}

// Right-aligned at kRight and 1 below the cursor. The font is set before the label is measured,
// because the width depends on it; the extra 4 gives 2 of padding on each side.
void drawStatusPill(Document& doc, const std::string& status) {
  std::string label = text::ToUpperAscii(status);
  setFont(doc, "Courier", "", 7.5);
  double w = stringWidth(doc, label);
  Pill p = pillColors(status);
  setFillColor(doc, p.fill);
  // The outline is drawn too ("FD"), so it takes the fill's colour and does not show as a border.
  setDrawColor(doc, p.fill);
  setTextColor(doc, p.text);
  double x = kRight - (w + 4), y = doc.GetY() + 1;
  doc.RoundedRect(x, y, w + 4, 4.5, 1, "FD");
  // Drawing the rectangle does not move the cursor; this puts the label's cell exactly over it.
  doc.SetXY(x, y);
  cellFormat(doc, label, "", 1, "C", false, w + 4, 4.5, "");
}

// The customer at the left of the row; returns its bottom.
double drawBillTo(Document& doc, const RenderContext& ctx, const Header& h, double top) {
  doc.SetXY(kMargin, top);
  sectionMark(doc, "Bill To");
  setFont(doc, "Helvetica", "B", 10.5);
  setTextColor(doc, inkColor);
  textCell(doc, h.customerName, 1, "L", kRightColumnWidth, 5);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, bodyColor);
  drawAddress(doc, ctx.customerAddress, text::TrimCopy(h.customerBillingAddress));
  std::string email = text::TrimCopy(h.customerEmail);
  if (!email.empty()) {
    doc.SetX(kMargin);
    textCell(doc, email, 1, "L", kRightColumnWidth, 4.2);
  }
  return doc.GetY();
}

// Label and value share a line in two cells of 43.5. The label's cell keeps the cursor on the line
// and the value's ends it, so each round has to set x back to the right column.
void drawDates(Document& doc, const Header& h, double top) {
  doc.SetXY(kRightColumnX, top);
  sectionMark(doc, "Dates");
  for (const auto& [label, value] : h.dates) {
    doc.SetX(kRightColumnX);
    setFont(doc, "Courier", "", 7.5);
    setTextColor(doc, mutedColor);
    cellFormat(doc, text::ToUpperAscii(label), "", 0, "L", false, 43.5, 4.5, "");
    setFont(doc, "Helvetica", "", 10);
    setTextColor(doc, inkColor);
    cellFormat(doc, value, "", 1, "R", false, 43.5, 4.5, "");
  }
  if (h.datesNote.empty()) return;
  doc.SetXY(kRightColumnX, doc.GetY() + 1.5);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, bodyColor);
  multiCell(doc, h.datesNote, "", "R", false, kRightColumnWidth, 4.5);
  setTextColor(doc, inkColor);
}

void drawTableHeader(Document& doc) {
  setFillColor(doc, washColor);
  setTextColor(doc, mutedColor);
  setFont(doc, "Courier", "", 7.5);
  doc.SetX(kMargin);
  for (const Column& c : kColumns) {
    // Found by address, so the line ends after the last column however many the array holds.
    bool last = &c == &kColumns[std::size(kColumns) - 1];
    cellFormat(doc, c.header, "", last ? 1 : 0, c.align, true, c.width, 5.5, "");
  }
}

// Also runs in the middle of a description that crosses pages. The table header leaves its own
// small muted font behind, so the body font, the ink colour and the left edge are set again before
// the text goes on.
void newTablePage(Document& doc) {
  doc.AddPage();
  drawTableHeader(doc);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, inkColor);
  doc.SetX(kMargin);
}

// The figures of a row, from the current position, in cells of height h;
// ends on the row's next line.
void drawFigures(Document& doc, const RenderContext& ctx, const TableRow& line, double h) {
  std::string rate = labelledRate(doc, "Courier", "", line.taxLabel,
                                  ctx.Quantity(line.taxRatePercent) + "%", 9, 20);
  // The widths match the QTY, UNIT PRICE, DISC % and TAX columns; the total follows in 22 and is
  // the cell that ends the line.
  const std::pair<std::string, double> figures[] = {
      {ctx.Quantity(line.quantity), 14},
      {ctx.UnitPrice(line.unitPrice), 24},
      {ctx.Quantity(line.discountPercent), 14},
      {rate, 20},
  };
  for (const auto& [value, width] : figures) {
    numericCell(doc, "Courier", "", value, 0, 9, width, h);
    setFont(doc, "Helvetica", "", 9);
  }
  setTextColor(doc, inkColor);
  numericCell(doc, "Courier", "B", ctx.Money(line.lineTotal), 1, 9, 22, h);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, inkColor);
}

constexpr double kRowLine = 4.4;
// A one-line description needs only 4.4 and is raised to this; two lines need 8.8 and keep it.
constexpr double kMinRow = 6.5;

// The totals column from the current position; returns its bottom.
double drawTotals(Document& doc, const Totals& t, Color accent) {
  const double x = 117.7, half = 37.15;
  doc.SetX(x);
  auto row = [&](const std::string& label, const std::string& value, bool bold, bool accented) {
    doc.SetX(x);
    setFont(doc, "Helvetica", "", 9);
    setTextColor(doc, bodyColor);
    textCell(doc, label, 0, "L", half, 5.5);
    setTextColor(doc, accented ? accent : inkColor);
    numericCell(doc, "Courier", bold ? "B" : "", value, 1, 9.5, half, 5.5);
    setTextColor(doc, inkColor);
    setFont(doc, "Helvetica", "", 9);
  };
  // Draws 0.5 below the cursor and moves on by 2, so the next row clears the line.
  auto rule = [&](Color c, double width) {
    setDrawColor(doc, c);
    doc.SetLineWidth(width);
    double y = doc.GetY();
    doc.Line(x, y + 0.5, kRight, y + 0.5);
    doc.SetXY(x, y + 2);
  };
  row("Subtotal", t.subtotal, false, false);
  row("Tax", t.tax, false, false);
  rule(inkColor, 0.4);
  // Just one row is accented: the total when it stands alone, otherwise the balance due.
  row(t.totalLabel, t.total, true, !t.paidAndBalance);
  if (t.paidAndBalance) {
    rule(ruleColor, 0.15);
    row("Paid", t.paidAndBalance->first, false, false);
    row("Balance Due", t.paidAndBalance->second, true, true);
  }
  return doc.GetY();
}

// The tallest totals column is five rows of 5.5 and two rules of 2, 31.5 in all, which fits within
// this.
constexpr double kMinTotalsBlock = 41;

}  // namespace

void drawHeader(Document& doc, const RenderContext& ctx, const Header& h) {
  double leftBottom = drawCompany(doc, ctx);

  doc.SetXY(kRightColumnX, kMargin);
  setTextColor(doc, inkColor);
  setFont(doc, "Helvetica", "B", 22);
  cellFormat(doc, h.title, "", 2, "R", false, kRightColumnWidth, 9, "");
  setFont(doc, "Courier", "", 10.5);
  setTextColor(doc, inkColor);
  doc.SetX(kRightColumnX);
  cellFormat(doc, h.number, "", 2, "R", false, kRightColumnWidth, 5.5, "");
  if (!h.status.empty()) drawStatusPill(doc, h.status);

  // The two columns grow independently, so the rule goes below the deeper one.
  doc.SetY(std::max(leftBottom, doc.GetY()) + 6);
  hairline(doc);
  const double rowTop = doc.GetY() + 6;
  double billBottom = drawBillTo(doc, ctx, h, rowTop);
  drawDates(doc, h, rowTop);
  doc.SetY(std::max(billBottom, doc.GetY()) + 6);
}

void drawLineItems(Document& doc, const RenderContext& ctx, const std::vector<TableRow>& rows) {
  drawTableHeader(doc);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, inkColor);
  for (const TableRow& line : rows) {
    doc.SetX(kMargin);
    // Measured in the font set above the loop, so every path back here must leave that font
    // selected. Three lines give 13.2.
    double rowH = std::max(lineCount(doc, line.description, 78) * kRowLine, kMinRow);
    // A row taller than a page starts where it stands unless not even its
    // first line fits.
    if (doc.GetY() + rowH > kBreakY && (rowH <= kUsableHeight || doc.GetY() + kMinRow > kBreakY))
      newTablePage(doc);
    // The row's cells share one top; the writer must not break between them.
    doc.SetAutoPageBreak(false, kBottomMargin);
    double x = doc.GetX(), y = doc.GetY();
    // The figures come last because their cells are rowH high: they leave the cursor at the row's
    // bottom even when the description is shorter.
    if (y + rowH <= kBreakY) {
      multiCell(doc, line.description, "", "L", false, 80, kRowLine);
      doc.SetXY(x + 80, y);
      drawFigures(doc, ctx, line, rowH);
    } else {
      // The figures stand on the first line; the description goes on over
      // as many pages as it needs, under the table header on each.
      doc.SetXY(x + 80, y);
      // The figures go first here, while the page the row starts on is still the current one. The
      // description then leaves the cursor at its own end, where the rule below is drawn.
      drawFigures(doc, ctx, line, kRowLine);
      doc.SetXY(x, y);
      multiCellAcrossPages(doc, line.description, 80, kRowLine, [&] { newTablePage(doc); });
    }
    doc.SetAutoPageBreak(true, kBottomMargin);
    setDrawColor(doc, ruleColor);
    doc.SetLineWidth(0.15);
    doc.Line(kMargin, doc.GetY(), kRight, doc.GetY());
  }
}

void totalsAndNotes(Document& doc, std::string_view notesText, const Totals& totals, Color accent) {
  doc.SetY(doc.GetY() + 6);
  std::string notes = text::TrimCopy(notesText);
  setFont(doc, "Helvetica", "", 9);
  // 8 for the heading and 4.5 a line. Ten lines need 53; four need 26 and are raised to 41 for the
  // totals.
  double block = notes.empty() ? 0 : 8 + lineCount(doc, notes, 91.7) * 4.5;
  block = std::max(block, kMinTotalsBlock);
  bool guarded = block <= kUsableHeight;
  // Notes longer than a page run on over the next pages; the totals still
  // stand beside their start, below the lines.
  breakBefore(doc, guarded ? block : kMinTotalsBlock);
  // The block now fits on this page, so no automatic break may split it.
  if (guarded) doc.SetAutoPageBreak(false, kBottomMargin);

  const double top = doc.GetY();
  const int topPage = doc.PageNo();
  // Drawn first, so notes that break the page cannot carry them along.
  double totalsBottom = drawTotals(doc, totals, accent);
  double notesBottom = top;
  if (!notes.empty()) {
    doc.SetXY(kMargin, top);
    sectionMark(doc, "Notes");
    setFont(doc, "Helvetica", "", 9);
    setTextColor(doc, bodyColor);
    doc.SetX(kMargin);
    multiCell(doc, notes, "", "L", false, 91.7, 4.5);
    notesBottom = doc.GetY();
  }
  if (guarded) doc.SetAutoPageBreak(true, kBottomMargin);
  bool notesMovedOn = doc.PageNo() != topPage;
  // Once the notes have moved to another page, totalsBottom belongs to an earlier one and cannot
  // be compared with notesBottom.
  doc.SetXY(kMargin, notesMovedOn ? notesBottom : std::max(notesBottom, totalsBottom));
}

void attachFacturX(Document& doc, std::string_view xml, std::string_view description) {
  // The attachment takes its name from the same properties that go into the metadata, so the two
  // agree.
  xmp::FacturX fx;
  doc.Attach({fx.fileName, "text/xml", std::string(description), "Alternative", std::string(xml)});
  doc.SetFacturX(fx);
}

}  // namespace ledgora::pdf
