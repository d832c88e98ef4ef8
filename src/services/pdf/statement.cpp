/*
 * Builds a customer statement PDF and returns its bytes. RenderStatement lays out a left and a
 * right column twice, first company and title, then customer and summary, and continues below the
 * taller one each time. It then hands over to drawStatementLines for the table and closing
 * balance, and adds the optional currency note and payment details. The blocks share one Document
 * and pass position through its cursor, so their order matters. Each block picks its own fonts and
 * colours. Drawing errors stay in the Document until finalize turns them into the result.
 */
#include "pdf/statement.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::pdf {
namespace {

// Widths are in millimetres and add up to 174. The rows in drawStatementLines repeat them as
// literals, so a changed width must be changed there too or the figures leave their headings.
struct Column {
  const char* header;
  double width;
  const char* align;
};

const Column kColumns[] = {{"DATE", 24, "L"},  {"REFERENCE", 28, "L"}, {"DESCRIPTION", 58, "L"},
                           {"DEBIT", 21, "R"}, {"CREDIT", 21, "R"},    {"BALANCE", 22, "R"}};

bool blank(std::string_view s) {
  return text::Trim(s).empty();
}

void drawHeaderRow(Document& doc) {
  setFillColor(doc, washColor);
  setTextColor(doc, mutedColor);
  setFont(doc, "Courier", "", 7.5);
  doc.SetX(kMargin);
  for (const Column& c : kColumns)
    cellFormat(doc, c.header, "", 0, c.align, true, c.width, 5.5, "");
  // Mode 0 cells only move to the right, so the row's height has to be added by hand.
  doc.SetY(doc.GetY() + 5.5);
}

void rowSeparator(Document& doc) {
  setDrawColor(doc, ruleColor);
  doc.SetLineWidth(0.15);
  doc.Line(kMargin, doc.GetY(), kRight, doc.GetY());
}

void drawStatementLines(Document& doc, const statements::Statement& st, Color accent,
                        const RenderContext& ctx) {
  // The first header sits at the current position; the loop below repeats it on each page it
  // starts.
  drawHeaderRow(doc);

  setTextColor(doc, bodyColor);
  setFont(doc, "Helvetica", "I", 9);
  doc.SetX(kMargin);
  cellFormat(doc, "", "", 0, "L", false, 24, 6, "");
  cellFormat(doc, "", "", 0, "L", false, 28, 6, "");
  cellFormat(doc, "Opening balance (" + ctx.FormatDate(st.fromDate) + ")", "", 0, "L", false, 58, 6,
             "");
  cellFormat(doc, "", "", 0, "R", false, 21, 6, "");
  cellFormat(doc, "", "", 0, "R", false, 21, 6, "");
  setFont(doc, "Courier", "", 9);
  cellFormat(doc, ctx.Money(st.openingBalance), "", 1, "R", false, 22, 6, "");
  rowSeparator(doc);
  setFont(doc, "Helvetica", "", 9);

  for (const statements::Line& line : st.lines) {
    // The page is added here, ahead of CellFormat's own break, because only this branch redraws
    // the column headings.
    if (doc.GetY() + 6 > kBreakY) {
      doc.AddPage();
      drawHeaderRow(doc);
    }
    doc.SetX(kMargin);
    setFont(doc, "Courier", "", 9);
    setTextColor(doc, inkColor);
    cellFormat(doc, ctx.FormatDate(line.date), "", 0, "L", false, 24, 6, "");
    // The font must be set before truncating, since the width is measured in the selected one. In
    // Courier 9 a character takes 1.905 mm, so 26 mm holds 13; a longer reference shows its first
    // 10 and three dots.
    cellFormat(doc, truncateToWidth(doc, line.reference, 26), "", 0, "L", false, 28, 6, "");
    setFont(doc, "Helvetica", "", 9);
    setTextColor(doc, bodyColor);
    cellFormat(doc, truncateToWidth(doc, line.description, 56), "", 0, "L", false, 58, 6, "");
    setTextColor(doc, inkColor);
    // An empty debit or credit stays blank, while an empty running balance prints as zero.
    // numericCell leaves Courier selected, which is why each row chooses its fonts anew.
    numericCell(doc, "Courier", "", ctx.MoneyOrBlank(line.debit), 0, 9, 21, 6);
    numericCell(doc, "Courier", "", ctx.MoneyOrBlank(line.credit), 0, 9, 21, 6);
    numericCell(doc, "Courier", "", ctx.Money(line.runningBalance), 1, 9, 22, 6);
    rowSeparator(doc);
  }

  if (st.lines.empty()) {
    setFont(doc, "Helvetica", "I", 9);
    setTextColor(doc, mutedColor);
    doc.SetX(kMargin);
    cellFormat(doc, "No invoices or payments in this period.", "", 1, "C", false, kContentWidth, 10,
               "");
  }

  // The closing block uses 10 mm: 2 above the rule, 2 below it and a 6 mm row. Asking for 12 keeps
  // rule and amount together on one page.
  if (doc.GetY() + 12 > kBreakY) doc.AddPage();
  double y = doc.GetY() + 2;
  doc.SetY(y);
  setDrawColor(doc, inkColor);
  doc.SetLineWidth(0.4);
  doc.Line(kMargin, y, kRight, y);
  doc.SetY(y + 2);
  setFont(doc, "Helvetica", "B", 10);
  setTextColor(doc, inkColor);
  // 110 is the width of the first three columns and 64 that of the three amount columns, so the
  // total ends flush with the balances.
  cellFormat(doc, "Closing balance", "", 0, "L", false, 110, 6, "");
  setFont(doc, "Courier", "B", 10);
  setTextColor(doc, accent);
  cellFormat(doc, ctx.Currency(st.currencyCode, st.closingBalance), "", 1, "R", false, 64, 6, "");
}

}  // namespace

