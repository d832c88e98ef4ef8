/*
 * Turns an invoice record into the bytes of a PDF. Header, line table, totals with notes, pay
 * button and payment details are drawn on one shared document, so the order of the calls is the
 * order on the page, and finalize comes last. The preview sends a made-up record down the same
 * path, so it shows the layout a real invoice gets.
 */
#include "pdf/invoice.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "dates/dates.h"
#include "pdf/billing_layout.h"
#include "pdf/payment_code.h"

namespace ledgora::pdf {
namespace {

void drawPayNowButton(Document& doc, const std::string& url, Color accent) {
  doc.SetY(doc.GetY() + 8);
  setFont(doc, "Helvetica", "", 7.5);
  // The height to keep on one page: 4 per text line, but never less than the button's 9. Two
  // measured lines give 8, so 9 is used; three give 12. The font is set first because lineCount is
  // passed none.
  double block = std::max(lineCount(doc, "Pay this invoice online: " + url, 129) * 4.0, 9.0);
  breakBefore(doc, block);
  // Read only after the possible page break, so that button and text start from the same top on
  // whichever page they land.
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
  // Two lines of text end at y0 + 7.5, above the button's lower edge at y0 + 9; without this step
  // the next block would start beside the button. Longer text already ends lower and keeps its
  // position.
  if (y0 + 9 > doc.GetY()) doc.SetY(y0 + 9);
  setTextColor(doc, inkColor);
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

  Header h;
  h.title = "INVOICE";
  h.number = inv.number;
  h.status = inv.status;
  h.customerName = inv.customerName;
  h.customerBillingAddress = inv.customerBillingAddress;
  h.customerEmail = inv.customerEmail;
  h.dates = {{"Issued", ctx.FormatDate(inv.issueDate)},
             {"Due", ctx.FormatDate(inv.dueDate)},
             {"Currency", inv.currencyCode}};
  drawHeader(doc, ctx, h);

  drawLineItems(doc, ctx, tableRows(d.lines));
  // The amounts come from the record and are not added up from the lines, so the totals printed
  // are the ones stored.
  Totals totals{ctx.Money(inv.subtotal),
                ctx.Money(inv.taxTotal),
                "TOTAL " + text::ToUpperAscii(inv.currencyCode),
                ctx.Money(inv.total),
                {}};
  // The list of payments decides here, not amountPaid: without a payment the totals end at the
  // total.
  if (!d.payments.empty())
    totals.paidAndBalance = {ctx.Money(inv.amountPaid), ctx.Money(inv.balance)};
  totalsAndNotes(doc, inv.notes.value_or(""), totals, accent);

  // A link of another scheme draws neither the button nor its text: a
  // button that leads nowhere, or a path on this computer printed as where
  // to pay, would only mislead the customer.
  std::string url = settings::PayNowLink(ctx.company);
  // Lowercased so that "Paid" and "PAID" both hide the button; a status other than paid or void
  // keeps it.
  std::string status = text::ToLowerAscii(inv.status);
  if (!url.empty() && status != "paid" && status != "void") drawPayNowButton(doc, url, accent);

  std::string payment = text::TrimCopy(ctx.company.paymentDetails);
  // The code does not depend on the free text: a code is drawn even when the text is empty, text
  // without a code is drawn alone, and with neither the section is left out.
  std::optional<qrcode::Matrix> code = paymentCodeFor(ctx, inv);
  if (code)
    drawPaymentDetailsWithCode(doc, payment, *code, accent);
  else if (!payment.empty())
    drawPaymentDetails(doc, payment, accent);

  if (!facturxXml.empty()) attachFacturX(doc, facturxXml, "Factur-X invoice");
  return finalize(doc);
}

// The figures are fixed strings that must agree with each other: 1200.00 + 255.00 = 1455.00, 10
// percent tax is 145.50, together 1600.50. Whoever changes a line has to change the totals by
// hand.
invoices::Detail previewInvoice(const std::string& currency, const std::string& today) {
  invoices::Detail d;
  invoices::Invoice& inv = d.invoice;
  inv.number = "SAMPLE";
  inv.customerName = "Sample Customer Ltd";
  inv.customerEmail = "accounts@example.com";
  inv.customerBillingAddress = "1 Example Street\nSample City";
  inv.issueDate = today;
  auto due = dates::AddDays(today, 14);
  // If the date cannot be moved on by 14 days, the sample falls due today and the preview still
  // renders.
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
