#include "pdf/invoice.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "dates/dates.h"
#include "pdf/payment_code.h"

namespace ledgora::pdf {
namespace {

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

void drawStatusPill(Document& doc, const std::string& status) {
  std::string label = text::ToUpperAscii(status);
  setFont(doc, "Courier", "", 7.5);
  double w = stringWidth(doc, label);
  Pill p = pillColors(status);
  setFillColor(doc, p.fill);
  setDrawColor(doc, p.fill);
  setTextColor(doc, p.text);
  double x = kRight - (w + 4), y = doc.GetY() + 1;
  doc.RoundedRect(x, y, w + 4, 4.5, 1, "FD");
  doc.SetXY(x, y);
  cellFormat(doc, label, "", 1, "C", false, w + 4, 4.5, "");
}

void drawTableHeader(Document& doc) {
  setFillColor(doc, washColor);
  setTextColor(doc, mutedColor);
  setFont(doc, "Courier", "", 7.5);
  doc.SetX(kMargin);
  for (const Column& c : kColumns) {
    bool last = &c == &kColumns[std::size(kColumns) - 1];
    cellFormat(doc, c.header, "", last ? 1 : 0, c.align, true, c.width, 5.5, "");
  }
}

void newTablePage(Document& doc) {
  doc.AddPage();
  drawTableHeader(doc);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, inkColor);
  doc.SetX(kMargin);
}

// The figures of a row, from the current position, in cells of height h;
// ends on the row's next line.
void drawFigures(Document& doc, const RenderContext& ctx, const invoices::Line& line, double h) {
  std::string rate = labelledRate(doc, "Courier", "", line.taxLabel,
                                  ctx.Quantity(line.taxRatePercent) + "%", 9, 20);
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
constexpr double kMinRow = 6.5;

void drawLineItems(Document& doc, const RenderContext& ctx, const invoices::Detail& d) {
  drawTableHeader(doc);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, inkColor);
  for (const invoices::Line& line : d.lines) {
    doc.SetX(kMargin);
    double rowH = std::max(lineCount(doc, line.description, 78) * kRowLine, kMinRow);
    // A row taller than a page starts where it stands unless not even its
    // first line fits.
    if (doc.GetY() + rowH > kBreakY && (rowH <= kUsableHeight || doc.GetY() + kMinRow > kBreakY))
      newTablePage(doc);
    // The row's cells share one top; the writer must not break between them.
    doc.SetAutoPageBreak(false, kBottomMargin);
    double x = doc.GetX(), y = doc.GetY();
    if (y + rowH <= kBreakY) {
      multiCell(doc, line.description, "", "L", false, 80, kRowLine);
      doc.SetXY(x + 80, y);
      drawFigures(doc, ctx, line, rowH);
    } else {
      // The figures stand on the first line; the description goes on over
      // as many pages as it needs, under the table header on each.
      doc.SetXY(x + 80, y);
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

// The totals column from the current position; returns its bottom.
double drawTotals(Document& doc, const RenderContext& ctx, const invoices::Detail& d,
                  Color accent) {
  const invoices::Invoice& inv = d.invoice;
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
  auto rule = [&](Color c, double width) {
    setDrawColor(doc, c);
    doc.SetLineWidth(width);
    double y = doc.GetY();
    doc.Line(x, y + 0.5, kRight, y + 0.5);
    doc.SetXY(x, y + 2);
  };
  bool paidSome = !d.payments.empty();
  row("Subtotal", ctx.Money(inv.subtotal), false, false);
  row("Tax", ctx.Money(inv.taxTotal), false, false);
  rule(inkColor, 0.4);
  row("TOTAL " + text::ToUpperAscii(inv.currencyCode), ctx.Money(inv.total), true, !paidSome);
  if (paidSome) {
    rule(ruleColor, 0.15);
    row("Paid", ctx.Money(inv.amountPaid), false, false);
    row("Balance Due", ctx.Money(inv.balance), true, true);
  }
  return doc.GetY();
}

constexpr double kMinTotalsBlock = 41;

void totalsAndNotes(Document& doc, const RenderContext& ctx, const invoices::Detail& d,
                    Color accent) {
  doc.SetY(doc.GetY() + 6);
  std::string notes = text::TrimCopy(d.invoice.notes.value_or(""));
  setFont(doc, "Helvetica", "", 9);
  double block = notes.empty() ? 0 : 8 + lineCount(doc, notes, 91.7) * 4.5;
  block = std::max(block, kMinTotalsBlock);
  bool guarded = block <= kUsableHeight;
  // Notes longer than a page run on over the next pages; the totals still
  // stand beside their start, below the lines.
  breakBefore(doc, guarded ? block : kMinTotalsBlock);
  if (guarded) doc.SetAutoPageBreak(false, kBottomMargin);

  const double top = doc.GetY();
  const int topPage = doc.PageNo();
  // Drawn first, so notes that break the page cannot carry them along.
  double totalsBottom = drawTotals(doc, ctx, d, accent);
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
  doc.SetXY(kMargin, notesMovedOn ? notesBottom : std::max(notesBottom, totalsBottom));
}

void drawPayNowButton(Document& doc, const std::string& url, Color accent) {
  doc.SetY(doc.GetY() + 8);
  setFont(doc, "Helvetica", "", 7.5);
  double block = std::max(lineCount(doc, "Pay this invoice online: " + url, 129) * 4.0, 9.0);
  breakBefore(doc, block);
  double y0 = doc.GetY();
  setFillColor(doc, accent);
  setDrawColor(doc, accent);
  doc.RoundedRect(kMargin, y0, 40, 9, 1.4, "FD");
  doc.SetTextColor(255, 255, 255);
  setFont(doc, "Helvetica", "B", 10);
  doc.SetXY(kMargin, y0);
  cellFormat(doc, "Pay Now", "", 0, "C", false, 40, 9, url);
  setTextColor(doc, bodyColor);
  setFont(doc, "Helvetica", "", 7.5);
  doc.SetXY(63, y0 - 0.5);
  multiCell(doc, "Pay this invoice online:\n" + url, "", "L", false, 129, 4);
  if (y0 + 9 > doc.GetY()) doc.SetY(y0 + 9);
  setTextColor(doc, inkColor);
}

}  // namespace

namespace {

// The e-invoice inside the PDF, where Factur-X readers look for it.
void attachFacturX(Document& doc, std::string_view xml) {
  xmp::FacturX fx;
  doc.Attach({fx.fileName, "text/xml", "Factur-X invoice", "Alternative", std::string(xml)});
  doc.SetFacturX(fx);
}

}  // namespace

Result<std::string> RenderInvoice(const RenderContext& ctx, const invoices::Detail* detail) {
  if (!detail) return Fail("nil invoice detail");
  return RenderInvoice(ctx, *detail);
}

Result<std::string> RenderInvoice(const RenderContext& context, const invoices::Detail& d,
                                  std::string_view facturxXml) {
  const RenderContext ctx = context;
  const invoices::Invoice& inv = d.invoice;
  Color accent = accentOf(ctx);
  std::unique_ptr<Document> owned = newDocument(ctx, fmt::format("Invoice {}", inv.number));
  Document& doc = *owned;

  double leftBottom = drawCompany(doc, ctx);

  doc.SetXY(kRightColumnX, kMargin);
  setTextColor(doc, inkColor);
  setFont(doc, "Helvetica", "B", 22);
  cellFormat(doc, "INVOICE", "", 2, "R", false, kRightColumnWidth, 9, "");
  setFont(doc, "Courier", "", 10.5);
  setTextColor(doc, inkColor);
  doc.SetX(kRightColumnX);
  cellFormat(doc, inv.number, "", 2, "R", false, kRightColumnWidth, 5.5, "");
  if (!inv.status.empty()) drawStatusPill(doc, inv.status);

  doc.SetY(std::max(leftBottom, doc.GetY()) + 6);
  hairline(doc);
  const double rowTop = doc.GetY() + 6;

  doc.SetXY(kMargin, rowTop);
  sectionMark(doc, "Bill To");
  setFont(doc, "Helvetica", "B", 10.5);
  setTextColor(doc, inkColor);
  textCell(doc, inv.customerName, 1, "L", kRightColumnWidth, 5);
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, bodyColor);
  drawAddress(doc, ctx.customerAddress, text::TrimCopy(inv.customerBillingAddress));
  std::string email = text::TrimCopy(inv.customerEmail);
  if (!email.empty()) {
    doc.SetX(kMargin);
    textCell(doc, email, 1, "L", kRightColumnWidth, 4.2);
  }
  double billBottom = doc.GetY();

  doc.SetXY(kRightColumnX, rowTop);
  sectionMark(doc, "Dates");
  const std::pair<const char*, std::string> dateRows[] = {
      {"Issued", ctx.FormatDate(inv.issueDate)},
      {"Due", ctx.FormatDate(inv.dueDate)},
      {"Currency", inv.currencyCode},
  };
  for (const auto& [label, value] : dateRows) {
    doc.SetX(kRightColumnX);
    setFont(doc, "Courier", "", 7.5);
    setTextColor(doc, mutedColor);
    cellFormat(doc, text::ToUpperAscii(label), "", 0, "L", false, 43.5, 4.5, "");
    setFont(doc, "Helvetica", "", 10);
    setTextColor(doc, inkColor);
    cellFormat(doc, value, "", 1, "R", false, 43.5, 4.5, "");
  }
  doc.SetY(std::max(billBottom, doc.GetY()) + 6);

  drawLineItems(doc, ctx, d);
  totalsAndNotes(doc, ctx, d, accent);

  // A link of another scheme draws neither the button nor its text: a
  // button that leads nowhere, or a path on this computer printed as where
  // to pay, would only mislead the customer.
  std::string url = settings::PayNowLink(ctx.company);
  std::string status = text::ToLowerAscii(inv.status);
  if (!url.empty() && status != "paid" && status != "void") drawPayNowButton(doc, url, accent);

  std::string payment = text::TrimCopy(ctx.company.paymentDetails);
  std::optional<qrcode::Matrix> code = paymentCodeFor(ctx, inv);
  if (code)
    drawPaymentDetailsWithCode(doc, payment, *code, accent);
  else if (!payment.empty())
    drawPaymentDetails(doc, payment, accent);

  if (!facturxXml.empty()) attachFacturX(doc, facturxXml);
  return finalize(doc);
}

invoices::Detail previewInvoice(const std::string& currency, const std::string& today) {
  invoices::Detail d;
  invoices::Invoice& inv = d.invoice;
  inv.number = "SAMPLE";
  inv.customerName = "Sample Customer Ltd";
  inv.customerEmail = "accounts@example.com";
  inv.customerBillingAddress = "1 Example Street\nSample City";
  inv.issueDate = today;
  auto due = dates::AddDays(today, 14);
  inv.dueDate = due ? *due : today;
  inv.currencyCode = currency.empty() ? "USD" : currency;
  inv.subtotal = "1455.00";
  inv.taxTotal = "145.50";
  inv.total = "1600.50";
  inv.amountPaid = "0";
  inv.balance = "1600.50";
  auto line = [](const char* description, const char* quantity, const char* unitPrice,
                 const char* subtotal, const char* tax, const char* total) {
    invoices::Line l;
    l.description = description;
    l.quantity = quantity;
    l.unitPrice = unitPrice;
    l.discountPercent = "0";
    l.taxRatePercent = "10";
    l.lineSubtotal = subtotal;
    l.lineTax = tax;
    l.lineTotal = total;
    return l;
  };
  d.lines.push_back(line("Website design", "1", "1200.00", "1200.00", "120.00", "1320.00"));
  d.lines.push_back(line("Monthly hosting", "3", "85.00", "255.00", "25.50", "280.50"));
  for (size_t i = 0; i < d.lines.size(); ++i) d.lines[i].position = int(i);
  return d;
}

Result<std::string> RenderPreview(const RenderContext& ctx, const std::string& currency,
                                  const std::string& today) {
  return RenderInvoice(ctx, previewInvoice(currency, today));
}

}  // namespace ledgora::pdf