Result<std::string> RenderStatement(const RenderContext& ctx, const statements::Statement* st) {
  if (!st) return Fail("nil statement");
  // The dereferenced argument selects the overload for a reference, so this does not call itself.
  return RenderStatement(ctx, *st);
}

Result<std::string> RenderStatement(const RenderContext& context, const statements::Statement& st) {
  // The reference c below points into this copy, which therefore has to live until the end of the
  // function.
  const RenderContext ctx = context;
  const settings::CompanySettings& c = ctx.company;
  Color accent = accentOf(ctx);
  std::unique_ptr<Document> owned =
      newDocument(ctx, fmt::format("Statement - {}", st.customerName));
  Document& doc = *owned;

  double logoH = drawLogo(doc, c.logoPath, ctx.logoSize).second;
  // drawLogo reports a height of 0 when it drew nothing, and the company block then starts at the
  // top margin without the 3 mm gap.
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
  for (const std::string* v : {&c.email, &c.phone}) {
    if (blank(*v)) continue;
    textCell(doc, *v, 1, "L", kRightColumnWidth, 4.2);
    doc.SetX(kMargin);
  }
  // Kept because the right column starts again at the top; the larger of the two bottoms decides
  // where the next section begins.
  double leftBottom = doc.GetY();

  doc.SetXY(kRightColumnX, kMargin);
  setTextColor(doc, inkColor);
  setFont(doc, "Helvetica", "B", 22);
  // Mode 2 moves down but keeps x, so the lines stack inside the right column.
  cellFormat(doc, "STATEMENT", "", 2, "R", false, kRightColumnWidth, 9, "");
  setFont(doc, "Courier", "", 7.5);
  setTextColor(doc, mutedColor);
  doc.SetX(kRightColumnX);
  cellFormat(doc,
             fmt::format("PERIOD {} -> {}", ctx.FormatDate(st.fromDate), ctx.FormatDate(st.toDate)),
             "", 2, "R", false, kRightColumnWidth, 4, "");
  doc.SetX(kRightColumnX);
  // The first ten characters hold a date such as 2024-03-31; a time after it is cut off.
  cellFormat(doc, "ISSUED " + ctx.FormatDate(st.generatedAt.substr(0, 10)), "", 1, "R", false,
             kRightColumnWidth, 4, "");

  doc.SetY(std::max(leftBottom, doc.GetY()) + 6);
  hairline(doc);
  const double rowTop = doc.GetY() + 6;

  doc.SetXY(kMargin, rowTop);
  sectionMark(doc, "Statement For");
  setFont(doc, "Helvetica", "B", 10.5);
  setTextColor(doc, inkColor);
  textCell(doc, st.customerName, 1, "L", kRightColumnWidth, 5);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, bodyColor);
  drawAddress(doc, ctx.customerAddress, st.customerAddress);
  if (!blank(st.customerEmail)) {
    textCell(doc, text::TrimCopy(st.customerEmail), 1, "L", kRightColumnWidth, 4.2);
    doc.SetX(kMargin);
  }
  double forBottom = doc.GetY();

  doc.SetXY(kRightColumnX, rowTop);
  sectionMark(doc, "Summary");
  // Draws one summary line: a 43.5 mm label and an amount of the same width. Mode 1 returns x to
  // the left margin, so x is set again for each row.
  auto row = [&](const char* label, const std::string& amount, bool strong) {
    doc.SetX(kRightColumnX);
    setFont(doc, "Helvetica", "", 9);
    setTextColor(doc, bodyColor);
    cellFormat(doc, label, "", 0, "L", false, 43.5, 5, "");
    setTextColor(doc, strong ? accent : inkColor);
    numericCell(doc, "Courier", strong ? "B" : "", ctx.Currency(st.currencyCode, amount), 1, 9.5,
                43.5, 5);
    setTextColor(doc, inkColor);
  };
  row("Opening balance", st.openingBalance, false);
  row("Total invoiced", st.totalDebits, false);
  row("Total paid", st.totalCredits, false);
  doc.SetX(kRightColumnX);
  setDrawColor(doc, inkColor);
  doc.SetLineWidth(0.4);
  double y = doc.GetY();
  doc.Line(kRightColumnX, y + 0.5, kRight, y + 0.5);
  // The rule lies 0.5 mm below the last row and the closing row starts 1.5 mm under the rule.
  doc.SetY(y + 2);
  row("CLOSING BALANCE", st.closingBalance, true);

  doc.SetY(std::max(forBottom, doc.GetY()) + 6);

  drawStatementLines(doc, st, accent, ctx);

  if (st.otherCurrencyInvoices > 0) {
    doc.SetY(doc.GetY() + 3);
    setFont(doc, "Helvetica", "I", 7.5);
    setTextColor(doc, mutedColor);
    multiCell(doc,
              fmt::format("Note: {} invoice(s) in other currencies fall in this period and are not "
                          "included. Statements are per currency.",
                          st.otherCurrencyInvoices),
              "", "L", false, kContentWidth, 3.8);
  }

  std::string payment = text::TrimCopy(c.paymentDetails);
  if (!payment.empty()) drawPaymentDetails(doc, payment, accent);

  // RenderStatement tests for no drawing error itself; finalize reports the one the document
  // holds.
  return finalize(doc);
}

}  // namespace ledgora::pdf
