/*
 * Renders a credit note by filling the shared billing layout's structures from the record and
 * drawing them top to bottom on one Document. The reason, if there is one, goes between header and
 * table. Drawing calls return no errors here; the Document goes to finalize, which yields the
 * result.
 */
#include "pdf/credit_note.h"

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/billing_layout.h"

namespace ledgora::pdf {
namespace {

// Starts at the cursor the header left and ends 4 below the text, where the table begins.
void drawReason(Document& doc, std::string_view reason) {
  sectionMark(doc, "Reason");
  setFont(doc, "Helvetica", "", 9);
  setTextColor(doc, bodyColor);
  doc.SetX(kMargin);
  multiCell(doc, reason, "", "L", false, kContentWidth, 4.5);
  setTextColor(doc, inkColor);
  doc.SetXY(kMargin, doc.GetY() + 4);
}

}  // namespace

Result<std::string> RenderCreditNote(const RenderContext& ctx, const creditnotes::Detail& d,
                                     std::string_view facturxXml) {
  const creditnotes::CreditNote& cn = d.creditNote;
  Color accent = accentOf(ctx);
  std::unique_ptr<Document> owned = newDocument(ctx, fmt::format("Credit note {}", cn.number));
  Document& doc = *owned;

  Header h;
  h.title = "CREDIT NOTE";
  h.number = cn.number;
  h.status = cn.status;
  h.customerName = cn.customerName;
  h.customerBillingAddress = cn.customerBillingAddress;
  h.customerEmail = cn.customerEmail;
  h.dates = {{"Issued", ctx.FormatDate(cn.issueDate)}, {"Currency", cn.currencyCode}};
  h.datesNote = fmt::format("Corrects invoice {} of {}", cn.invoiceNumber,
                            ctx.FormatDate(cn.invoiceIssueDate));
  drawHeader(doc, ctx, h);

  std::string reason = text::TrimCopy(cn.reason.value_or(""));
  if (!reason.empty()) drawReason(doc, reason);

  drawLineItems(doc, ctx, tableRows(d.lines));
  // The last member stays empty, so there are no paid or balance rows and the total carries the
  // accent.
  Totals totals{ctx.Money(cn.subtotal),
                ctx.Money(cn.taxTotal),
                "TOTAL CREDIT " + text::ToUpperAscii(cn.currencyCode),
                ctx.Money(cn.total),
                {}};
  totalsAndNotes(doc, cn.notes.value_or(""), totals, accent);

  // Must come before finalize, which writes the document out.
  if (!facturxXml.empty()) attachFacturX(doc, facturxXml, "Factur-X credit note");
  return finalize(doc);
}

}  // namespace ledgora::pdf
